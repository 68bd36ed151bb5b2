// The DV stream exporter's settings dialog.
#include "host/modal_dialog.h"
#include "movie_io/dv_stream/dv_exporter.h"

namespace kv::dv {
namespace {

constexpr int16_t kDvDialog = -19174;

constexpr int16_t kNtscButton = 4;
constexpr int16_t kPalButton = 5;
constexpr int16_t kLockedBox = 7;
constexpr int16_t kRatePopup = 8;  // in the order of kAudioRates
constexpr int16_t kFormatPopup = 10;
constexpr int16_t kScanningPopup = 12;
constexpr int16_t kAspectPopup = 13;

// In the order of the popup, whose choices count from 1: Chosen takes choice 3 to element 2. The
// constants below must keep to the same order.
constexpr DvFormat kFormatChoices[] = {DvFormat::Consumer, DvFormat::Pro, DvFormat::Pro50};
constexpr int16_t kConsumerChoice = 1, kProChoice = 2, kPro50Choice = 3;
constexpr int16_t k48kHzChoice = 3;
constexpr int16_t kOffChoice = 1, kOnChoice = 2;  // for progressive, and for 16:9

// What the user has chosen for a consumer stream, the only kind that leaves a choice.
struct AudioChoice {
  // Kept apart from the dialog's items, so that the user's choice comes back when the format
  // returns to consumer after another one had forced the items.
  bool locked;
  int rate;
};

// Reads the format popup, so that must be set before. The other formats show locked sound at 48
// kHz and disable both items.
void ShowAudio(const DialogItems& dialog, const AudioChoice& choice) {
  const bool free = dialog.value(kFormatPopup) == kConsumerChoice;
  dialog.setChecked(kLockedBox, choice.locked || !free);
  dialog.setValue(kRatePopup, free ? choice.rate : k48kHzChoice);
  dialog.setEnabled(kLockedBox, free);
  dialog.setEnabled(kRatePopup, free);
}

void ShowVideo(const DialogItems& dialog, const StreamFormat& stream) {
  const bool offers50 = HasDv50Compressor();
  // The last choice is the one removed, so the numbers of the others stay valid. A stream set to
  // that format then shows as consumer.
  if (!offers50) HostDeleteMenuItem(dialog.menu(kFormatPopup), kPro50Choice);
  dialog.setValue(kFormatPopup, stream.format == DvFormat::Pro ? kProChoice : kConsumerChoice);
  if (offers50 && stream.format == DvFormat::Pro50) dialog.setValue(kFormatPopup, kPro50Choice);
  dialog.chooseRadio(kNtscButton, kPalButton, stream.ntsc ? kNtscButton : kPalButton);
  dialog.setValue(kScanningPopup, stream.progressive ? kOnChoice : kOffChoice);
  dialog.setValue(kAspectPopup, stream.wide ? kOnChoice : kOffChoice);
}

template <class T, size_t Count>
const T& Chosen(const DialogItems& dialog, int16_t popup, const T (&choices)[Count]) {
  // A popup value outside the choices takes the nearest one: 0 gives the first, 4 of three gives
  // the third.
  return choices[std::clamp<int>(dialog.value(popup), 1, Count) - 1];
}

}  // namespace

Status RunDvExportDialog(DvExporterGlobals& globals, Movie, Track, TimeValue, TimeValue, bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  *cancelled = false;
  const ModalDialog dialog(globals.self, kDvDialog);
  KV_TRY(dialog.status());
  const AudioRate* rate = FindAudioRate(globals.sampleRate);
  // The popup counts from 1, so the third entry of kAudioRates is choice 3. A rate that is not in
  // the table shows as the first.
  AudioChoice audio{globals.stream.lockedAudio, rate ? static_cast<int>(rate - kAudioRates) + 1 : 1};
  ShowVideo(dialog, globals.stream);
  ShowAudio(dialog, audio);

  *cancelled = !dialog.run([&](int16_t item) {
    if (item == kNtscButton || item == kPalButton) dialog.chooseRadio(kNtscButton, kPalButton, item);
    if (item == kLockedBox) audio.locked = !audio.locked;
    if (item == kRatePopup) audio.rate = dialog.value(kRatePopup);
    // Done after every item, as a change of format also changes what the sound items show and
    // allow.
    ShowAudio(dialog, audio);
  });
  if (*cancelled) return Status::Ok;
  // The settings are written only once the dialog is confirmed. Sound is read from the items, not
  // from the kept choice, so that the values forced by a professional format are the ones stored.
  globals.stream = {.format = Chosen(dialog, kFormatPopup, kFormatChoices),
                    .ntsc = dialog.checked(kNtscButton),
                    .progressive = dialog.value(kScanningPopup) == kOnChoice,
                    .wide = dialog.value(kAspectPopup) == kOnChoice,
                    .lockedAudio = dialog.checked(kLockedBox)};
  globals.sampleRate = Chosen(dialog, kRatePopup, kAudioRates).fixed();
  return Status::Ok;
}

}  // namespace kv::dv
