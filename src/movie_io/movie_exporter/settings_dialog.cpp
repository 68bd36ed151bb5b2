// The movie exporter's settings dialog. It works on copies, which only OK keeps; the output size is the
// exception.
#include <algorithm>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "host/effects.h"
#include "host/image_codec.h"
#include "host/parameter_dialog.h"
#include "host/text_utilities.h"
#include "movie_io/common/export_dialog.h"
#include "movie_io/movie_exporter/dialog_choices.h"
#include "movie_io/movie_exporter/settings_helpers.h"

namespace kv {
namespace {

constexpr int16_t kDialog = -19177;

// The numbers run on from 3 and must match the item order of the dialog, so an entry put in the
// middle shifts all that follow. As it stands, kVideoBox is 7 and kFastSaveFrame is 17.
enum Item : int16_t {
  kVideoSettingsButton = 3,
  kEffectButton,
  kSizeButton,
  kSoundSettingsButton,
  kVideoBox,
  kSoundBox,
  kVideoSummary,
  kSoundSummary,
  kTranscodeBox,
  kVideoFrame,
  kSoundFrame,
  kFastSaveBox,
  kSaveStylePopup,
  kHintButton,
  kFastSaveFrame,
};

// Indexes into the string list kMovieDialogStrings: the effect is 2, the width 3 and the height 4.
enum Label : int16_t { kEffectLabel = 2, kWidthLabel, kHeightLabel };

constexpr CommandKey kCommandKeys[] = {{'f', kEffectButton}, {'s', kSoundBox}, {'v', kVideoBox}};

// Zero stands for no effect, whether the type atom is absent or cannot be read. IsNamedChoice and
// keepSettings both test for it.
FourCC GetEffectWhat(AtomContainer effect) {
  return AtomRef(effect).value<FourCC>(kEffectTypeAtom).value_or(0);
}

// Each choice is a pair of atoms with the same id, one holding the effect type and one its name.
// If the type sits in the atom with id 3, the name must be in the name atom with id 3, and an
// empty name does not count.
bool IsNamedChoice(AtomContainer choices, FourCC effectType) {
  const AtomRef root(choices);
  return effectType != 0 && std::ranges::any_of(root.children(), [&](const AtomRef& atom) {
           if (atom.type() != kEffectChoiceType || ByteReader(atom.data()).big<FourCC>() != effectType)
             return false;
           const std::optional<AtomRef> name = root.child(kEffectChoiceName, atom.id());
           return name && !name->data().empty();
         });
}

// The dialog's state lives in working_, and the controls are only a picture of it: itemHit changes
// the copy, then updateControls sets all controls from it again. The draw procedures reach this
// object through the dialog's user data, so it has to outlive the dialog, as it does while run is
// active.
class SettingsDialog {
 public:
  SettingsDialog(MovieExporterGlobals& globals, const DialogSubject& subject)
      : globals_(globals),
        subject_(subject),
        available_(subject.movie ? GetMovieVisualAudible(subject.movie, subject.track) : MovieContent()) {}

  // Answers whether it ended with OK.
  Result<bool> run() {
    // The copies come first because the instances are loaded from them. The controls can only be
    // set after the instances are open, since canTranscode asks the video instance for its codec.
    KV_TRY(copySettings());
    openSettingsInstances();
    ModalDialog dialog(globals_.self, kDialog);
    KV_TRY(dialog.status());
    setUp(dialog);
    updateControls(dialog);
    const bool confirmed = dialog.run([&](int16_t item) {
      itemHit(dialog, item);
      updateControls(dialog);
    });
    if (confirmed) keepSettings();
    return confirmed;
  }

