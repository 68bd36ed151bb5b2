#include <algorithm>

#include "host/audio_converter.h"
#include "movie_io/common/export_dialog.h"
#include "movie_io/sound_exporter/sound_exporter.h"

namespace kv {
namespace {

using Codes = std::vector<uint32_t>;

Status Restrict(ComponentInstance settings, FourCC id, const Codes& values) {
  return ComponentSetProperty(settings, kStdAudioClass, id, static_cast<uint32_t>(MemoryOf(values).size()),
                              values.data());
}

// What the file type lets the audio settings offer. A failing list ends it; the answers of the linear limits
// and of the variable-rate refusal do not.
Status SetAudioRestrictions(ComponentInstance settings, SoundFileType type) {
  const auto linear = [=](LinearRestriction flags) {
    Ignore(SetProperty(settings, kStdAudioClass, kAudioLinearRestriction, flags));
  };
  switch (type) {
    case SoundFileType::Aiff:
      Ignore(SetProperty(settings, kStdAudioClass, kAudioExcludesVariable, uint8_t{1}));
      linear({6, 6});
      return Status::Ok;
    case SoundFileType::Wave:
      // A WAVE file holds as many channels as an AIFF file, whose layouts come from the movie.
      KV_TRY(Restrict(settings, kAudioFormatRestriction, {kLinearPcmFormat}));
      linear({7, 0});
      return Status::Ok;
    case SoundFileType::Au:
      KV_TRY(Restrict(settings, kAudioFormatRestriction, {kLinearPcmFormat, "ulaw"_4cc, "alaw"_4cc}));
      linear({6, 6});
      break;
    case SoundFileType::SystemSound:
      KV_TRY(Restrict(settings, kAudioFormatRestriction,
                      {kLinearPcmFormat, "ulaw"_4cc, "alaw"_4cc, "VOX3"_4cc, "VOX6"_4cc, "ima4"_4cc}));
      linear({7, 2});
      KV_TRY(Restrict(settings, kAudioSizeRestriction, {8, 16}));
      KV_TRY(SetProperty(settings, kStdAudioClass, kAudioRateRestriction, ValueRange{0, 65535}));
      break;
    case SoundFileType::Resource:
      return Status::Ok;
  }
  return Restrict(settings, kAudioLayoutRestriction, {kMonoLayoutTag, kStereoLayoutTag});
}

Codes LegacyFormatsOf(SoundFileType type) {
  if (type == SoundFileType::Wave) return {"raw "_4cc};
  if (type == SoundFileType::Au) return {"raw "_4cc, "ulaw"_4cc, "fl32"_4cc, "fl64"_4cc, "alaw"_4cc};
  if (type != SoundFileType::SystemSound) return {};
  return {"raw "_4cc, "ulaw"_4cc, "alaw"_4cc, "VOX3"_4cc, "VOX6"_4cc, "ima4"_4cc, "twos"_4cc};
}

Status SetLegacyRestrictions(ComponentInstance settings, SoundFileType type) {
  const Codes formats = LegacyFormatsOf(type);
  if (formats.empty()) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle list, NewHandleFrom(MemoryOf(formats)));
  return SetSetting(settings, kCodecTypeListSetting, list);
}

// The legacy settings take a description's rate, sample size, channels, format and codec settings. They hold
// two channels at most, though a file may hold more without them.
Status GiveLegacyDescription(ComponentInstance settings, Handle description,
                             uint16_t mostChannels = UINT16_MAX) {
  KV_TRY_ASSIGN(const LegacySoundFormat format, LegacySoundFormat::Of(description));
  KV_TRY(SetSetting(settings, kSampleRateSetting, format.sound.sampleRate));
  KV_TRY(SetSetting(settings, kSampleSizeSetting, format.sound.sampleSize));
  KV_TRY(SetSetting(settings, kChannelCountSetting, std::min(format.sound.channels, mostChannels)));
  KV_TRY(SetSetting(settings, kSoundFormatSetting, format.sound.format));
  return SetSetting(settings, kCodecSettingsSetting, format.wave);
}

// A WAVE file, past the two channels that its settings are asked for, holds every channel of a movie too.
bool OffersMovieLayouts(SoundFileType type) {
  return type == SoundFileType::Aiff || type == SoundFileType::Wave;
}

// Once a movie has told its channels, they stay offered until another does.
bool HasLayoutRestriction(ComponentInstance settings) {
  const Result<ComponentPropertyInfo> info =
      GetPropertyInfo(settings, kStdAudioClass, kAudioLayoutRestriction);
  return info && (info->flags & kPropertyReadable);
}

// The layouts of the file before any movie, or those of a movie's mix when it is told anew, with its input
// description.
Status TellAudioSettings(SoundExporterGlobals& globals, Movie movie, Track track, bool force) {
  const ComponentInstance settings = globals.audioSettings.get();
  const MovieAndTrack given{movie, track};
  std::optional<Codes> layouts;
  if (movie && (force || given != globals.lastMovie)) {
    if (OffersMovieLayouts(globals.subtype)) {
      KV_TRY_ASSIGN(layouts, ChannelLayoutOffer(movie, track));
    }
    KV_TRY_ASSIGN(const OwnedHandle mix, MakeMovieMixDescription(movie, track, true));
    if (!BytesOf(mix).empty())
      KV_TRY(SetProperty(settings, kStdAudioClass, kAudioInputDescription, mix.get()));
    globals.lastMovie = given;
  } else if (!globals.lastMovie.movie && OffersMovieLayouts(globals.subtype) &&
             !HasLayoutRestriction(settings)) {
    KV_TRY_ASSIGN(layouts, ChannelLayoutOffer(nullptr, nullptr));
  }
  if (layouts) KV_TRY(Restrict(settings, kAudioLayoutRestriction, *layouts));
  return Status::Ok;
}

// Opens the settings instance of the active path when it is not open, and tells it what the file type holds,
// once for each instance, after the movie and the descriptions that the request brings. A reopened instance
// is told again: it would offer every format otherwise.
Status SetSoundFileTypeRestrictions(SoundExporterGlobals& globals, Movie movie, Track track,
                                    Handle description, bool force) {
  const bool highResolution = globals.useHighResolutionAudio;
  OwnedComponent& settings = highResolution ? globals.audioSettings : globals.soundSettings;
  if (!settings) {
    KV_TRY_ASSIGN(OwnedComponent opened,
                  OpenDefault(kStdCompressionType, highResolution ? kStdAudioSubtype : kStdSoundSubtype));
    if (globals.converterBuild) KV_TRY(SetSetting(opened, kPreferencesSetting, 0));
    settings = std::move(opened);
    globals.restrictionsGiven = false;
    if (highResolution) globals.lastMovie = {};
  }
  if (!highResolution) {
    if (description) KV_TRY(GiveLegacyDescription(settings, description));
  } else {
    KV_TRY(TellAudioSettings(globals, movie, track, force));
    if (description) KV_TRY(SetProperty(settings, kStdAudioClass, kAudioOutputDescription, description));
  }
  if (globals.restrictionsGiven) return Status::Ok;
  KV_TRY(highResolution ? SetAudioRestrictions(settings, globals.subtype)
                        : SetLegacyRestrictions(settings, globals.subtype));
  globals.restrictionsGiven = true;
  return Status::Ok;
}

Result<OwnedHandle> AudioOutputOf(ComponentInstance settings) {
  KV_TRY_ASSIGN(const Handle description,
                GetProperty<Handle>(settings, kStdAudioClass, kAudioOutputDescription));
  return OwnedHandle(description);
}

// Takes the output description of the audio settings as the one last read from them.
Result<OwnedHandle> ReadOutputDescription(SoundExporterGlobals& globals) {
  KV_TRY_ASSIGN(const OwnedHandle output, AudioOutputOf(globals.audioSettings));
  KV_TRY_ASSIGN(OwnedHandle newer, ConvertSoundDescription(output, SoundForm::Version2));
  KV_TRY_ASSIGN(globals.outputDescription, DuplicateHandle(newer));
  return newer;
}

// Whether a description is the output description last read from the audio settings.
bool IsOutputDescription(const SoundExporterGlobals& globals, Handle description) {
  if (!description || !globals.outputDescription) return false;
  return std::ranges::equal(BytesOf(description), BytesOf(globals.outputDescription));
}

bool IsCancel(Status status) {
  return status == Status::UserCancelled || status == Status::DialogCancelled;
}

// A settings instance that failed starts anew with the next request, so that nothing half set lasts. The
// sound-converter build opens one for each request.
Status EndSettingsRequest(SoundExporterGlobals& globals, Status status) {
  OwnedComponent& settings = globals.useHighResolutionAudio ? globals.audioSettings : globals.soundSettings;
  if (globals.converterBuild || (status != Status::Ok && !IsCancel(status))) settings.reset();
  return status;
}

// The legacy settings' sound, as a description for the component's own selector 133. The two channels that
// they hold stand for as many as a movie has.
Status AdoptLegacySettings(SoundExporterGlobals& globals) {
  const ComponentInstance settings = globals.soundSettings.get();
  LegacySoundFormat format;
  KV_TRY_ASSIGN(format.sound.sampleRate, GetSetting(settings, kSampleRateSetting));
  KV_TRY_ASSIGN(format.sound.sampleSize, GetSetting(settings, kSampleSizeSetting));
  KV_TRY_ASSIGN(format.sound.channels, GetSetting(settings, kChannelCountSetting));
  KV_TRY_ASSIGN(format.sound.format, GetSetting(settings, kSoundFormatSetting));
  KV_TRY_ASSIGN(format.wave, GetSetting(settings, kCodecSettingsSetting));
  KV_TRY_ASSIGN(const OwnedHandle description, format.describe());
  KV_TRY(MovieExporterSetSampleDescription(globals.self, description, kSoundMedia));
  globals.channelsLeftToMovie = format.sound.channels == 2 && !globals.converterBuild;
  return Status::Ok;
}

// The audio settings' output, fitted to the file where they hold what it cannot, such as 24 bits asked of an
// AU file, for the component's own selector 133.
Status AdoptAudioSettings(SoundExporterGlobals& globals) {
  KV_TRY_ASSIGN(const OwnedHandle chosen, AudioOutputOf(globals.audioSettings));
  KV_TRY_ASSIGN(const OwnedHandle fitted,
                FitSoundDescriptionToFileType(globals.subtype, chosen, SoundForm::Version2));
  KV_TRY_ASSIGN(const AudioStreamFormat asked, StreamFormatOf(chosen));
  KV_TRY_ASSIGN(const AudioStreamFormat held, StreamFormatOf(fitted));
  if (held.bitsPerChannel != asked.bitsPerChannel)
    KV_TRY(SetProperty(globals.audioSettings, kStdAudioClass, kAudioOutputDescription, fitted.get()));
  KV_TRY(ReadOutputDescription(globals).status());
  globals.segments.forget();
  return MovieExporterSetSampleDescription(globals.self, globals.outputDescription, kSoundMedia);
}

// Linear sound as the legacy settings describe it, with the channels and the layout of a movie that has more
// than they can tell.
Result<OwnedHandle> WithChannelsOfMovie(const SoundExporterGlobals& globals, Movie movie, Track track) {
  KV_TRY_ASSIGN(const OwnedHandle mix, MakeMovieMixDescription(movie, track, false));
  KV_TRY_ASSIGN(const AudioStreamFormat mixed, StreamFormatOf(mix));
  KV_TRY_ASSIGN(AudioStreamFormat format, StreamFormatOf(globals.exportDescription));
  const uint32_t channels = format.channelsPerFrame;
  if (format.format != kLinearPcmFormat || channels == 0 || mixed.channelsPerFrame <= channels)
    return DuplicateHandle(globals.exportDescription);
  format.bytesPerFrame = format.bytesPerFrame / channels * mixed.channelsPerFrame;
  format.bytesPerPacket = format.bytesPerPacket / channels * mixed.channelsPerFrame;
  format.channelsPerFrame = mixed.channelsPerFrame;
  KV_TRY_ASSIGN(const Bytes layout, SoundDescriptionProperty(mix, kChannelLayoutProperty));
  KV_TRY_ASSIGN(const OwnedHandle wide, NewSoundDescriptionFromFormat(format, SoundForm::Version2, layout));
  return FitSoundDescriptionToFileType(globals.subtype, wide, SoundForm::Version1);
}

}  // namespace

