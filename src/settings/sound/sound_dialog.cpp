// The legacy sound settings dialog.
#include <algorithm>
#include <string>

#include "host/drawing.h"
#include "host/modal_dialog.h"
#include "host/sheets.h"
#include "host/text_utilities.h"
#include "settings/sound/working_sound.h"

namespace kv {
namespace {

constexpr int16_t kMovableDialog = -19166;
constexpr int16_t kFixedDialog = -19181;

enum Item : int16_t {
  kRateField = 3,
  kEightBitButton = 4,
  kSixteenBitButton = 5,
  kMonoButton = 6,
  kStereoButton = 7,
  kRatePopup = 8,
  kCompressorPopup = 13,
  kOptionsButton = 15,
};

constexpr FourCC kUncompressed = "raw "_4cc;
// Fills the place of a menu's dividing line in formats_ and rates_, so that item n stays at index
// n - 1.
constexpr FourCC kSeparator = 0;
constexpr uint32_t kCommonRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

// In kilohertz, with three decimals.
std::string RateText(UnsignedFixed rate) {
  // Rounds 16.16 to whole hertz; the sum is 64-bit so that adding the half cannot wrap.
  const auto hertz = static_cast<uint32_t>((uint64_t{rate} + kFixedOne / 2) >> 16);
  // The added 1000 keeps the leading zeros: 11025 gives 11 and 1025, whose last three digits make
  // 11.025.
  return std::to_string(hertz / 1000) + "." + std::to_string(1000 + hertz % 1000).substr(1);
}

std::string_view FirstWord(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text.substr(0, text.find(' '));
}

// A number of kilohertz, as hertz; nothing for any other text, and for a rate that 16.16 cannot hold.
std::optional<UnsignedFixed> ParseDecimalToFixed(std::string_view text) {
  // Nine decimals count, and later ones are checked but dropped. With two whole digits that makes
  // at most 11 digits, which times 1000 and 65536 still fits 64 bits.
  constexpr uint64_t kFinestScale = 1'000'000'000;
  uint64_t digits = 0;
  uint64_t scale = 0;  // 0 before the point
  for (const char c : text.substr(std::min(text.find_first_not_of('+'), text.size()))) {
    if ((c == '.' || c == ',') && scale == 0) {
      scale = 1;
    } else if (c < '0' || c > '9' || (scale == 0 && digits > 9)) {
      // Reached by a second point, a letter, or a digit that would bring the whole part to 100 or
      // more, which 16.16 hertz cannot hold.
      return std::nullopt;
    } else if (scale < kFinestScale) {
      digits = 10 * digits + (c - '0');
      scale *= 10;
    }
  }
  scale = std::max<uint64_t>(scale, 1);
  // For 44.1, digits is 441 and scale is 10, so 441 times 1000 over 10 gives 44100 in 16.16. Half
  // the scale is added to round.
  const uint64_t rate = (digits * 1000 * kFixedOne + scale / 2) / scale;
  return rate <= UINT32_MAX ? std::optional(static_cast<UnsignedFixed>(rate)) : std::nullopt;
}

// The client's filter has first say, then the standard one, and what neither takes is checked as
// typing. Returning true ends the handling of the event here.
bool SoundDialogFilter(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
  const ExtendedProcs& procs = DialogItems(dialog).userData<StdSoundGlobals>().extendedProcs;
  const auto clientFilter =
      reinterpret_cast<bool (*)(DialogRef, EventRecord*, int16_t*, RefCon)>(procs.filterProc);
  if (clientFilter && clientFilter(dialog, event, itemHit, procs.refCon)) return true;
  if (HostStandardDialogFilter(dialog, event, itemHit, nullptr)) return true;

  const uint8_t c = event->character();
  // Printable characters other than digits and the point are swallowed with a beep by making the
  // event null. Control characters, such as backspace, pass through to the field.
  if (event->what == EventKind::KeyDown && c >= ' ' && c != '.' && (c < '0' || c > '9')) {
    HostBeep(1);
    event->what = EventKind::Null;
  }
  return false;
}

// Runs the dialog over a WorkingSound, which holds the choices while the controls show them.
// Taking a compressor refreshes the rates, sample sizes and channels that can be picked. formats_
// and rates_ mirror the two menus and have to change together with them.
class SoundDialog {
 public:
  SoundDialog(StdSoundGlobals& globals, const ModalDialog& dialog)
      : globals_(globals), dialog_(dialog), sound_(globals) {}