 private:
  Status copySettings() {
    const MovieExportSettings& saved = globals_.settings;
    // A kind that the movie does not have is switched off in the copy. Likewise a saved Hinted
    // style becomes Plain when there is no hint exporter to serve it. The second effect and the
    // output size are not copied, and keepSettings has to fetch them.
    working_ = {.videoEnabled = saved.videoEnabled && available_.visual,
                .soundEnabled = saved.soundEnabled && available_.audible,
                .transcodeOption = saved.transcodeOption,
                .fastSave = saved.fastSave,
                .saveStyle = globals_.hintExporter || saved.saveStyle != SaveStyle::Hinted
                                 ? saved.saveStyle
                                 : SaveStyle::Plain};
    KV_TRY_ASSIGN(working_.videoSettings, DuplicateHandle(saved.videoSettings));
    KV_TRY_ASSIGN(working_.soundSettings, DuplicateHandle(saved.soundSettings));
    KV_TRY_ASSIGN(working_.effect1, CopyOf(saved.effect1));
    KV_TRY_ASSIGN(working_.hintSettings, CopyOf(saved.hintSettings));
    // The summary names an effect only if it is among these choices, so they are needed as soon as
    // there is an effect to show. Without them the summary simply lacks that line.
    if (working_.effect1) Ignore(ReadEffectChoices(globals_));
    return Status::Ok;
  }

  // The whole structure is replaced at the end, so the fields that the dialog does not hold must
  // be brought over first, or the move would wipe them. An effect container without a type is
  // dropped and not saved as an effect. Afterwards working_ is emptied, so this can only be the
  // last step.
  void keepSettings() {
    MovieExportSettings& saved = globals_.settings;
    if (GetEffectWhat(working_.effect1) == 0) working_.effect1.reset();
    working_.effect2 = std::move(saved.effect2);
    working_.outputWidth = saved.outputWidth;
    working_.outputHeight = saved.outputHeight;
    saved = std::move(working_);
  }

  // A failed result leaves the copy as it was, so a settings dialog that yields no state changes
  // nothing.
  static void Take(Result<OwnedHandle> state, OwnedHandle& copy) {
    if (state) copy = *std::move(state);
  }

  void openSettingsInstances() {
    // Those that the source procedures keep open would go on with the old settings.
    globals_.videoHelper.reset();
    globals_.soundHelper.reset();

    // The order matters: the saved state goes in, the movie's size and aperture are laid over it,
    // and only then is the state read back. The other way round, loading the state could undo what
    // the movie has just set.
    if (Result<OwnedComponent> video = OpenVideoOrImageSettings(globals_.compressionPreferences)) {
      video_ = *std::move(video);
      Ignore(LoadVideoSettings(video_, working_.videoSettings));
      Ignore(SetVideoSettingsFromMovieAperture(subject_.movie, video_, subject_.track));
      // Only an existing state is refreshed. An empty one stays empty until the video settings
      // button fills it, so pressing OK alone does not turn defaults into saved settings.
      if (working_.videoSettings) Take(SettingsStateOf(video_), working_.videoSettings);
    }
    // The audio kind needs both the full build and the flag. Only that kind learns from the movie,
    // so only its state is read back below.
    const bool highResolution =
        globals_.build == MovieExporterBuild::Full && globals_.flag(ExporterFlag::HighResolutionAudio);
    if (Result<OwnedComponent> sound = OpenSettingsHelper(
            highResolution ? kStdAudioSubtype : kStdSoundSubtype, 0, working_.soundSettings)) {
      sound_ = *std::move(sound);
      if (highResolution && subject_.movie)
        Ignore(PrimeAudioSettingsFromMovie(subject_.movie, subject_.track, sound_));
      if (highResolution) Take(SettingsStateOf(sound_), working_.soundSettings);
    }
  }

