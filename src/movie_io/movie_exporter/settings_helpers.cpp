/*
 * Opens the standard compression components for sound, audio, image and video, and moves settings
 * states in and out of them. A state goes in when an instance is opened, the movie's own format or
 * size may then be laid over it, and SettingsStateOf reads the result back for keeping. The audio
 * kind exchanges its state as a component property, the other three as a setting. No state is
 * shared between the functions, and each opened instance belongs to the caller.
 */
#include "movie_io/movie_exporter/settings_helpers.h"

#include "base/numeric.h"
#include "host/audio_extraction.h"
#include "host/properties.h"
#include "host/std_image_compression.h"

namespace kv {
namespace {

// Turns every failure but OutOfMemory into success. A refused state, say from another component,
// thus comes out as Ok, and the instance is used with what it has.
Status FailsForLackOfMemory(Status status) {
  return status == Status::OutOfMemory ? status : Status::Ok;
}

}  // namespace

Result<OwnedComponent> OpenSettingsHelper(FourCC subtype, uint32_t preferences, Handle state) {
  KV_TRY_ASSIGN(OwnedComponent instance, OpenDefault(kStdCompressionType, subtype));
  switch (subtype) {
    case kStdSoundSubtype:
      // These two are optional extras. An instance that does not know them is still good, so their
      // failure is ignored.
      Ignore(SetSetting(instance, kVariableBitRateSetting, 1));
      Ignore(SetSetting(instance, kRateChangeSetting, 1));
      if (state) KV_TRY(FailsForLackOfMemory(SetSetting(instance, kSettingsState, state)));
      return instance;
    case kStdAudioSubtype:
      if (state) KV_TRY(FailsForLackOfMemory(SetProperty(instance, kStdAudioClass, kSettingsState, state)));
      return instance;
    case kStdImageSubtype:
    case kStdVideoSubtype:
      // The preferences are in place before the state or the defaults are loaded.
      Ignore(SetSetting(instance, kPreferencesSetting, preferences));
      KV_TRY(LoadVideoSettings(instance, state));
      return instance;
    default:
      return Status::BadParameter;
  }
}

Result<OwnedComponent> OpenVideoOrImageSettings(uint32_t preferences) {
  Result<OwnedComponent> instance = OpenDefault(kStdCompressionType, kStdVideoSubtype);
  // Any failure to open the video kind, not only its absence, leads to the image kind. If that
  // fails too, its status is the one returned.
  if (!instance) instance = OpenDefault(kStdCompressionType, kStdImageSubtype);
  if (instance) Ignore(SetSetting(*instance, kPreferencesSetting, preferences));
  return instance;
}

Status LoadVideoSettings(ComponentInstance instance, Handle state) {
  return FailsForLackOfMemory(state ? SetImageSettingsState(instance, state)
                                    : StdCompressionDefaultPictureSettings(instance, nullptr, true));
}

// The property call yields a bare handle, and wrapping it at once gives the caller an owner that
// frees it.
Result<OwnedHandle> SettingsStateOf(ComponentInstance instance) {
  if (DescribeComponent(instance).subtype != kStdAudioSubtype) return GetSetting(instance, kSettingsState);
  KV_TRY_ASSIGN(Handle state, GetProperty<Handle>(instance, kStdAudioClass, kSettingsState));
  return OwnedHandle(state);
}

Status PrimeAudioSettingsFromMovie(Movie movie, Track track, ComponentInstance audioSettings) {
  if (!audioSettings) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedAudioExtraction session, BeginAudioExtraction(movie, track));
  KV_TRY_ASSIGN(auto format, PropertyOf<AudioStreamFormat>(session, kExtractionFormat));

  // The extraction mixes in floats, but the settings should start from what the tracks really hold.
  const Result<uint32_t> bits = PropertyOf<uint32_t>(session, kExtractionSampleSize);
  // Both the channel count and the sample size must be known, or the format stays as the
  // extraction gave it. The byte count is rounded up to whole bytes: 16 bits give 2, and 20 bits
  // give 3.
  if (format.channelsPerFrame != 0 && bits) {
    format.formatFlags = (format.formatFlags & ~kPcmIsFloat) | kPcmIsSignedInteger;
    format.bitsPerChannel = *bits;
    format.bytesPerPacket = format.bytesPerFrame = DivideRoundingUp(*bits, 8);
  }
  KV_TRY(SetProperty(audioSettings, kStdAudioClass, "isbd"_4cc, format));
  KV_TRY_ASSIGN(const std::vector<uint8_t> layout, LayoutOf(session));
  return ComponentSetProperty(audioSettings, kStdAudioClass, "icly"_4cc, static_cast<uint32_t>(layout.size()),
                              layout.data());
}

Status SetVideoSettingsFromMovieAperture(Movie movie, ComponentInstance videoSettings, Track track) {
  constexpr FourCC kScalingModeProperty = "dscm"_4cc;
  if (!movie || !videoSettings) return Status::Ok;
  // A movie whose aperture mode cannot be read is treated as mode 0 and falls to the default case.
  const Result<FourCC> mode = PropertyOf<FourCC>(movie, kApertureModeProperty);
  switch (mode ? *mode : 0) {
    case "clas"_4cc:
    case "enco"_4cc:
      KV_TRY(SetProperty(videoSettings, kVideoSettingsProperties, kScalingModeProperty, "sp2p"_4cc));
      break;
    case "clea"_4cc:
    case "prod"_4cc:
      KV_TRY(SetProperty(videoSettings, kVideoSettingsProperties, kScalingModeProperty, "sc2c"_4cc));
      break;
    default:  // no aperture mode: the settings keep their scaling
      break;
  }

  // With a track, its own size counts, cut down to whole pixels: 320.5 becomes 320. Without one it
  // is the movie's box.
  const Rect box =
      track ? Rect::OfSize(FixedFloor(SizeOf(track).width), FixedFloor(SizeOf(track).height)) : BoxOf(movie);
  KV_TRY(SetProperty<int32_t>(videoSettings, kVideoSettingsProperties, "swdt"_4cc, box.width()));
  return SetProperty<int32_t>(videoSettings, kVideoSettingsProperties, "shgt"_4cc, box.height());
}

}  // namespace kv
