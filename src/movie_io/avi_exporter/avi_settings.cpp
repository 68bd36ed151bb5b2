// The AVI exporter's settings: their defaults, and their form as atoms.
#include "host/std_image_compression.h"
#include "movie_io/avi_exporter/avi_exporter.h"
#include "movie_io/common/settings_atoms.h"

namespace kv {
namespace {

constexpr uint32_t kVideoPreferences = kPreferSourceFrameRate | kPreferMovableDialog;

// Opens the standard compression component for images or for sound, before any saved state or
// default goes in. The preferences apply to images alone; for sound they are dropped without an
// error.
Result<OwnedComponent> OpenEmptyInstance(FourCC mediaType, uint32_t preferences) {
  const bool isVideo = mediaType == kVideoMedia;
  KV_TRY_ASSIGN(OwnedComponent instance,
                OpenDefault(kStdCompressionType, isVideo ? kStdImageSubtype : kStdSoundSubtype));
  if (isVideo) KV_TRY(SetSetting(instance, kPreferencesSetting, preferences));
  return instance;
}

// Stops at the first setting that the component refuses, so some may already be applied.
// openInstance then turns to the component's own defaults instead of failing.
Status SetDefaultVideoSettings(ComponentInstance instance) {
  KV_TRY(SetSetting(instance, kSpatialSetting,
                    {.codecType = "cvid"_4cc, .depth = 16, .spatialQuality = kNormalQuality}));
  KV_TRY(SetSetting(instance, kTemporalSetting, {.temporalQuality = kNormalQuality, .keyFrameRate = 24}));
  return SetSetting(instance, kDataRateSetting,
                    {.bytesPerSecond = 90 * 1024,
                     .frameDuration = 83,
                     .minSpatialQuality = kLowQuality,
                     .minTemporalQuality = kLowQuality});
}

Status SetDefaultSoundSettings(ComponentInstance instance) {
  KV_TRY(SetSetting(instance, kSoundFormatSetting, "sowt"_4cc));
  // The rate is unsigned 16.16 fixed point: 22050 << 16 is 1445068800.
  KV_TRY(SetSetting(instance, kSampleRateSetting, 22050u << 16));
  KV_TRY(SetSetting(instance, kSampleSizeSetting, 16));
  return SetSetting(instance, kChannelCountSetting, 1);
}

Status AddAtomsOf(const AviKindSettings& kind, AtomRef root) {
  KV_TRY_ASSIGN(const OwnedComponent instance, kind.openInstance(true));
  return AddSettingsAtomsOf(instance, root);
}

// No handle when the container lacks the kind's tree.
Result<OwnedHandle> StateFromAtoms(FourCC mediaType, SettingsKind atoms, AtomContainer container) {
  // An empty handle counts as success here, and AviSettingsFromAtoms then keeps the state it
  // already has.
  if (!AtomRef(container).child(atoms.tree)) return OwnedHandle();
  KV_TRY_ASSIGN(const OwnedComponent instance, OpenEmptyInstance(mediaType, kVideoPreferences));
  KV_TRY(StdCompressionSetSettingsFromAtomContainer(instance, container));
  return GetSetting(instance, kSettingsState);
}

Status HandOver(const AviKindSettings& kind, ComponentInstance helper) {
  if (!kind.enabled || !kind.state) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedComponent instance, kind.openInstance());
  KV_TRY_ASSIGN(const OwnedAtomContainer atoms, SettingsAtomsOf(instance));
  return MovieExporterSetSettingsFromAtomContainer(helper, atoms);
}

}  // namespace

Result<OwnedComponent> AviKindSettings::openInstance(bool forAtoms) const {
  const bool isVideo = mediaType == kVideoMedia;
  KV_TRY_ASSIGN(OwnedComponent instance,
                OpenEmptyInstance(mediaType, kVideoPreferences | (forAtoms ? kPreferMotion : 0)));
  // A saved state that the component refuses is an error for the caller. Refused defaults are not:
  // the fallback's result is dropped and the instance is returned either way.
  if (state) {
    KV_TRY(isVideo ? SetImageSettingsState(instance, state) : SetSetting(instance, kSettingsState, state));
  } else if ((isVideo ? SetDefaultVideoSettings(instance) : SetDefaultSoundSettings(instance)) !=
             Status::Ok) {
    Ignore(StdCompressionDefaultPictureSettings(instance, nullptr, true));
  }
  return instance;
}

// Turns the defaults into a state by reading them back from a fresh instance, after which
// openInstance restores that state. A state that is already there is left alone.
Status AviKindSettings::ensureState() {
  if (state) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedComponent instance, openInstance());
  KV_TRY_ASSIGN(state, GetSetting(instance, kSettingsState));
  return Status::Ok;
}

Result<AviKindSettings> AviKindSettings::copy() const {
  KV_TRY_ASSIGN(OwnedHandle twin, DuplicateHandle(state));
  return AviKindSettings{mediaType, enabled, std::move(twin)};
}

// The caller's container is null until every step has succeeded, so a failure leaves it null. The
// settings of a kind that is switched off are written too; its mark records the switch separately.
Status AviSettingsToAtoms(AviExportGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  const AtomRef root(atoms);
  KV_TRY(AddAtomsOf(globals.video, root));
  KV_TRY(AddAtomsOf(globals.sound, root));
  KV_TRY(MarkEnabled(root, kVideoSettingsAtoms, globals.video.enabled));
  KV_TRY(MarkEnabled(root, kSoundSettingsAtoms, globals.sound.enabled));
  *container = atoms.release();
  return Status::Ok;
}

Status AviSettingsFromAtoms(AviExportGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  // Both states are read before any global changes, so a sound tree that fails to load leaves the
  // video settings as they were too.
  KV_TRY_ASSIGN(OwnedHandle video, StateFromAtoms(kVideoMedia, kVideoSettingsAtoms, container));
  KV_TRY_ASSIGN(OwnedHandle sound, StateFromAtoms(kSoundMedia, kSoundSettingsAtoms, container));
  globals.video.enabled = IsEnabled(AtomRef(container), kVideoSettingsAtoms);
  globals.sound.enabled = IsEnabled(AtomRef(container), kSoundSettingsAtoms);
  if (video) globals.video.state = std::move(video);
  if (sound) globals.sound.state = std::move(sound);
  return Status::Ok;
}

// ensureState comes first because HandOver passes over a kind without a state. The results are
// ignored so that trouble with one kind does not keep the other from the helper.
void HandSettingsToHelper(AviExportGlobals& globals) {
  Ignore(globals.video.ensureState());
  Ignore(globals.sound.ensureState());
  Ignore(HandOver(globals.video, globals.helper));
  Ignore(HandOver(globals.sound, globals.helper));
}

}  // namespace kv