  void setUp(ModalDialog& dialog) {
    // The draw procedures are static and get just a window and an item. This pointer is their only
    // way back to the object.
    dialog.setUserData(this);
    dialog.setFilter([](DialogRef window, EventRecord* event, int16_t* item) {
      return FilterCommandKeys(window, event, item, kCommandKeys);
    });
    for (const int16_t item : {kVideoSummary, kSoundSummary}) dialog.setDrawProc(item, DrawSettingsSummary);
    for (const int16_t item : {kVideoFrame, kSoundFrame, kFastSaveFrame})
      dialog.setDrawProc(item, DrawGroupBox);
    // The popup's item numbers are the SaveStyle values themselves. updateControls and itemHit
    // cast between the two, so the menu order and the enumeration must stay in step.
    if (!globals_.hintExporter)
      HostDeleteMenuItem(dialog.menu(kSaveStylePopup), static_cast<int16_t>(SaveStyle::Hinted));
    for (const int16_t item : {kFastSaveBox, kVideoBox, kSoundBox}) {
      if (globals_.appearanceFrames) FitDialogItemControl(dialog, item);
    }
  }

  // Zero in a component search matches anything. Without a video instance, then, any image
  // transcoder is enough, while with one the transcoder must fit the chosen codec.
  bool canTranscode() const {
    const FourCC codecType = video_ ? SettingOr(video_, kSpatialSetting).codecType : 0;
    return static_cast<bool>(HostFindNextComponent({}, {kImageTranscoderType, 0, codecType}));
  }

  // This runs once before the dialog opens and again after each hit, so itemHit need not care
  // which controls depend on what it changes. Turning the video off, for example, also disables
  // its three buttons and the transcode box.
  void updateControls(const DialogItems& dialog) const {
    dialog.setChecked(kVideoBox, working_.videoEnabled);
    dialog.setEnabled(kVideoBox, available_.visual);
    for (const int16_t item : {kVideoSettingsButton, kEffectButton, kSizeButton})
      dialog.setEnabled(item, working_.videoEnabled);
    dialog.setChecked(kTranscodeBox, working_.transcodeOption != 0);
    dialog.setEnabled(kTranscodeBox, working_.videoEnabled && canTranscode());

    dialog.setChecked(kSoundBox, working_.soundEnabled);
    dialog.setEnabled(kSoundBox, available_.audible);
    dialog.setEnabled(kSoundSettingsButton, working_.soundEnabled);

    dialog.setChecked(kFastSaveBox, working_.fastSave);
    dialog.setValue(kSaveStylePopup, static_cast<int>(working_.saveStyle));
    dialog.setEnabled(kSaveStylePopup, working_.fastSave);
    // Three things must hold: fast save is on, the style is Hinted, and there is a hint exporter
    // for ChooseHintSettings to work on.
    dialog.setEnabled(kHintButton,
                      working_.fastSave && working_.saveStyle == SaveStyle::Hinted && globals_.hintExporter);
    // With neither video nor sound there would be nothing to export, so OK needs at least one of
    // them.
    dialog.setEnabled(kOkButton, working_.videoEnabled || working_.soundEnabled);
  }

  // Check boxes and the popup need no redraw here, because updateControls follows. The summaries
  // and frames are painted by draw procedures and have to be asked for explicitly.
  void itemHit(const DialogItems& dialog, int16_t item) {
    switch (item) {
      case kVideoSettingsButton:
        Take(ChooseVideoSettings(video_, subject_, dialog.get()), working_.videoSettings);
        return dialog.redraw(kVideoSummary);
      case kEffectButton:
        Ignore(ChooseEffect(globals_, subject_, working_.effect1));
        return dialog.redraw(kVideoSummary);
      case kSizeButton:
        OutputSizeDialog(globals_);
        return dialog.redraw(kVideoSummary);
      case kSoundSettingsButton:
        Take(ChooseSoundSettings(sound_, subject_, dialog.get()), working_.soundSettings);
        return dialog.redraw(kSoundSummary);
      case kVideoBox:
        working_.videoEnabled = !working_.videoEnabled;
        return dialog.redraw(kVideoFrame);
      case kSoundBox:
        working_.soundEnabled = !working_.soundEnabled;
        return dialog.redraw(kSoundFrame);
      case kTranscodeBox:
        // The option is a number, but the negation makes it 0 or 1: any value other than zero
        // becomes 0, and zero becomes 1.
        working_.transcodeOption = !working_.transcodeOption;
        return;
      case kFastSaveBox:
        working_.fastSave = !working_.fastSave;
        return;
      case kSaveStylePopup:
        working_.saveStyle = static_cast<SaveStyle>(dialog.value(kSaveStylePopup));
        return;
      case kHintButton:
        return Ignore(ChooseHintSettings(globals_.hintExporter, working_.hintSettings));
      default:
        return;
    }
  }