  // The compressor menu comes first, since takeCompressor() reads the choice from it and then
  // fills the rate menu. commit() is called for OK alone; cancelling leaves without it.
  Status run() {
    if (!dialog_.menu(kCompressorPopup) || !dialog_.menu(kRatePopup)) return Status::ResourceNotFound;
    KV_TRY(buildCompressorPopup());
    takeCompressor();
    dialog_.selectText(kRateField);

    const DialogSheet sheet(dialog_.get(), globals_.sheet);
    for (int16_t item = dialog_.nextHit(); item != kCancelButton; item = dialog_.nextHit()) {
      // Typed text is read before another item acts, so OK with an unreadable rate beeps and the
      // dialog stays. The rate menu replaces the text, and the compressor menu reads it without a
      // beep.
      const bool needsRate = item != kRateField && item != kRatePopup && item != kCompressorPopup;
      if (needsRate && !readRateFieldOrBeep()) continue;
      if (item == kOkButton) return sound_.commit();
      itemHit(item);
    }
    return Status::UserCancelled;
  }

 private:
  Status buildCompressorPopup() {
    const MenuRef menu = dialog_.menu(kCompressorPopup);
    KV_TRY_ASSIGN(const std::vector<Component> compressors, OfferedCompressors(globals_));
    std::vector<std::pair<PString, FourCC>> named;
    for (const Component compressor : compressors) {
      const FourCC format = DescribeComponent(compressor).subtype;
      KV_TRY_ASSIGN(const PString name, ComponentName(compressor));
      named.emplace_back(name.empty() ? PString(FourCCText(format)) : name, format);
    }
    std::ranges::stable_sort(named, [](const auto& a, const auto& b) {
      return HostComparePStrings(a.first, b.first, false, true) < 0;
    });

    // The menu comes with one item, for uncompressed sound.
    if (!CompressorAllowed(globals_, kUncompressed, {})) {
      // formats_ gets no entry for the deleted item, which keeps its positions in step with the
      // menu.
      HostDeleteMenuItem(menu, 1);
    } else {
      formats_.push_back(kUncompressed);
      if (!named.empty()) {
        HostAppendMenuItem(menu, PString(kMenuSeparator));
        formats_.push_back(kSeparator);
      }
    }
    for (const auto& [name, format] : named) {
      // Appending would take some characters of a name for commands.
      HostAppendMenuItem(menu, PString(" "));
      HostSetMenuItemText(menu, HostCountMenuItems(menu), name);
      formats_.push_back(format);
    }
    if (formats_.empty()) return Status::ComponentNotFound;
    const auto current = std::ranges::find(formats_, sound_.format());
    // A format that has no item of its own, such as twos, shows the first item.
    showChoice(kCompressorPopup, current == formats_.end() ? 0 : current - formats_.begin());
    return Status::Ok;
  }

  void showChoice(int16_t popup, ptrdiff_t index) const {
    HostSetControlMaximum(dialog_.control(popup), HostCountMenuItems(dialog_.menu(popup)));
    dialog_.setValue(popup, static_cast<int>(index) + 1);
  }

  void buildRatePopup() {
    rates_.clear();
    // A rate list from sound_ replaces the common rates and is shown up to their number, eight.
    for (size_t i = 0; i < std::size(kCommonRates); ++i) {
      if (!sound_.rateList()) rates_.push_back(kCommonRates[i] << 16);
      if (sound_.rateList() && i < sound_.rateList()->size()) rates_.push_back((*sound_.rateList())[i]);
    }
    // Compared as text, so that a rate with a fraction matches the item that looks the same.
    auto current = std::ranges::find(rates_, RateText(sound_.selectedRate()), RateText);
    if (current == rates_.end()) {
      // With a rate list, its first rate is selected instead. Without one, or if that rate is
      // refused, the present rate goes on top with a dividing line below it.
      if (!sound_.rateList() || !sound_.selectRate(rates_.front()))
        rates_.insert(rates_.begin(), {sound_.selectedRate(), kSeparator});
      current = rates_.begin();
    }

    const MenuRef menu = dialog_.menu(kRatePopup);
    while (HostCountMenuItems(menu) > 0) HostDeleteMenuItem(menu, 1);
    int16_t widest = 0;
    for (const UnsignedFixed rate : rates_) {
      std::string text = RateText(rate);
      while (HostMeasureStringWidth(PString(text)) < widest) text.insert(text.begin(), ' ');
      widest = std::max(widest, HostMeasureStringWidth(PString(RateText(rate))));
      HostAppendMenuItem(menu, PString(rate == kSeparator ? kMenuSeparator : text));
    }
    showChoice(kRatePopup, current - rates_.begin());
    dialog_.setText(kRateField, RateText(*current));
  }