Result<OwnedHandle> PrepareSoundSettings(SoundExporterGlobals& globals, Movie movie, Track track) {
  KV_TRY(SetSoundFileTypeRestrictions(globals, movie, track, nullptr, false));
  if (globals.useHighResolutionAudio) {
    if (Result<OwnedHandle> output = ReadOutputDescription(globals)) return output;
  }
  if (globals.exportDescription) {
    if (globals.channelsLeftToMovie && movie) return WithChannelsOfMovie(globals, movie, track);
    return DuplicateHandle(globals.exportDescription);
  }
  const SoundForm form = globals.useHighResolutionAudio ? SoundForm::Version2 : SoundForm::Version1;
  KV_TRY_ASSIGN(const OwnedHandle chosen,
                globals.converterBuild
                    ? DescribeMovieSoundLegacy(globals.subtype, movie, track)
                    : MakeMovieMixDescription(movie, track, globals.useHighResolutionAudio));
  if (globals.subtype != SoundFileType::Au)
    return FitSoundDescriptionToFileType(globals.subtype, chosen, form);
  KV_TRY_ASSIGN(const AudioStreamFormat mix, StreamFormatOf(chosen));
  return NewSoundDescriptionFromFormat(MuLawFormat(mix), form);
}

namespace {

// The sound-converter build keeps what the client sets, fitted to the file, if its decompressor is there.
Status SetLegacySampleDescription(SoundExporterGlobals& globals, Handle description) {
  globals.segments.forget();
  globals.channelsLeftToMovie = false;
  if (BytesOf(description).empty()) {
    globals.exportDescription.reset();
    return Status::Ok;
  }
  KV_TRY_ASSIGN(OwnedHandle fitted,
                FitSoundDescriptionToFileType(globals.subtype, description, SoundForm::Version1));
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(fitted));
  if (format.format != kLinearPcmFormat &&
      !HostFindNextComponent({}, {kSoundDecompressorType, format.format}))
    return Status::ComponentNotFound;
  globals.exportDescription = std::move(fitted);
  return Status::Ok;
}