  // With 640 by 480 the width ends in a space and the height in a return, so both share a line. A
  // width alone ends the line itself. A label that cannot be loaded is left out, but its value
  // still appears.
  void addEffectAndSize(ByteBuilder& text) const {
    const auto add = [&](int16_t label, const PString& value, char end) {
      if (const Result<PString> name = LoadComponentString(globals_.self, kMovieDialogStrings, label))
        text.text(name->view());
      text.text(value.view()).byte(end);
    };
    PString effect;
    if (IsNamedChoice(globals_.effectChoices, GetEffectWhat(working_.effect1)) &&
        HostGetEffectSettingsText(working_.effect1, &effect) == Status::Ok) {
      add(kEffectLabel, effect, '\r');
    }
    // The size comes from the globals and not from working_, because OutputSizeDialog changes it
    // there. Fractions are cut off, so a width of 0.5 counts as 0 and is not shown.
    const int width = FixedFloor(globals_.settings.outputWidth);
    const int height = FixedFloor(globals_.settings.outputHeight);
    if (width != 0) add(kWidthLabel, NumberToPString(width), height != 0 ? ' ' : '\r');
    if (height != 0) add(kHeightLabel, NumberToPString(height), '\r');
  }

  static void DrawSettingsSummary(DialogRef window, int16_t item) {
    const DialogItems dialog(window);
    const SettingsDialog& self = dialog.userData<SettingsDialog>();
    const bool isVideo = item == kVideoSummary;
    // The host has no use for a status from a draw procedure, so it is dropped. If the settings
    // text cannot be had, the function returns before DrawSettingsBox and nothing is painted.
    Ignore(Guarded([&] {
      OwnedHandle settingsText;
      KV_TRY(StdCompressionGetSettingsAsText(isVideo ? self.video_ : self.sound_, settingsText.out()));
      ByteBuilder text;
      text.bytes(BytesOf(settingsText));
      if (isVideo) self.addEffectAndSize(text);
      DrawSettingsBox(dialog, item, text.written(),
                      isVideo ? self.working_.videoEnabled : self.working_.soundEnabled,
                      self.globals_.appearanceFrames);
      return Status::Ok;
    }));
  }

  // Each frame is drawn around the check box that heads its group. An item other than the two
  // named frames is taken for the fast save frame.
  static void DrawGroupBox(DialogRef window, int16_t item) {
    DialogItems(window).drawGroupFrame(item, item == kVideoFrame   ? kVideoBox
                                             : item == kSoundFrame ? kSoundBox
                                                                   : kFastSaveBox);
  }

  MovieExporterGlobals& globals_;
  DialogSubject subject_;
  MovieContent available_;
  MovieExportSettings working_;
  OwnedComponent video_;  // each holds the working settings of its kind, when it could be opened
  OwnedComponent sound_;
};

}  // namespace

// The two time values are not used. The flag is set to false before the dialog runs and to true
// only when it ends without OK, so a failure does not look like a cancel and the caller must check
// the status first.
Status MovieExportSettingsDialog(MovieExporterGlobals& globals, Movie movie, Track track, TimeValue,
                                 TimeValue, bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  *cancelled = false;
  KV_TRY_ASSIGN(const bool confirmed, SettingsDialog(globals, {movie, track}).run());
  *cancelled = !confirmed;
  return Status::Ok;
}

}  // namespace kv