  // One item stands for all three linear formats, so it leaves the one in use as it is.
  void takeCompressor() {
    const FourCC chosen =
        formats_[std::clamp<size_t>(dialog_.value(kCompressorPopup), 1, formats_.size()) - 1];
    const FourCC format =
        chosen == kSeparator || (chosen == kUncompressed && IsLinearSoundFormat(sound_.format()))
            ? sound_.format()
            : chosen;
    // The first call realises the compressor even if the format is unchanged; later calls do so
    // just for a new format.
    if (!std::exchange(realised_, true) || format != sound_.format()) sound_.realiseCompressor(format);
    buildRatePopup();

    const std::optional<int16_t> requiredSize = sound_.requiredSampleSize();
    // A required size of 16 disables the 8-bit button, and 8 disables the other. Without a
    // required size both are enabled and the present size is kept.
    sound_.sampleSize = requiredSize.value_or(sound_.sampleSize);
    dialog_.setEnabled(kEightBitButton, requiredSize != 16);
    dialog_.setEnabled(kSixteenBitButton, requiredSize != 8);
    if (!sound_.allowsStereo()) sound_.channels = 1;
    dialog_.setEnabled(kStereoButton, sound_.allowsStereo());
    dialog_.setEnabled(kOptionsButton, sound_.hasOptions());
    showRadioButtons();
  }

  void showRadioButtons() const {
    dialog_.chooseRadio(kEightBitButton, kSixteenBitButton,
                        sound_.sampleSize == 8 ? kEightBitButton : kSixteenBitButton);
    dialog_.chooseRadio(kMonoButton, kStereoButton, sound_.channels == 1 ? kMonoButton : kStereoButton);
  }

  // The text of a known rate stands for that rate, with the fraction that the text leaves out.
  bool readRateField() {
    const PString field = dialog_.text(kRateField);
    const std::string_view text = FirstWord(field.view());
    // The unchanged text selects the exact rate again: 22254.5454 Hz shows as 22.255, which would
    // be parsed as 22255 Hz.
    if (text == RateText(sound_.selectedRate())) return sound_.selectRate(sound_.selectedRate());
    const auto listed = std::ranges::find(rates_, text, RateText);
    const std::optional<UnsignedFixed> rate = listed != rates_.end() ? *listed : ParseDecimalToFixed(text);
    return rate && sound_.selectRate(*rate);
  }

  bool readRateFieldOrBeep() {
    if (readRateField()) return true;
    dialog_.selectText(kRateField);
    HostBeep(1);
    return false;
  }

  void itemHit(int16_t item) {
    if (item == kEightBitButton || item == kSixteenBitButton)
      sound_.sampleSize = item == kEightBitButton ? 8 : 16;
    if (item == kMonoButton || item == kStereoButton) sound_.channels = item == kMonoButton ? 1 : 2;
    if (item == kOptionsButton) sound_.runOptionsDialog();
    if (item == kRatePopup) {
      // The choice goes through the text field, so a picked rate and a typed one pass the same
      // check.
      dialog_.setText(kRateField,
                      RateText(rates_[std::clamp<size_t>(dialog_.value(kRatePopup), 1, rates_.size()) - 1]));
      dialog_.selectText(kRateField);
      readRateFieldOrBeep();
    }
    if (item == kCompressorPopup) {
      // The result is ignored: if the text cannot be read, the rate selected before stays, and
      // rebuilding the rate menu rewrites the field.
      readRateField();
      takeCompressor();
    }
    showRadioButtons();
  }

  StdSoundGlobals& globals_;
  const ModalDialog& dialog_;
  WorkingSound sound_;
  bool realised_ = false;
  std::vector<FourCC> formats_;  // by menu item, like the rates
  std::vector<UnsignedFixed> rates_;
};

}  // namespace

Status RunSoundSettingsDialog(StdSoundGlobals& globals) {
  const int16_t id = globals.preferences & kPreferMovableDialog ? kMovableDialog : kFixedDialog;
  ModalDialog dialog(globals.self, id);
  // With the resource present but no dialog, the call counts as cancelled; without the resource,
  // the dialog's own status is returned.
  if (!dialog.get() && HostGetResourceFromCurrentFile("DLOG"_4cc, id)) return Status::UserCancelled;
  KV_TRY(dialog.status());
  // The filter takes the globals from the user data, so this has to come before run() handles
  // events.
  dialog.setUserData(&globals);
  dialog.setFilter(SoundDialogFilter);
  return SoundDialog(globals, dialog).run();
}

}  // namespace kv
