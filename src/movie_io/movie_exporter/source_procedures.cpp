// Making the procedures that read a movie, and answering their questions about the exporter's settings.
#include <algorithm>
#include <vector>

#include "host/properties.h"
#include "host/sound_description.h"
#include "host/std_image_compression.h"
#include "movie_io/engine/movie_source.h"
#include "movie_io/movie_exporter/movie_exporter.h"
#include "movie_io/movie_exporter/settings_helpers.h"

namespace kv {
namespace {

constexpr FourCC kUsesSettingsProperty = "ucfg"_4cc;
constexpr FourCC kCookieSizeProperty = "mcsz"_4cc;

// Only these codes are passed on to the video or image component by VideoSettingsQuery. Any other
// code that it does not answer itself is refused without opening an instance.
constexpr FourCC kVideoCompressionSettings[] = {
    kSpatialSetting,           kTemporalSetting,      kDataRateSetting,        kHardLimitsSetting,
    kPartialSyncRateSetting,   kMultiPassSetting,     kFrameReorderingSetting, kEndsSetting,
    kCodecManufacturerSetting, kCodecSettingsSetting, kPixelAspectSetting,     kCleanApertureSetting};
// The sound counterpart, used only without high resolution audio. With it, AudioSettingsQuery
// passes codes on as component properties.
constexpr FourCC kSoundCompressionSettings[] = {kSoundFormatSetting,  kSampleRateSetting,
                                                kInputRateSetting,    kSampleSizeSetting,
                                                kChannelCountSetting, kCodecSettingsSetting};

// The instance has learnt something from the movie. Without its state, the old one serves.
void TakeStateOf(ComponentInstance instance, OwnedHandle& state) {
  if (Result<OwnedHandle> learnt = SettingsStateOf(instance)) state = *std::move(learnt);
}

// Only the high resolution case keeps a helper open. AudioSettingsQuery then uses it for each
// question, and without one it opens a temporary instance from the stored state. The old helper is
// closed first, so that none from an earlier source remains if this one cannot be opened. The
// result is the set of flags for the new source.
uint32_t PrepareSoundSettings(MovieExporterGlobals& globals, const MovieRange& range) {
  globals.soundHelper.reset();
  if (globals.flag(ExporterFlag::HighResolutionAudio)) {
    if (auto helper = OpenSettingsHelper(kStdAudioSubtype, 0, globals.settings.soundSettings)) {
      globals.soundHelper = *std::move(helper);
      Ignore(PrimeAudioSettingsFromMovie(range.movie, range.track, globals.soundHelper));
      TakeStateOf(globals.soundHelper, globals.settings.soundSettings);
    }
  }
  // Sound through resources wins if both flags are set, so the two results are not combined.
  if (globals.flag(ExporterFlag::SoundThroughResources)) return kSoundThroughResources;
  return globals.flag(ExporterFlag::LegacySoundConverter) ? kSoundAsFixed16Bit : 0;
}

// VideoSettingsQuery does not use the helper but opens its own instance from the stored state.
// What the helper learns about the movie's size and aperture therefore reaches the answers only
// because TakeStateOf writes it back into the settings.
uint32_t PrepareVideoSettings(MovieExporterGlobals& globals, const MovieRange& range) {
  MovieExportSettings& settings = globals.settings;
  globals.videoHelper.reset();
  if (auto helper =
          OpenSettingsHelper(kStdVideoSubtype, globals.compressionPreferences, settings.videoSettings)) {
    globals.videoHelper = *std::move(helper);
    Ignore(SetVideoSettingsFromMovieAperture(range.movie, globals.videoHelper, range.track));
    TakeStateOf(globals.videoHelper, settings.videoSettings);
  }

  // With an output size, the picture is scaled anyway, whatever the track's matrix would do.
  const bool hasOutputSize = FixedFloor(settings.outputWidth) != 0 && FixedFloor(settings.outputHeight) != 0;
  return (hasOutputSize ? 0 : kPassOnlyUnscaledTracks) |
         (globals.flag(ExporterFlag::ForceCompositing) ? kAlwaysDrawMovie : 0) |
         (globals.flag(ExporterFlag::DrawOffscreen) ? kDrawOffscreen : 0);
}

// The engine relies on both halves: it reads most of these values whatever the answer, and the refusal keeps
// it from a step that is meant for a client's sources.
template <class T>
Status WriteAndRefuse(void* place, const T& value) {
  WriteProperty(place, value);
  return Status::BadParameter;
}

// The place is set to null first, so a caller who ignores the refusal finds null there. Otherwise
// the asker gets a duplicate of its own to dispose of, and the exporter keeps the original.
Status CopyEffect(AtomContainer effect, void* value) {
  WriteProperty(value, AtomContainer{});
  if (!effect) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedHandle copy, DuplicateHandle(effect));
  WriteProperty(value, copy.release());
  return Status::Ok;
}

// Two codes ask for a size and not for the data. They are mapped to the property in question,
// whose size becomes the answer. For the rest the mapping changes nothing, and the value itself is
// copied.
Status QueryAudioSettings(ComponentInstance settings, FourCC code, void* value) {
  const FourCC id = code == kLayoutSizeProperty   ? kChannelLayoutProperty
                    : code == kCookieSizeProperty ? kMagicCookieProperty
                                                  : code;
  KV_TRY_ASSIGN(ComponentPropertyInfo info, GetPropertyInfo(settings, kStdAudioClass, id));
  // The whole property is written to the caller's place, with no size passed in, so there must be
  // room for as many bytes as the component reports.
  if (id == code) return ComponentGetProperty(settings, kStdAudioClass, id, info.size, value, nullptr);

  // A cookie may turn out shorter than the room that it asks for.
  if (code == kCookieSizeProperty && info.size != 0) {
    std::vector<uint8_t> cookie(info.size);
    KV_TRY(ComponentGetProperty(settings, kStdAudioClass, id, info.size, cookie.data(), &info.size));
  }
  WriteProperty(value, info.size);
  return Status::Ok;
}

}  // namespace

