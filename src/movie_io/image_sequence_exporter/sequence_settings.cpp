// The settings container holds the exporter's own atoms beside those of the graphics exporter.
#include "movie_io/common/settings_atoms.h"
#include "movie_io/image_sequence_exporter/image_sequence_exporter.h"

namespace kv {
namespace {

constexpr FourCC kTimeAtom = "time"_4cc;
constexpr FourCC kFrameRateAtom = "fps "_4cc;
constexpr FourCC kSpaceAtom = "\" \"?"_4cc;

}  // namespace

Result<ImageSequenceSettings> ImageSequenceSettings::copy() const {
  // The three values are set by position, in the order in which the header declares them.
  ImageSequenceSettings twin{frameRate, imageFileType, spaceBeforeNumber};
  // The container is copied as well, so the twin can replace or drop its own without touching the
  // original's.
  if (exporterSettings) KV_TRY(HostCopyAtom(exporterSettings, kRootAtom, twin.exporterSettings.out()));
  return twin;
}

Result<OwnedComponent> ImageSequenceSettings::openGraphicsExporter() const {
  KV_TRY_ASSIGN(OwnedComponent exporter, OpenDefault(kGraphicsExporterType, imageFileType));
  if (exporterSettings) KV_TRY(GraphicsExporterSetSettingsFromAtomContainer(exporter, exporterSettings));
  return exporter;
}

// An atom that both wrote could not go into one container twice.
Status ImageSequenceSettings::takeSettingsOf(ComponentInstance graphicsExporter) {
  OwnedAtomContainer atoms;
  KV_TRY(GraphicsExporterGetSettingsAsAtomContainer(graphicsExporter, atoms.out()));
  // These are the atoms that ImageSequenceSettingsAtoms writes at the root itself; a new one there
  // has to join this list. The old settings are replaced once the copy has succeeded.
  KV_TRY_ASSIGN(exporterSettings,
                CopySettingsAtoms(AtomRef(atoms), {kTimeAtom, kImageFileTypeAtom, kSpaceAtom}));
  return Status::Ok;
}

Status ImageSequenceSettingsAtoms(ImageSequenceExportGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  const ImageSequenceSettings& settings = globals.settings;
  // The container is owned here until release(), so a failure on the way frees it and leaves the
  // caller with the null set above.
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  const AtomRef root(atoms);
  KV_TRY_ASSIGN(const AtomRef time, root.addChild(kTimeAtom));
  KV_TRY(time.addValue<Fixed>(kFrameRateAtom, settings.frameRate));
  KV_TRY(root.addValue<FourCC>(kImageFileTypeAtom, settings.imageFileType));
  if (settings.exporterSettings) KV_TRY(root.addChildrenOf(settings.exporterSettings));
  KV_TRY(root.addValue<uint8_t>(kSpaceAtom, settings.spaceBeforeNumber));
  *container = atoms.release();
  return Status::Ok;
}

Status SetImageSequenceSettingsAtoms(ImageSequenceExportGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  ImageSequenceSettings& settings = globals.settings;
  // An atom that is missing leaves its setting as it is.
  const AtomRef root(container);
  if (const std::optional<AtomRef> time = root.child(kTimeAtom))
    settings.frameRate = time->value<Fixed>(kFrameRateAtom).value_or(settings.frameRate);
  settings.imageFileType = root.value<FourCC>(kImageFileTypeAtom).value_or(settings.imageFileType);
  if (root.child(kVideoSettingsAtoms.tree)) {
    // The image type has to be read before this, for it decides which exporter is opened. That
    // exporter is given the whole container and then asked for its settings, so what is kept is
    // its own account of them, without the atoms written by this exporter.
    KV_TRY_ASSIGN(const OwnedComponent exporter, OpenDefault(kGraphicsExporterType, settings.imageFileType));
    KV_TRY(GraphicsExporterSetSettingsFromAtomContainer(exporter, container));
    KV_TRY(settings.takeSettingsOf(exporter));
  }
  // A stored value other than 0 counts as true.
  settings.spaceBeforeNumber = root.value<uint8_t>(kSpaceAtom).value_or(settings.spaceBeforeNumber) != 0;
  return Status::Ok;
}

}  // namespace kv
