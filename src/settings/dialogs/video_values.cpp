// The video dialog's values: from the settings into the controls, the rules between them, and back.
#include <cmath>

#include "base/number_text.h"
#include "settings/dialogs/video_dialog.h"

namespace kv {
namespace {

using namespace video_item;

// The frame rate pop-up in thousandths, without its last item, which stands for any other rate.
constexpr int kSeparator = -1;
// An entry's index plus 1 is its item number, so the separators need places too: 12000 has index 4
// and is item 5. Index 0 is the source's own rate.
constexpr int kListedRates[] = {0,     kSeparator, 8000,  10000, 12000, 15000,     24000,
                                25000, 29970,      30000, 59940, 60000, kSeparator};
constexpr int kSourceRateItem = 1;
// The 13 entries make this item 14, which is also what a search that finds nothing yields: end
// minus begin, plus 1.
constexpr int kOtherRateItem = std::size(kListedRates) + 1;
constexpr int kFrameRateFieldWidth = 58;

constexpr double kLeastFrameRate = 0.001;
constexpr double kMostFrames = 32767;
// Times 128 this is 268435328 bytes per second, which fits an int32_t; three seconds of it,
// 805305984 bytes, fit the streaming limit's uint32_t.
constexpr double kMostKilobits = 2097151;
// A kilobit counts 1024 bits here: 1024 / 8 = 128.
constexpr int kBytesPerKilobit = 128;
// What a field is given that holds no number, or for the key interval and data rate too small a one.
constexpr double kFallbackFrameRate = 15;
constexpr double kFallbackKeyInterval = 24;
constexpr double kFallbackKilobits = 720;

// The items of the limit pop-up.
enum LimitKind { kDiscLimit = 1, kNoLimit, kStreamingLimit };
// 13107200 bytes in any 5 seconds, or 2621440 a second, which the data rate field would show as
// 20480.
constexpr HardDataRateLimits::Limit kDisc{13107200, 5.0f};
constexpr int kStreamingSeconds = 3;

// Only the first limit is examined. A streaming limit is known by its seconds alone, because its
// bytes follow the data rate. A limit of another kind shows as none, yet storeTemporalSettings
// keeps it as long as neither the rate nor the pop-up changes.
LimitKind KindOf(const HardDataRateLimits& hard) {
  if (hard.count == 0) return kNoLimit;
  if (hard.limits[0].seconds == kStreamingSeconds) return kStreamingLimit;
  return hard.limits[0] == kDisc ? kDiscLimit : kNoLimit;
}

// Whole values get no decimals. The comparison in substr gives 0 or 1, so one leading space is
// dropped if there is one.
PString NumberText(double value, int decimals = 0) {
  const PString padded = FormatDoubleToPString(value, value == std::floor(value) ? 0 : decimals);
  return PString(padded.view().substr(padded.view().starts_with(' ')));
}

// Used both to fill the field and, when storing, to tell whether the user changed it; both must
// use the same format.
PString FrameRateText(Fixed rate) {
  return NumberText(FixedToDouble(rate), 3);
}

PString DataRateText(int32_t bytesPerSecond) {
  return NumberText(static_cast<double>(bytesPerSecond) / kBytesPerKilobit);
}

// The settings' own depth or else the deepest one of colour.
size_t DepthIndex(const DepthChoices& choices, int16_t depth) {
  auto chosen = std::ranges::find(choices, depth, &DepthChoice::depth);
  if (chosen == choices.end()) {
    chosen = std::ranges::max_element(choices, {}, [](const DepthChoice& choice) {
      // Black-and-white and grey score 0, so they win only when there is no colour. With 8 and 16
      // on offer, a stored 24 selects 16. An empty list gives index 0.
      return choice.depth == 1 || IsGrayDepth(choice.depth) ? 0 : choice.depth;
    });
  }
  return static_cast<size_t>(chosen - choices.begin());
}

}  // namespace

// Governs just whether the box can be clicked. When the preference locks it, the box still shows
// its value and that value is still stored.
bool VideoDialog::offersReordering() const {
  return compressorDoes(CodecInfoRecord::kTemporal) && compressorDoes(CodecInfoRecord::kReordersFrames) &&
         !(preferences_ & kPreferLockedReordering);
}

void VideoDialog::loadTemporalControls() {
  const TemporalSettings temporal = SettingOr(settings_, kTemporalSetting);
  // Rounded, because a Fixed seldom holds a decimal fraction exactly: 29.97 is kept as about
  // 29.970001 and must still be found as 29970.
  const auto thousandths = static_cast<int>(std::floor(FixedToDouble(temporal.frameRate) * 1000 + 0.5));
  // Negative rates skip the search, or -0.001 would match a separator.
  const int* listed = thousandths < 0 ? std::end(kListedRates) : std::ranges::find(kListedRates, thousandths);
  items_.setValue(kFrameRatePopup, static_cast<int>(listed - kListedRates) + 1);
  // Filled even when the pop-up shows a listed rate and the field is hidden, since storing and
  // checking read the field and not the pop-up.
  items_.setText(kFrameRateField, FrameRateText(temporal.frameRate));

  temporalQuality_ = temporal.temporalQuality;
  // Temporal quality 0 stands for key frames throughout. It is tested before the interval, because
  // storing writes interval 0 both for this and for automatic key frames.
  const bool allKeys = temporalQuality_ == 0;
  dialog_.chooseRadio(kAutomaticKeysRadio, kAllKeysRadio,
                      allKeys                      ? kAllKeysRadio
                      : temporal.keyFrameRate == 0 ? kAutomaticKeysRadio
                                                   : kKeyIntervalRadio);
  items_.setText(kKeyIntervalField, allKeys ? PString() : NumberText(temporal.keyFrameRate));
  items_.setValue(kReorderingBox, !allKeys && compressorDoes(CodecInfoRecord::kTemporal) &&
                                      SettingOr(settings_, kFrameReorderingSetting));

  const int32_t bytesPerSecond = SettingOr(settings_, kDataRateSetting).bytesPerSecond;
  items_.setText(kDataRateField, DataRateText(bytesPerSecond));
  // A rate of 0 bytes stands for automatic.
  dialog_.chooseRadio(kAutomaticRateRadio, kRestrictedRateRadio,
                      bytesPerSecond == 0 ? kAutomaticRateRadio : kRestrictedRateRadio);
  items_.setValue(kLimitPopup, KindOf(SettingOr(settings_, kHardLimitsSetting)));
}

// Needs depths_ as filled for the current compressor. The slider starts out with spatial quality.
void VideoDialog::loadSpatialControls() {
  const SpatialSettings spatial = SettingOr(settings_, kSpatialSetting);
  items_.setValue(kDepthPopup, static_cast<int>(DepthIndex(depths_, spatial.depth)) + 1);
  spatialQuality_ = spatial.spatialQuality;
  showQuality(false);
  dialog_.chooseRadio(kMultiPassRadio, kSinglePassRadio,
                      SettingOr(settings_, kMultiPassSetting).enabled ? kMultiPassRadio : kSinglePassRadio);
}

void VideoDialog::showQuality(bool temporal) {
  // Set together with the slider's value, because handleHit uses this flag to decide which quality
  // a moved slider changes.
  sliderShowsTemporal_ = temporal;
  // Just the slider is capped; the stored quality keeps its value until the slider is moved.
  items_.setValue(kQualitySlider, static_cast<int>(std::min(temporal ? temporalQuality_ : spatialQuality_,
                                                            kLosslessQuality)));
  items_.setText(kQualityTitle,
                 LoadDialogString(temporal ? DialogString::TemporalQuality : DialogString::SpatialQuality));
  items_.fitToText(kQualityTitle, 2);
}

void VideoDialog::takeFrameRateChoice() {
  const int chosen = items_.value(kFrameRatePopup);
  // The field keeps its present number as a starting point, and applyEnablingRules shows it
  // afterwards.
  if (chosen == kOtherRateItem) return items_.selectText(kFrameRateField);
  // The hidden field is what gets stored, so the chosen item's text is copied into it.
  items_.setText(kFrameRateField, chosen == kSourceRateItem ? PString() : items_.chosenText(kFrameRatePopup));
}

// Serves clicks on the radio buttons and typing in the interval field. The interval is emptied
// unless it applies.
void VideoDialog::chooseKeyFrames(int radio) {
  dialog_.chooseRadio(kAutomaticKeysRadio, kAllKeysRadio, static_cast<int16_t>(radio));
  if (radio != kKeyIntervalRadio) items_.setText(kKeyIntervalField);
  items_.selectText(radio == kKeyIntervalRadio ? kKeyIntervalField : kIdleField);
  // A stored quality of 0 would mean all key frames again, so leaving that choice needs a quality
  // above 0. If all key frames is what was chosen, storing writes 0 whatever stands here.
  if (temporalQuality_ == 0) temporalQuality_ = kNormalQuality;
  // Each choice sets the box afresh: on if the compressor can reorder, off with all key frames.
  items_.setValue(kReorderingBox, radio != kAllKeysRadio && compressorDoes(CodecInfoRecord::kReordersFrames));
}

void VideoDialog::chooseDataRate(int radio) {
  dialog_.chooseRadio(kAutomaticRateRadio, kRestrictedRateRadio, static_cast<int16_t>(radio));
  if (radio == kAutomaticRateRadio) items_.setText(kDataRateField);
  items_.selectText(radio == kRestrictedRateRadio ? kDataRateField : kIdleField);
}

// Derives from the controls which others can be used. It also changes values: a barred limit is
// set to none, and qualities overridden by the data rate return to the compressor's defaults. It
// therefore runs after the controls are loaded and after hits that may alter its conditions.
void VideoDialog::applyEnablingRules() {
  for (int item = kAutomaticKeysRadio; item <= kKeyIntervalField; ++item)
    items_.setEnabled(item, compressorDoes(CodecInfoRecord::kTemporal));
  items_.setEnabled(kReorderingBox, offersReordering() && !items_.checked(kAllKeysRadio));

  const bool hasDataRate = compressorDoes(CodecInfoRecord::kLimitsDataRate);
  for (int item = kAutomaticRateRadio; item <= kDataRateField; ++item) items_.setEnabled(item, hasDataRate);
  // Some compressors keep a hard limit only with several passes, others only with a restricted
  // rate; failing either condition bars it.
  const bool limitIsBarred = (compressorHas(kCodecLimitNeedsPasses) && items_.checked(kSinglePassRadio)) ||
                             (compressorHas(kCodecLimitNeedsRate) && items_.checked(kAutomaticRateRadio));
  items_.setEnabled(kLimitPopup, hasDataRate && compressorHas(kCodecKeepsHardLimit) && !limitIsBarred);
  // Not merely disabled: what the pop-up shows is what OK stores.
  if (limitIsBarred) items_.setValue(kLimitPopup, kNoLimit);

  const bool rateDecides = compressorHas(kCodecRateOverridesQuality) && items_.checked(kRestrictedRateRadio);
  items_.setEnabled(kQualitySlider, !compressorHas(kCodecHasNoQuality) && !rateDecides);
  if (rateDecides) {
    // Both are reset because the slider, now disabled, can show either of them.
    temporalQuality_ = compressorHas(kCodecPrefersHighTemporal) ? kHighQuality : kNormalQuality;
    spatialQuality_ = compressorHas(kCodecPrefersHighSpatial) ? kHighQuality : kNormalQuality;
    showQuality(sliderShowsTemporal_);
  }

  if (const bool isOther = items_.value(kFrameRatePopup) == kOtherRateItem;
      isOther != items_.shown(kFrameRateField)) {
    items_.setShown(kFrameRateField, isOther);
    items_.move(kFrameRateUnit, isOther ? kFrameRateFieldWidth : -kFrameRateFieldWidth, 0);
  }
}

// The texts are rounded, so a control that was left alone keeps the exact value.
Status VideoDialog::storeTemporalSettings() {
  // Text without a number counts as 0.
  const auto numberIn = [this](int field) { return ReadDecimal(items_.text(field)).value_or(0); };
  TemporalSettings temporal = SettingOr(settings_, kTemporalSetting);
  // 30000 / 1001 is about 29.97003 and shows as the same text as 29.97; rewritten from that text
  // it would lose its exact value.
  if (items_.text(kFrameRateField) != FrameRateText(temporal.frameRate)) {
    const double rate = numberIn(kFrameRateField);
    temporal.frameRate = std::abs(rate) < kLeastFrameRate ? 0 : FixedFromDouble(rate);
  }
  // Keeps the quality apart from the key frame choice: temporalQuality_ itself stays, while the
  // settings get the 0 that loadTemporalControls reads back as all key frames.
  temporal.temporalQuality = items_.checked(kAllKeysRadio) ? 0 : temporalQuality_;
  temporal.keyFrameRate =
      items_.checked(kKeyIntervalRadio) ? static_cast<int32_t>(numberIn(kKeyIntervalField)) : 0;

  DataRateSettings rate = SettingOr(settings_, kDataRateSetting);
  const bool rateChanged = items_.text(kDataRateField) != DataRateText(rate.bytesPerSecond);
  if (rateChanged) rate.bytesPerSecond = static_cast<int32_t>(numberIn(kDataRateField) * kBytesPerKilobit);

  HardDataRateLimits hard = SettingOr(settings_, kHardLimitsSetting);
  // A changed rate counts as well, because the streaming limit is computed from it. The rate is
  // therefore settled before this point.
  if (const int kind = items_.value(kLimitPopup); rateChanged || kind != KindOf(hard)) {
    hard.count = kind != kNoLimit;
    if (kind == kDiscLimit) hard.limits[0] = kDisc;
    if (kind == kStreamingLimit)
      hard.limits[0] = {kStreamingSeconds * static_cast<uint32_t>(rate.bytesPerSecond), kStreamingSeconds};
  }

  // Values are all worked out before the first write. A write that fails ends the sequence with
  // the earlier ones done; the snapshot in RunVideoSettingsDialog then undoes them.
  KV_TRY(SetSetting(settings_, kTemporalSetting, temporal));
  KV_TRY(SetSetting(settings_, kDataRateSetting, rate));
  KV_TRY(SetSetting(settings_, kFrameReorderingSetting, items_.checked(kReorderingBox)));
  return SetSetting(settings_, kHardLimitsSetting, hard);
}

// Runs at OK and also after each change of quality or depth, so it must work in the middle of
// editing. Codec and type are kept as stored.
Status VideoDialog::storeSpatialSettings() {
  SpatialSettings spatial = SettingOr(settings_, kSpatialSetting);
  // Without a choice the value 0 wraps to a huge index and the stored depth stays.
  if (const auto chosen = static_cast<size_t>(items_.value(kDepthPopup) - 1); chosen < depths_.size())
    spatial.depth = depths_[chosen].depth;
  spatial.spatialQuality = spatialQuality_;
  MultiPassSettings passes = SettingOr(settings_, kMultiPassSetting);
  passes.enabled = items_.checked(kMultiPassRadio);
  KV_TRY(SetSetting(settings_, kSpatialSetting, spatial));
  KV_TRY(SetSetting(settings_, kMultiPassSetting, passes));
  // Without a panel the codec's settings stay as runCodecOptions last stored them.
  if (!codecPanel_) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, codecPanel_->readSettings());
  return SetSetting(settings_, kCodecSettingsSetting, codecSettings);
}

