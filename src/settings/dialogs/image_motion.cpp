// The frame rate, key frame, data rate and pass controls, and the reading of their typed values.
#include "base/number_text.h"
#include "host/text_utilities.h"
#include "settings/dialogs/image_controls.h"

namespace kv {
namespace {

using namespace image_item;

// Moves the motion settings between the working settings and the typed fields, boxes, menus and
// radio buttons. showMotionValues fills the fields, updateEnabling keeps them in step with the
// boxes, and readMotion checks the typed values and takes them into work_. The working settings
// keep values that are switched off at the moment, so that a box turned on again finds its old
// value. result makes a copy from which such values are removed, and leaves work_ alone.
constexpr Fixed kHighestFrameRate = FixedFromInt(512);
constexpr size_t kLongestFrameRate = 8;  // characters
constexpr size_t kLongestKeyFrameRate = 6;

// From bytes to 16.16 kilobits or kilobytes.
constexpr int DataRateShift(bool inKilobits) {
  // One kilobyte is 1024 bytes and 1.0 is 65536, so bytes are multiplied by 64, a shift of 6;
  // kilobits take 8 times as much, a shift of 9. For example, 16384 bytes shifted by 6 give
  // 1048576, which is 16.0 kilobytes, and by 9 they give 128.0 kilobits.
  return inKilobits ? 9 : 6;
}

// A rate of 0 means that none is set, and shows as an empty field.
PString FrameRateText(Fixed rate) {
  return rate != 0 ? FixedToPString(rate) : PString();
}

PString KeyFrameRateText(int32_t rate) {
  return rate != 0 ? NumberToPString(rate) : PString();
}

}  // namespace

PString ImageControls::dataRateText() const {
  // Widened first, because the shift can pass 32 bits: 4194304 bytes in kilobits give 2 to the
  // 31st, one more than a Fixed holds. Such a rate is formatted as a double, here 32768.
  const int64_t rate = int64_t{work_.dataRate.bytesPerSecond} << DataRateShift(inKilobits_);
  if (rate <= 0) return {};
  return rate <= INT32_MAX ? FixedToPString(static_cast<Fixed>(rate))
                           : FormatDoubleToPString(FixedToDouble(rate), 0);
}

// The text is rounded, so a field that was left alone keeps the exact value.
std::optional<int32_t> ImageControls::typedDataRate() const {
  const PString text = items_.text(kDataRateField);
  if (text == dataRateText()) return int32_t{work_.dataRate.bytesPerSecond};
  // Text that gives a negative value is no rate, and the caller gets nothing. A typed 2.5 in
  // kilobytes is 163840 as a Fixed, and shifted back by 6 it gives 2560 bytes.
  const Fixed rate = PStringToFixed(text);
  return rate >= 0 ? std::optional(rate >> DataRateShift(inKilobits_)) : std::nullopt;
}

void ImageControls::showMotionValues() {
  const bool isFixed = has(kPreferFixedFrameRate);
  items_.setText(kFrameRateField, FrameRateText(isFixed ? 0 : work_.temporal.frameRate));
  items_.setText(kKeyFrameField, usesKeyFrames() ? KeyFrameRateText(work_.temporal.keyFrameRate) : PString());
  items_.setText(kDataRateField, limitsDataRate() ? dataRateText() : PString());
  // The menu takes the current rate from the frame rate field, so that must have been filled
  // before.
  fillFrameRates();
  items_.selectText(isFixed && keyFramesOn_ ? kKeyFrameField : kFrameRateField);
}

// The field shows only for a typed rate that the menu lacks. Text that is no rate is matched by the working
// rate, and failing that the first item is chosen with the field hidden.
void ImageControls::fillFrameRates() {
  const Fixed typed = PStringToFixed(items_.text(kFrameRateField));
  const bool isTyped = typed >= 0;
  const Fixed rate = isTyped ? typed : work_.temporal.frameRate;
  int chosen = 0, count = 0;
  const auto add = [&](const PString& text, bool isCurrent) {
    items_.addMenuItem(kFrameRatePopup, text.view());
    ++count;
    // Menu items count from 1, and 0 stands for no match yet. The first match wins if a rate is
    // listed twice.
    if (isCurrent && chosen == 0) chosen = count;
  };

  items_.clearMenu(kFrameRatePopup);
  if (has(kPreferSourceFrameRate)) add(LoadDialogString(DialogString::SourceFrameRate), rate == 0);
  for (int index = 0;; ++index) {
    // The list of rates ends at the first empty string, so its length isn't fixed here.
    const PString text = LoadDialogString(DialogString::FirstFrameRate, index);
    if (text.empty()) break;
    // Rates are compared as numbers, and the text is made anew by the same conversion that fills
    // the field.
    add(FixedToPString(PStringToFixed(text)), PStringToFixed(text) == rate);
  }
  const bool isOther = chosen == 0 && isTyped;
  add(LoadDialogString(DialogString::OtherFrameRate), isOther);
  items_.setValue(kFrameRatePopup, std::max(chosen, 1));
  items_.setShown(kFrameRateField, isOther && !has(kPreferFixedFrameRate));
}

void ImageControls::takeFrameRateChoice() {
  const PString text = items_.chosenText(kFrameRatePopup);
  const bool isOther = text == LoadDialogString(DialogString::OtherFrameRate);
  const bool isNumber = !isOther && text != LoadDialogString(DialogString::SourceFrameRate);
  // The source's rate leaves the field empty, just as a rate of 0 does.
  items_.setText(kFrameRateField, isNumber ? text : PString());
  items_.setShown(kFrameRateField, isOther);
  if (isOther) items_.selectText(kFrameRateField);
}

void ImageControls::switchKeyFrames(bool on) {
  if (!offered_.keyFrames) return;
  keyFramesOn_ = on;
  // updateEnabling puts the waiting value into the field, so the text is selected afterwards.
  updateEnabling();
  if (on) items_.selectText(kKeyFrameField);
}

void ImageControls::switchLimit(bool on) {
  if (!offered_.dataRate) return;
  limitOn_ = on;
  updateEnabling();
  if (on) items_.selectText(kDataRateField);
}

// A field is empty while its box is off, and its value waits in the working settings.
void ImageControls::updateEnabling() {
  // keyFrameRateTyped_ tells whether the field holds the value at present. Acting on a change
  // alone matters: a second pass with the box off would read the emptied field and lose the
  // waiting rate.
  if (const bool on = usesKeyFrames(); on != keyFrameRateTyped_) {
    if (!on) work_.temporal.keyFrameRate = PStringToNumber(items_.text(kKeyFrameField));
    items_.setText(kKeyFrameField, on ? KeyFrameRateText(work_.temporal.keyFrameRate) : PString());
    keyFrameRateTyped_ = on;
    // The field is about to be of no use, so the focus moves to one that still is.
    if (!on && items_.focus() == kKeyFrameField)
      items_.selectText(limitsDataRate() ? kDataRateField : kFrameRateField);
  }
  if (const bool on = limitsDataRate(); on != dataRateTyped_) {
    // Text that is no rate is kept as 0, as there is no refusal at this point.
    if (!on) work_.dataRate.bytesPerSecond = typedDataRate().value_or(0);
    items_.setText(kDataRateField, on ? dataRateText() : PString());
    dataRateTyped_ = on;
    if (!on && items_.focus() == kDataRateField)
      items_.selectText(usesKeyFrames() ? kKeyFrameField : kFrameRateField);
  }
  // A box that the compressor has no use for is dimmed, but still shows the choice.
  items_.setValue(kKeyFrameBox, keyFramesOn_);
  items_.setValue(kDataRateBox, limitOn_);
  // The loops rely on each group's items being numbered in a row, from its box to its unit.
  for (int item = kKeyFrameBox; item <= kKeyFrameUnit; ++item) items_.setEnabled(item, offered_.keyFrames);
  for (int item = kDataRateBox; item <= kDataRateUnit; ++item) items_.setEnabled(item, offered_.dataRate);

  const bool hasLimitKind = limitsDataRate() && offered_.hardLimit;
  items_.setEnabled(kLimitKindPopup, hasLimitKind);
  // The menu shows the soft limit while there is no choice, but limitKind_ keeps what was chosen
  // before.
  items_.setValue(kLimitKindPopup, hasLimitKind ? limitKind_ : kSoftLimit);

  const bool canReorder = offered_.reordering && usesKeyFrames() && !has(kPreferLockedReordering);
  items_.setEnabled(kReorderingBox, canReorder);
  items_.setValue(kReorderingBox, canReorder && work_.reorders);

  for (const int radio : {kMultiPassRadio, kSinglePassRadio}) {
    items_.setEnabled(radio, offered_.multiPass && !has(kPreferLockedMultiPass));
    // Exactly one button is on where both ways are offered, and neither is otherwise.
    items_.setValue(radio, offered_.multiPass && (work_.passes.enabled != 0) == (radio == kMultiPassRadio));
  }
}

// Selects the first character that is wrong.
bool ImageControls::hasOnlyDigits(int field, bool allowsFraction) const {
  const PString text = items_.text(field);
  for (int16_t index = 0; const char character : text.view()) {
    // The first separator uses up the permission for a fraction, so a second one is wrong. In
    // "12.5.1" the character at index 4 is refused and selected. Spaces pass, and so does an empty
    // field.
    const bool separates = (character == '.' || character == ',') && std::exchange(allowsFraction, false);
    if (!separates && character != ' ' && (character < '0' || character > '9')) {
      HostSelectDialogItemText(items_.dialog(), items_.inDialog(field), index,
                               static_cast<int16_t>(index + 1));
      return false;
    }
    ++index;
  }
  return true;
}

// Returns false in every case, so that a reader can end with it. An empty field gets a 0, which
// gives the user something selected to type over.
bool ImageControls::refuse(int field) const {
  if (items_.text(field).empty()) items_.setText(field, PString("0"));
  items_.selectText(field);
  return false;
}

bool ImageControls::readFrameRate() {
  if (!hasOnlyDigits(kFrameRateField, true)) return false;
  const PString text = items_.text(kFrameRateField);
  // Text left as it was shown keeps the exact rate, which the shown digits may not hold. A rate of
  // 0 is accepted below only if the source's rate may be used.
  const Fixed rate =
      text == FrameRateText(work_.temporal.frameRate) ? work_.temporal.frameRate : PStringToFixed(text);
  if (rate < 0 || rate > kHighestFrameRate || text.size() > kLongestFrameRate ||
      (rate == 0 && !has(kPreferSourceFrameRate))) {
    return refuse(kFrameRateField);
  }
  work_.temporal.frameRate = rate;
  return true;
}

bool ImageControls::readKeyFrameRate() {
  if (!hasOnlyDigits(kKeyFrameField, false)) return false;
  const PString text = items_.text(kKeyFrameField);
  const int32_t rate = PStringToNumber(text);
  // Six characters allow up to 999999; a longer text is refused whatever its value.
  if (text.size() > kLongestKeyFrameRate || (rate == 0 && !has(kPreferZeroKeyFrameRate)))
    return refuse(kKeyFrameField);
  work_.temporal.keyFrameRate = rate;
  return true;
}

bool ImageControls::readDataRate() {
  if (!hasOnlyDigits(kDataRateField, true)) return false;
  const std::optional<int32_t> rate = typedDataRate();
  if (!rate) return refuse(kDataRateField);
  work_.dataRate.bytesPerSecond = *rate;
  return true;
}

bool ImageControls::readMotion() {
  // Reading stops at the first refused field, so that its selection stays visible. Values read
  // before it are already in the working settings.
  if (has(kPreferMotion) && !has(kPreferFixedFrameRate) && !readFrameRate()) return false;
  if ((usesKeyFrames() && !readKeyFrameRate()) || (limitsDataRate() && !readDataRate())) return false;
  // Key frames go with a temporal quality above 0, so it is raised to 1 before the compressor
  // adjusts both qualities.
  if (usesKeyFrames() && quality(true) == 0) setQuality(true, 1);
  normalizeQualities();
  return true;
}

WorkingSettings ImageControls::result() const {
  WorkingSettings settings = work_;
  // Without key frames, the temporal quality and key frame rate become 0 by being left out here.
  if (!usesKeyFrames()) settings.temporal = {.frameRate = has(kPreferMotion) ? work_.temporal.frameRate : 0};
  if (!limitsDataRate()) settings.dataRate.bytesPerSecond = 0;
  settings.reorders = usesKeyFrames() && offered_.reordering && work_.reorders;
  settings.passes.enabled = offered_.multiPass && work_.passes.enabled;
  // The condition becomes a count of 1 or 0, and the single limit is filled in only for 1.
  settings.hardLimits.count = limitsDataRate() && offered_.hardLimit && limitKind_ == kHardLimit;
  if (settings.hardLimits.count != 0)
    settings.hardLimits.limits[0] = {static_cast<uint32_t>(work_.dataRate.bytesPerSecond), 1.0f};
  return settings;
}

}  // namespace kv
