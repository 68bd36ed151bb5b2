// The movie exporter's settings as an atom container. A settings component that cannot be opened is no
// error: its tree is left out.
#include "movie_io/common/settings_atoms.h"

#include "movie_io/movie_exporter/movie_exporter.h"
#include "movie_io/movie_exporter/settings_helpers.h"

namespace kv {
namespace {

// Inside the video tree, beside the width and the height.
constexpr FourCC kEffectAtom = "effe"_4cc;
constexpr FourCC kTranscodeAtom = "trnc"_4cc;

constexpr FourCC kSaveAtom = "save"_4cc;
constexpr FourCC kFastSaveAtom = "fast"_4cc;
constexpr FourCC kCompressedHeaderAtom = "cmpm"_4cc;  // what older readers know of the save style
constexpr FourCC kSaveStyleAtom = "ssty"_4cc;
constexpr FourCC kHintAtom = "hint"_4cc;

// Writing and reading both open the sound component here, so both choose its kind by the same
// flag. A null state leaves the instance with its defaults.
Result<OwnedComponent> OpenSoundSettings(MovieExporterGlobals& globals, Handle state) {
  const bool highResolution = globals.flag(ExporterFlag::HighResolutionAudio);
  return OpenSettingsHelper(highResolution ? kStdAudioSubtype : kStdSoundSubtype, 0, state);
}

// An empty container adds no atom and is no error, which lets the callers pass optional settings
// without testing them. Otherwise a new atom with the given id gets a copy of all the children.
Status AddTree(AtomRef parent, FourCC type, int32_t id, AtomContainer children) {
  if (!children) return Status::Ok;
  KV_TRY_ASSIGN(const AtomRef atom, parent.addChild(type, {}, id));
  return atom.addChildrenOf(children);
}

// The state must be in the instance before its atoms are asked for, since the atoms describe what
// the instance holds. A state that it refuses is passed over, and its own settings are written
// instead.
Status AddVideoAtoms(const MovieExporterGlobals& globals, AtomRef root) {
  const MovieExportSettings& settings = globals.settings;
  if (const auto instance = OpenVideoOrImageSettings(globals.compressionPreferences | kPreferMotion)) {
    if (settings.videoSettings) Ignore(SetImageSettingsState(*instance, settings.videoSettings));
    KV_TRY(AddSettingsAtomsOf(*instance, root));
  }
  // The root starts out empty, so this tree is there only if the instance above has made it.
  // Without it, the effects, the transcode option and the size have no parent and are left out as
  // well.
  const std::optional<AtomRef> video = root.child(kVideoSettingsAtoms.tree);
  if (!video) return Status::Ok;
  // The ids 1 and 2 tell the two effects apart. ReadVideoAtoms looks them up by the same numbers.
  KV_TRY(AddTree(*video, kEffectAtom, 1, settings.effect1));
  KV_TRY(AddTree(*video, kEffectAtom, 2, settings.effect2));
  KV_TRY(video->addValue<uint8_t>(kTranscodeAtom, settings.transcodeOption));
  // A zero dimension writes no atom. On reading, an absent atom leaves the reader's own dimension
  // as it is.
  if (settings.outputWidth != 0) KV_TRY(video->addValue<Fixed>(kWidthProperty, settings.outputWidth));
  if (settings.outputHeight != 0) KV_TRY(video->addValue<Fixed>(kHeightProperty, settings.outputHeight));
  return Status::Ok;
}

Status AddSaveAtoms(const MovieExportSettings& settings, AtomRef root) {
  KV_TRY_ASSIGN(const AtomRef save, root.addChild(kSaveAtom));
  KV_TRY(save.addValue<uint8_t>(kFastSaveAtom, settings.fastSave));
  // This atom goes in for one style only, while the style atom after it is written for each of
  // them and has the last word in ReadSaveAtoms.
  if (settings.saveStyle == SaveStyle::CompressedHeader)
    KV_TRY(save.addValue<uint8_t>(kCompressedHeaderAtom, 1));
  KV_TRY(save.addValue<SaveStyle>(kSaveStyleAtom, settings.saveStyle));
  return AddTree(save, kHintAtom, 1, settings.hintSettings);
}

// The containers that were read. They replace the exporter's own only when all has gone well.
struct NewContainers {
  // An empty member means that nothing was read for it, and ReplaceIfRead then leaves the
  // exporter's own in place.
  OwnedHandle videoSettings;
  OwnedHandle soundSettings;
  OwnedAtomContainer effect1;
  OwnedAtomContainer effect2;
};

// An absent atom gives an empty container and no error. Only a copy that fails gives a bad status,
// so callers must test the result and the container separately.
Result<OwnedAtomContainer> ReadTree(AtomRef parent, FourCC type, int32_t id) {
  const std::optional<AtomRef> atom = parent.child(type, id);
  return atom ? CopySettingsAtoms(*atom) : OwnedAtomContainer();
}

// An absent atom is fine and leaves the field alone. One that is there but cannot be read as a T
// gives BadAtom, and the field is untouched then too.
template <class T>
Status ReadValue(AtomRef parent, FourCC type, T& field) {
  if (!parent.firstChild(type)) return Status::Ok;
  const std::optional<T> value = parent.value<T>(type);
  if (!value) return Status::BadAtom;
  field = *value;
  return Status::Ok;
}

Status ReadVideoAtoms(MovieExporterGlobals& globals, AtomRef video, NewContainers& read) {
  const Result<OwnedComponent> instance = OpenVideoOrImageSettings(globals.compressionPreferences);
  // The component gets the whole container and not just the video tree, as on the sound side.
  if (instance) KV_TRY(StdCompressionSetSettingsFromAtomContainer(*instance, video.container()));
  KV_TRY_ASSIGN(read.effect1, ReadTree(video, kEffectAtom, 1));
  KV_TRY_ASSIGN(read.effect2, ReadTree(video, kEffectAtom, 2));
  KV_TRY(ReadValue(video, kTranscodeAtom, globals.settings.transcodeOption));
  KV_TRY(ReadValue(video, kWidthProperty, globals.settings.outputWidth));
  KV_TRY(ReadValue(video, kHeightProperty, globals.settings.outputHeight));
  // Without a component the effects, the transcode option and the size have still been read. Only
  // the compression state stays as it was.
  if (!instance) return Status::Ok;
  KV_TRY_ASSIGN(read.videoSettings, SettingsStateOf(*instance));
  return Status::Ok;
}

Status ReadSoundAtoms(MovieExporterGlobals& globals, AtomContainer container, NewContainers& read) {
  // AudioSettingsQuery prefers an open helper to the stored state, so one left open here would go
  // on answering with the old settings.
  globals.soundHelper.reset();
  // The null state makes the atoms apply to the component's defaults and not to the exporter's
  // present sound settings.
  const Result<OwnedComponent> instance = OpenSoundSettings(globals, nullptr);
  if (!instance) return Status::Ok;
  KV_TRY(StdCompressionSetSettingsFromAtomContainer(*instance, container));
  KV_TRY_ASSIGN(read.soundSettings, SettingsStateOf(*instance));
  return Status::Ok;
}

// Later atoms overrule earlier ones, and one that cannot be read changes nothing.
void ReadSaveAtoms(AtomRef save, MovieExportSettings& settings) {
  if (const auto fast = save.value<uint8_t>(kFastSaveAtom)) settings.fastSave = *fast != 0;
  // For example, a compressed header atom of 1 gives CompressedHeader, a hint tree beside it turns
  // that into Hinted, and a style atom that says Plain then makes it Plain, with the hint settings
  // kept all the same.
  if (const auto compressed = save.value<uint8_t>(kCompressedHeaderAtom)) {
    settings.saveStyle = *compressed ? SaveStyle::CompressedHeader : SaveStyle::Plain;
  }
  if (Result<OwnedAtomContainer> hint = ReadTree(save, kHintAtom, 1); hint && *hint) {
    settings.hintSettings = *std::move(hint);
    settings.saveStyle = SaveStyle::Hinted;
  }
  settings.saveStyle = save.value<SaveStyle>(kSaveStyleAtom).value_or(settings.saveStyle);
}

template <class OwnedValue>
void ReplaceIfRead(OwnedValue& field, OwnedValue& read) {
  if (read) field = std::move(read);
}

}  // namespace

// The result is cleared first and filled last. The atoms belong to a local owner until every step
// has succeeded, so a failure frees them and the caller sees null. After success the container is
// the caller's to dispose of.
Status MovieExportSettingsAtoms(MovieExporterGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  const MovieExportSettings& settings = globals.settings;
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  const AtomRef root(atoms);
  KV_TRY(AddVideoAtoms(globals, root));
  if (const auto sound = OpenSoundSettings(globals, settings.soundSettings))
    KV_TRY(AddSettingsAtomsOf(*sound, root));
  KV_TRY(MarkEnabled(root, kVideoSettingsAtoms, settings.videoEnabled));
  KV_TRY(MarkEnabled(root, kSoundSettingsAtoms, settings.soundEnabled));
  KV_TRY(AddSaveAtoms(settings, root));
  *container = atoms.release();
  return Status::Ok;
}

// The container is only read and stays the caller's. Both trees are read before the handles and
// the enabled flags change, so a bad tree returns early with those as they were.
Status SetMovieExportSettingsAtoms(MovieExporterGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  const AtomRef root(container);
  NewContainers read;
  if (const auto video = root.child(kVideoSettingsAtoms.tree)) KV_TRY(ReadVideoAtoms(globals, *video, read));
  if (root.child(kSoundSettingsAtoms.tree)) KV_TRY(ReadSoundAtoms(globals, container, read));

  MovieExportSettings& settings = globals.settings;
  // None of the steps from here on reports a failure, so the flags, the save options and the new
  // containers change together.
  settings.videoEnabled = IsEnabled(root, kVideoSettingsAtoms);
  settings.soundEnabled = IsEnabled(root, kSoundSettingsAtoms);
  if (const auto save = root.child(kSaveAtom)) ReadSaveAtoms(*save, settings);
  ReplaceIfRead(settings.videoSettings, read.videoSettings);
  ReplaceIfRead(settings.soundSettings, read.soundSettings);
  ReplaceIfRead(settings.effect1, read.effect1);
  ReplaceIfRead(settings.effect2, read.effect2);
  return Status::Ok;
}

}  // namespace kv
