/*
 * Runs the dialogs for video, sound, effect, output size and hint settings. The video and sound
 * choosers answer a new state and leave storing it to the caller, while the others write into a
 * container or the exporter's settings that they are given. Failures of mere extras, such as a
 * title or a preview picture, are ignored so that the dialog still opens.
 */
#include "movie_io/movie_exporter/dialog_choices.h"

#include "host/parameter_dialog.h"
#include "host/sheets.h"
#include "host/std_image_compression.h"
#include "host/text_utilities.h"
#include "movie_io/common/export_dialog.h"
#include "movie_io/movie_exporter/settings_helpers.h"

namespace kv {
namespace {

constexpr int16_t kEffectDialogTitle = 1;

constexpr int16_t kSizeDialog = -19170;
// Item numbers in the dialog, counted up from 3 to 8. The labels and fields must stay next to each
// other, because ShowCustomSize walks from kWidthLabel to kHeightField.
enum SizeItem : int16_t {
  kSourceSizeButton = 3,
  kCustomSizeButton,
  kWidthLabel,
  kHeightLabel,
  kWidthField,
  kHeightField
};

// A container that exists is kept with its contents; only a missing one is made.
Status EnsureContainer(OwnedAtomContainer& container) {
  return container ? Status::Ok : HostNewAtomContainer(container.out());
}

void ShowCustomSize(const DialogItems& dialog, bool custom) {
  dialog.chooseRadio(kSourceSizeButton, kCustomSizeButton, custom ? kCustomSizeButton : kSourceSizeButton);
  for (int16_t item = kWidthLabel; item <= kHeightField; ++item) {
    custom ? HostShowDialogItem(dialog.get(), item) : HostHideDialogItem(dialog.get(), item);
  }
  if (custom) dialog.selectText(kWidthField);
}

bool FilterDigits(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
  // The standard filter goes first, so keys that it handles itself are not judged here.
  if (HostStandardDialogFilter(dialog, event, itemHit, nullptr)) return true;
  const uint8_t c = event->character();
  // Control characters, the delete key and command keys pass. A letter is refused, but Command-V
  // is not, so a pasted text can still hold something else than digits.
  if (event->isKeyPress() && !(event->modifiers & kCommandKey) && c >= ' ' && c != kDeleteCharacter &&
      (c < '0' || c > '9')) {
    HostBeep(1);
    // The answer is false in either case, so the refused key must be emptied or the dialog would
    // type it.
    event->what = EventKind::Null;
  }
  return false;
}

// Selects the field and beeps when its number is no size.
std::optional<Fixed> ReadSize(const DialogItems& dialog, int16_t field) {
  const int32_t number = PStringToNumber(dialog.text(field));
  // The whole part of a Fixed has 16 bits with the sign, so 32767 is the largest size and 40000 is
  // refused. Zero is accepted.
  if (number >= 0 && number <= INT16_MAX) return FixedFromInt(number);
  dialog.selectText(field);
  HostBeep(1);
  return std::nullopt;
}

}  // namespace

Result<OwnedHandle> ChooseVideoSettings(ComponentInstance settings, const DialogSubject& subject,
                                        DialogRef parent) {
  // Has a name so that it lives until the function returns, and thus for as long as the dialog
  // runs.
  const TestPicture picture(settings, subject.movie, subject.track);
  Ignore(SetSetting(settings, kSheetSetting, SheetOfWindow(parent)));
  // A cancel or an error returns here, so the caller gets no state and can keep its old one.
  KV_TRY(StdCompressionRequestSequenceSettings(settings));
  return SettingsStateOf(settings);
}

Result<OwnedHandle> ChooseSoundSettings(ComponentInstance settings, const DialogSubject& subject,
                                        DialogRef parent) {
  // Only the standard audio component is offered channel layouts; any other is told the parent
  // window for its sheet, as for video.
  if (DescribeComponent(settings).subtype == kStdAudioSubtype) {
    KV_TRY(OfferChannelLayouts(settings, subject.movie, subject.track));
  } else {
    Ignore(SetSetting(settings, kSheetSetting, SheetOfWindow(parent)));
  }
  KV_TRY(StdCompressionRequestSettings(settings));
  return SettingsStateOf(settings);
}

Status ReadEffectChoices(MovieExporterGlobals& globals) {
  constexpr uint32_t kWithNone = 1;
  // The list is kept in the globals, so later calls find it and do not ask the host again.
  return globals.effectChoices ? Status::Ok
                               : HostGetParameterDialogChoices(globals.effectChoices.out(), 1, 1, kWithNone);
}

Status ChooseEffect(MovieExporterGlobals& globals, const DialogSubject& subject, OwnedAtomContainer& effect) {
  using Action = ParameterDialogAction;
  constexpr uint32_t kModal = 32;
  KV_TRY(EnsureContainer(effect));
  KV_TRY(ReadEffectChoices(globals));
  // Declared before the dialog and therefore released after it, so the picture outlasts the dialog
  // that shows it.
  const OwnedHandle picture = CurrentPicture(subject.movie, subject.track);
  OwnedParameterDialog dialog;
  KV_TRY(HostCreateParameterDialog(globals.effectChoices, effect, kModal, dialog.out()));

  if (picture) Ignore(HostDoParameterDialogAction(dialog, Action::SetPreviewPicture, picture.get()));
  if (Result<PString> title = LoadComponentString(globals.self, kMovieDialogStrings, kEffectDialogTitle)) {
    Ignore(HostDoParameterDialogAction(dialog, Action::SetTitle, &*title));
  }
  OwnedAtomContainer& state = globals.settings.effect2;
  // The dialog opens with the state that an earlier one left in the settings, if there is any.
  if (state) Ignore(HostDoParameterDialogAction(dialog, Action::SetState, state.get()));

  for (Status answer = Status::Ok;
       answer != Status::ParameterDialogConfirmed && answer != Status::UserCancelled;) {
    // This loop takes the events itself, so the host's periodic work has to be done here as well.
    HostRunPeriodicTasks();
    EventRecord event;
    HostGetNextEvent(kEveryEvent, &event);
    answer = HostIsParameterDialogEvent(&event, dialog);
  }
  KV_TRY(EnsureContainer(state));
  return HostDoParameterDialogAction(dialog, Action::GetState, state.get());
}

void OutputSizeDialog(MovieExporterGlobals& globals) {
  ModalDialog dialog(globals.self, kSizeDialog);
  // There is no status to return, so a dialog that cannot be opened leaves the size as it was.
  if (dialog.status() != Status::Ok) return;
  MovieExportSettings& settings = globals.settings;
  dialog.setFilter(FilterDigits);
  dialog.setText(kWidthField, NumberToPString(FixedFloor(settings.outputWidth)).view());
  dialog.setText(kHeightField, NumberToPString(FixedFloor(settings.outputHeight)).view());
  // A size of 0 by 0 stands for the size of the source. One side other than 0 is enough to show
  // the fields, as with 320 by 0.
  ShowCustomSize(dialog, FixedFloor(settings.outputWidth) != 0 || FixedFloor(settings.outputHeight) != 0);

  const auto chooseKind = [&](int16_t item) {
    if (item == kSourceSizeButton || item == kCustomSizeButton)
      ShowCustomSize(dialog, item == kCustomSizeButton);
  };
  // Each turn is one confirmation. A size that is refused runs the dialog again, and a cancel ends
  // the loop with the settings untouched.
  while (dialog.run(chooseKind)) {
    const bool custom = dialog.checked(kCustomSizeButton);
    const std::optional<Fixed> width = custom ? ReadSize(dialog, kWidthField) : 0;
    // The height is read only after a good width, so a single field is selected and a single beep
    // heard. With the source's size both numbers become 0.
    const std::optional<Fixed> height = custom && width ? ReadSize(dialog, kHeightField) : 0;
    if (!width || !height) continue;
    // Both numbers are known to be good by now, so a width is not stored without its height.
    settings.outputWidth = *width;
    settings.outputHeight = *height;
    return;
  }
}

Status ChooseHintSettings(Component hintExporter, OwnedAtomContainer& settings) {
  constexpr FourCC kFromContainerAtom = "fcon"_4cc;
  KV_TRY_ASSIGN(const OwnedComponent exporter, OpenComponent(hintExporter));
  KV_TRY(EnsureContainer(settings));
  // The exporter is handed a container that has this atom, empty if it was not there yet. One that
  // is already present keeps its data.
  if (!AtomRef(settings).child(kFromContainerAtom)) KV_TRY(AtomRef(settings).addData(kFromContainerAtom, {}));
  // An exporter that refuses the settings still gets to show its dialog.
  Ignore(MovieExporterSetSettingsFromAtomContainer(exporter, settings));

  bool cancelled = false;
  // An exporter may report a cancel by its status or by the flag. Both become the same answer.
  if (MovieExporterDoUserDialog(exporter, nullptr, nullptr, 0, 0, &cancelled) == Status::UserCancelled ||
      cancelled)
    return Status::UserCancelled;
  // Read into a container of its own, so that a failure here does not cost the caller the settings
  // it has.
  OwnedAtomContainer chosen;
  KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, chosen.out()));
  settings = std::move(chosen);
  return Status::Ok;
}

}  // namespace kv