// Whether the host has a converter that decodes the sound to floats of its rate and channels.
bool HostDecodes(const AudioStreamFormat& format) {
  const uint32_t channels = format.channelsPerFrame;
  const AudioStreamFormat floats{format.sampleRate,
                                 kLinearPcmFormat,
                                 kPcmIsFloat | kPcmIsPacked,
                                 4 * channels,
                                 1,
                                 4 * channels,
                                 channels,
                                 32};
  return NewAudioConverter(format, floats).status() == Status::Ok;
}

}  // namespace

// Without 'hrau' the older form is the one worked in, fitted to the file; it tells two channels at most, so a
// description of more is refused there (-50). A client sets 'hrau' first for such sound.
Status SoundExporterSetSampleDescription(SoundExporterGlobals& globals, Handle description,
                                         FourCC mediaType) {
  if (mediaType != kSoundMedia) return Status::UnsupportedDescription;
  if (globals.converterBuild) return SetLegacySampleDescription(globals, description);
  if (BytesOf(description).empty()) return Status::Ok;
  Result<OwnedHandle> older = ConvertSoundDescription(description, SoundForm::Version1);
  Result<OwnedHandle> newer = ConvertSoundDescription(description, SoundForm::Version2);
  if (!older && !newer) return newer.status();
  const bool highResolution = globals.useHighResolutionAudio;
  OwnedHandle working;
  if (highResolution && newer) {
    KV_TRY_ASSIGN(working, DuplicateHandle(*newer));
  } else if (older) {
    KV_TRY_ASSIGN(working, DuplicateHandle(*older));
  }
  // An older form that could not be made is fitted all the same, and the answer is that of its conversion.
  if (!highResolution) {
    KV_TRY_ASSIGN(working, FitSoundDescriptionToFileType(globals.subtype, working, SoundForm::Version1));
  }
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(working));
  if (!HostDecodes(format)) return Status::ComponentNotFound;

  globals.v1Description = older ? std::move(*older) : OwnedHandle();
  globals.v2Description = newer ? std::move(*newer) : OwnedHandle();
  globals.exportDescription = std::move(working);
  globals.sourceStreamFormat = format;
  globals.segments.forget();
  globals.channelsLeftToMovie = false;
  if (!highResolution || IsOutputDescription(globals, description)) return Status::Ok;
  return SetSoundFileTypeRestrictions(globals, nullptr, nullptr, description, false);
}