// A field that is refused receives a value that would do.
bool VideoDialog::accepts(int field, double least, double most, double whenLess, double whenNoNumber) const {
  const std::optional<double> value = ReadDecimal(items_.text(field));
  if (value && *value >= least && *value <= most) return true;
  // No number gives whenNoNumber, one too small whenLess, one too large the maximum: a key
  // interval of 0.5 becomes 24 and 40000 becomes 32767. The answer is still false, so that the
  // user sees the replacement.
  items_.setText(field, NumberText(!value ? whenNoNumber : *value < least ? whenLess : most, 3));
  return false;
}

// Fields are checked in turn and the first one refused ends the check, so at most one is replaced
// per press of OK. The codec panel comes last.
int VideoDialog::validateVideoSettings() const {
  // The lower bound is the next double above -0.001, so -0.001 itself is refused while -0.0005 and
  // 0 pass. This matches storeTemporalSettings, which turns any size below 0.001 into 0.
  if (!accepts(kFrameRateField, std::nextafter(-kLeastFrameRate, 0), kMostFrames, kLeastFrameRate,
               kFallbackFrameRate))
    return kFrameRateField;
  const bool isAllowedZero =
      (preferences_ & kPreferZeroKeyFrameRate) && ReadDecimal(items_.text(kKeyIntervalField)) == 0;
  // The interval matters only while its radio button is on.
  if (items_.checked(kKeyIntervalRadio) && !isAllowedZero &&
      !accepts(kKeyIntervalField, 1, kMostFrames, kFallbackKeyInterval, kFallbackKeyInterval))
    return kKeyIntervalField;
  if (!accepts(kDataRateField, 0, kMostKilobits, kFallbackKilobits, kFallbackKilobits)) return kDataRateField;
  return codecPanel_ && !codecPanel_->isValid() ? codecPanel_->firstItem() + 1 : 0;
}

}  // namespace kv