// Prepares the settings for one media kind, builds a source over the range and hands out its
// procedures. The three results are cleared before anything else can fail, so after a later error
// they are null. The scale is optional and is set only on success.
Status NewSourceProcs(MovieExporterGlobals& globals, FourCC mediaKind, TimeScale* scale, Movie movie,
                      Track track, TimeValue start, TimeValue duration, ExportPropertyProc* propertyProc,
                      ExportDataProc* dataProc, RefCon* refcon) {
  if (!propertyProc || !dataProc || !refcon) return Status::BadParameter;
  *propertyProc = nullptr;
  *dataProc = nullptr;
  *refcon = nullptr;
  if (!movie || (mediaKind != kSoundMedia && mediaKind != kVideoMedia)) return Status::BadParameter;

  const MovieRange range{movie, track, start, duration};
  const bool isSound = mediaKind == kSoundMedia;
  const uint32_t flags =
      (isSound ? PrepareSoundSettings(globals, range) : PrepareVideoSettings(globals, range)) |
      (globals.flag(ExporterFlag::OwnExport) ? kSourceForOwnExport : 0);
  // The query holds a reference to the globals and not a copy, so it sees later changes of the
  // settings, and the globals must outlive the source.
  const auto query = std::bind_front(isSound ? AudioSettingsQuery : VideoSettingsQuery, std::ref(globals));
  Result<OwnedSourceContext> made = NewMovieSourceContext(mediaKind, range, flags, query);
  if (!made) {
    // Only the procedures' disposal would close it.
    (isSound ? globals.soundHelper : globals.videoHelper).reset();
    return made.status();
  }
  OwnedSourceContext context = *std::move(made);

  if (scale) *scale = context->timeScale();
  // Ownership leaves this function here: the context lives on behind the refcon until
  // DisposeSourceProcs takes it back. Nothing after this line can fail, so it cannot be lost on
  // the way.
  const SourceProcs procs = context.release()->procs();
  *propertyProc = procs.propertyProc;
  *dataProc = procs.dataProc;
  *refcon = procs.refcon;
  return Status::Ok;
}