Status SoundSettingsToAtoms(SoundExporterGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  const auto take = [&]() -> Status {
    KV_TRY(SetSoundFileTypeRestrictions(globals, globals.sourceMovie, globals.sourceTrack, nullptr, false));
    const ComponentInstance settings =
        globals.useHighResolutionAudio ? globals.audioSettings.get() : globals.soundSettings.get();
    if (globals.exportDescription) {
      KV_TRY_ASSIGN(const OwnedHandle description, PrepareSoundSettings(globals, nullptr, nullptr));
      if (!globals.useHighResolutionAudio) {
        KV_TRY(GiveLegacyDescription(settings, description));
      } else if (!IsOutputDescription(globals, description)) {
        KV_TRY(SetProperty(settings, kStdAudioClass, kAudioOutputDescription, description.get()));
      }
    }
    return StdCompressionGetSettingsAsAtomContainer(settings, container);
  };
  const Status status = EndSettingsRequest(globals, take());
  if (status != Status::Ok && *container) {
    HostDisposeAtomContainer(*container);
    *container = nullptr;
  }
  return status;
}

Status SoundSettingsFromAtoms(SoundExporterGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  const auto adopt = [&]() -> Status {
    KV_TRY(SetSoundFileTypeRestrictions(globals, nullptr, nullptr, nullptr, false));
    const bool highResolution = globals.useHighResolutionAudio;
    KV_TRY(StdCompressionSetSettingsFromAtomContainer(
        highResolution ? globals.audioSettings.get() : globals.soundSettings.get(), container));
    if (!highResolution) return AdoptLegacySettings(globals);
    // The container may bring another source, so the movie's mix is told again after it.
    KV_TRY(SetSoundFileTypeRestrictions(globals, globals.sourceMovie, globals.sourceTrack, nullptr, true));
    return AdoptAudioSettings(globals);
  };
  return EndSettingsRequest(globals, adopt());
}

Status RunSoundDialog(SoundExporterGlobals& globals, Movie movie, Track track, TimeValue, TimeValue,
                      bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  const auto run = [&]() -> Status {
    KV_TRY_ASSIGN(const OwnedHandle prepared, PrepareSoundSettings(globals, movie, track));
    if (!globals.useHighResolutionAudio) {
      // The dialog starts from what the export would write.
      KV_TRY(GiveLegacyDescription(globals.soundSettings, prepared, 2));
      KV_TRY(StdCompressionRequestSettings(globals.soundSettings));
      return AdoptLegacySettings(globals);
    }
    KV_TRY(StdCompressionRequestSettings(globals.audioSettings));
    return AdoptAudioSettings(globals);
  };
  const Status status = EndSettingsRequest(globals, run());
  *cancelled = IsCancel(status);
  return *cancelled ? Status::Ok : status;
}

}  // namespace kv
