// The movie exporter's properties.
#include "host/properties.h"

#include "host/system.h"
#include "movie_io/movie_exporter/movie_exporter.h"

namespace kv {
namespace {

// The one property here that is not an ExporterFlag. The get and set routines must handle it
// before they treat the id as a flag.
constexpr FourCC kTrackCallbackProperty = "stgr"_4cc;

// The bits that are kept of a flag that has a default.
constexpr uint8_t kLazyFlagBits = 0x7F;

constexpr PropertyRefusals kRefusals{.bufferTooSmall = Status::BufferTooSmall,
                                     .notReadable = Status::BadParameter};

constexpr ComponentPropertyInfo Flag(ExporterFlag flag) {
  return {kMovieExporterType, static_cast<FourCC>(flag), "bool"_4cc, 1, kPropertyReadWrite};
}

// A new ExporterFlag must also be listed here, or the property calls will not find it.
constexpr ComponentPropertyInfo kProperties[] = {
    Flag(ExporterFlag::Deinterlace),
    Flag(ExporterFlag::HighResolutionAudio),
    Flag(ExporterFlag::PassWithoutSamples),
    Flag(ExporterFlag::OwnExport),
    Flag(ExporterFlag::LegacySoundConverter),
    Flag(ExporterFlag::SoundThroughResources),
    Flag(ExporterFlag::ForceCompositing),
    Flag(ExporterFlag::DrawOffscreen),
    Flag(ExporterFlag::CompressWithSequence),
    {kMovieExporterType, kTrackCallbackProperty, "opaq"_4cc, sizeof(TrackCallback), kPropertyReadWrite},
};

// Used twice: as the default of these flags, and to make them read-only in InfoOf. Together these
// keep both flags at 1 in the SoundConverter build.
bool IsAlwaysOn(const MovieExporterGlobals& globals, ExporterFlag flag) {
  return globals.build == MovieExporterBuild::SoundConverter &&
         (flag == ExporterFlag::LegacySoundConverter || flag == ExporterFlag::SoundThroughResources);
}

// These keep the whole byte they are set to, while the others lose the top bit: 0xFF stays 0xFF
// for Deinterlace but becomes 0x7F for ForceCompositing.
bool IsPlainByte(ExporterFlag flag) {
  return flag == ExporterFlag::Deinterlace || flag == ExporterFlag::HighResolutionAudio ||
         flag == ExporterFlag::OwnExport;
}

// DrawOffscreen is the inverse of its preference, so with the preference unset the flag is 0.
// Flags without a preference are off, apart from those the build forces on.
bool DefaultOf(const MovieExporterGlobals& globals, ExporterFlag flag) {
  switch (flag) {
    case ExporterFlag::PassWithoutSamples:
      return PreferenceFlag("VideoExportSupportNoSourceSamplePass", true);
    case ExporterFlag::ForceCompositing:
      return PreferenceFlag("VideoExportForceCompositing", false);
    case ExporterFlag::DrawOffscreen:
      return !PreferenceFlag("VideoExportThroughVisualContext", true);
    case ExporterFlag::CompressWithSequence:
      return PreferenceFlag("VideoExportCompressWithSequence", false);
    default:
      return IsAlwaysOn(globals, flag);
  }
}

// The get, set and info routines all look properties up through this, so they agree on what each
// build offers.
Result<ComponentPropertyInfo> InfoOf(const MovieExporterGlobals& globals, FourCC propertyClass, FourCC id) {
  KV_TRY_ASSIGN(ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  // For the track callback this is a value outside the enumerators. It equals none of the flags
  // tested below, so its info passes through unchanged.
  const ExporterFlag flag{id};
  if (globals.build == MovieExporterBuild::SoundConverter && flag == ExporterFlag::HighResolutionAudio) {
    return Status::NoSuchProperty;
  }
  if (IsAlwaysOn(globals, flag)) info.flags = kPropertyReadable;
  return info;
}

}  // namespace

// The first read stores the default, so a later change of the preference is not seen by this
// instance. Erasing an entry from the map makes the next read work out the default again.
uint8_t MovieExporterGlobals::flag(ExporterFlag which) {
  const auto known = flags.find(which);
  return known != flags.end() ? known->second : flags[which] = DefaultOf(*this, which);
}

Status GetMovieExporterPropertyInfo(MovieExporterGlobals& globals, FourCC propertyClass, FourCC id,
                                    FourCC* valueType, uint32_t* size, uint32_t* flags) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, InfoOf(globals, propertyClass, id));
  return ReportPropertyInfo(info, valueType, size, flags);
}

Status GetMovieExporterProperty(MovieExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                                void* value, uint32_t* sizeUsed) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, InfoOf(globals, propertyClass, id));
  KV_TRY(CheckPropertyGet(info, size, value, kRefusals));
  if (id == kTrackCallbackProperty) return AnswerProperty(globals.trackCallback, value, sizeUsed);
  return AnswerProperty(globals.flag(ExporterFlag{id}), value, sizeUsed);
}

Status SetMovieExporterProperty(MovieExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                                const void* value) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, InfoOf(globals, propertyClass, id));
  KV_TRY(CheckPropertySet(info, size, value, kRefusals));
  if (id == kTrackCallbackProperty) {
    globals.trackCallback = PropertyValue<TrackCallback>(value);
    return Status::Ok;
  }

  // The legacy converter cannot carry high-resolution sound.
  const ExporterFlag flag{id};
  // Refuses any value, even 0, while the legacy converter is on.
  if (flag == ExporterFlag::HighResolutionAudio && globals.flag(ExporterFlag::LegacySoundConverter)) {
    return Status::PropertyReadOnly;
  }
  // Happens whichever value the converter is set to, so high-resolution audio falls back to 0. A
  // caller who wants it must set it after this property, not before.
  if (flag == ExporterFlag::LegacySoundConverter) globals.flags.erase(ExporterFlag::HighResolutionAudio);
  const auto byte = PropertyValue<uint8_t>(value);
  // The stored byte replaces the default for good; preferences are no longer consulted for this
  // flag.
  globals.flags[flag] = IsPlainByte(flag) ? byte : byte & kLazyFlagBits;
  return Status::Ok;
}

}  // namespace kv