// The refcon must be one that NewSourceProcs gave out, since it is cast back and deleted on
// return. The media kind is read while the context still exists and tells which helper to close. A
// null refcon does nothing and is still Ok.
Status DisposeSourceProcs(MovieExporterGlobals& globals, ExportPropertyProc, ExportDataProc, RefCon refcon) {
  const OwnedSourceContext context(static_cast<MovieSourceContext*>(refcon));
  if (context) (context->mediaKind() == kSoundMedia ? globals.soundHelper : globals.videoHelper).reset();
  return Status::Ok;
}

Status AddMovieSourceOfKind(MovieExporterGlobals& globals, MovieSources& sources, FourCC mediaKind,
                            FourCC characteristic) {
  // With a track given, only that track is asked. Otherwise any track of the movie with the
  // characteristic will do. Where there is none, no source is added, and that is not an error.
  const MovieRange& range = sources.range();
  const bool present = range.track ? HasCharacteristic(range.track, characteristic)
                                   : FindTrackWith(range.movie, characteristic) != nullptr;
  if (!present) return Status::Ok;
  // NewSourceProcs turns this flag into kSourceForOwnExport, so it is raised before the source is
  // added.
  if (mediaKind == kVideoMedia) globals.flags[ExporterFlag::OwnExport] = 1;
  return sources.add(mediaKind);
}

// The exporter's own values are answered first, and only the listed compression codes need a
// component. Most of the direct answers write the value and still return BadParameter, so a caller
// has to look at the place as well as the status.
Status VideoSettingsQuery(MovieExporterGlobals& globals, FourCC code, void* value) {
  const MovieExportSettings& settings = globals.settings;
  switch (code) {
    case "trnc"_4cc:
      return WriteAndRefuse(value, settings.transcodeOption);
    case kUsesSettingsProperty:
      return WriteAndRefuse<uint8_t>(value, 1);
    case kWidthProperty:
      return WriteAndRefuse(value, settings.outputWidth);
    case kHeightProperty:
      return WriteAndRefuse(value, settings.outputHeight);
    case kDeinterlaceSetting:
      return WriteAndRefuse(value, globals.flag(ExporterFlag::Deinterlace));
    case "iflt"_4cc:
      return CopyEffect(settings.effect1, value);
    default:
      break;
  }
  if (std::ranges::count(kVideoCompressionSettings, code) == 0) return Status::BadParameter;
  const Result<OwnedComponent> instance = OpenVideoOrImageSettings(globals.compressionPreferences);
  // Only lack of memory is reported as such. Any other failure to open gives the same answer as an
  // unknown code.
  if (!instance) return instance.status() == Status::OutOfMemory ? Status::OutOfMemory : Status::BadParameter;
  KV_TRY(LoadVideoSettings(*instance, settings.videoSettings));
  return StdCompressionGetInfo(*instance, code, value);
}

Status AudioSettingsQuery(MovieExporterGlobals& globals, FourCC code, void* value) {
  const uint8_t highResolution = globals.flag(ExporterFlag::HighResolutionAudio);
  // These three are answered with success, unlike the refusals on the video side. Two of them are
  // plainly 1, and the third tells whether high resolution audio is in use.
  if (code == kVariableBitRateSetting || code == kUsesSettingsProperty || code == kHighResolutionProperty) {
    WriteProperty<uint8_t>(value, code == kHighResolutionProperty ? highResolution : 1);
    return Status::Ok;
  }
  if (!highResolution && std::ranges::count(kSoundCompressionSettings, code) == 0)
    return Status::BadParameter;

  // This owner stays empty when a helper is already open. Otherwise it closes the instance on
  // return, whatever the outcome, while the helper in the globals stays open for the next
  // question.
  OwnedComponent temporary;
  if (!globals.soundHelper) {
    KV_TRY_ASSIGN(temporary, OpenSettingsHelper(highResolution ? kStdAudioSubtype : kStdSoundSubtype, 0,
                                                globals.settings.soundSettings));
  }
  const ComponentInstance instance = temporary ? temporary : globals.soundHelper;
  return highResolution ? QueryAudioSettings(instance, code, value)
                        : StdCompressionGetInfo(instance, code, value);
}

}  // namespace kv
