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

Status SetSoundFileTypeRestrictions(ComponentInstance settings, SoundFileType type) {
  const auto linear = [=](LinearRestriction flags) {
    return SetProperty(settings, kStdAudioClass, kAudioLinearRestriction, flags);
  };
  if (type == SoundFileType::Resource) return Status::Ok;
  if (type == SoundFileType::Aiff) {
    KV_TRY(SetProperty(settings, kStdAudioClass, kAudioExcludesVariable, uint8_t{1}));
    return linear({6, 6});
  }
  Codes formats{kLinearPcmFormat};
  if (type != SoundFileType::Wave) formats.insert(formats.end(), {"ulaw"_4cc, "alaw"_4cc});
  if (type == SoundFileType::SystemSound) {
    formats.insert(formats.end(), {"VOX3"_4cc, "VOX6"_4cc, "ima4"_4cc});
    KV_TRY(Restrict(settings, kAudioSizeRestriction, {8, 16}));
    KV_TRY(SetProperty(settings, kStdAudioClass, kAudioRateRestriction, ValueRange{0, 65535}));
  }
  KV_TRY(Restrict(settings, kAudioFormatRestriction, formats));
  Ignore(type == SoundFileType::Au ? linear({6, 6}) : linear({7, type == SoundFileType::Wave ? 0u : 2u}));
  // A WAVE file holds as many channels as an AIFF file, whose layouts come from the movie.
  if (type == SoundFileType::Wave) return Status::Ok;
  return Restrict(settings, kAudioLayoutRestriction, {kMonoLayoutTag, kStereoLayoutTag});
}

bool OffersMovieLayouts(SoundFileType type) {
  return type == SoundFileType::Aiff || type == SoundFileType::Wave;
}

// Once a movie has told its channels, they stay offered until another does.
bool HasLayoutRestriction(ComponentInstance settings) {
  const Result<ComponentPropertyInfo> info =
      GetPropertyInfo(settings, kStdAudioClass, kAudioLayoutRestriction);
  return info && (info->flags & kPropertyReadable);
}

// A reopened instance is told the restrictions again, and then the movie, which it has not heard of.
Status PrepareAudioSettings(SoundExporterGlobals& globals, Movie movie, Track track, bool force = false) {
  if (!globals.audioSettings) {
    KV_TRY_ASSIGN(OwnedComponent settings, OpenDefault(kStdCompressionType, kStdAudioSubtype));
    KV_TRY(SetSoundFileTypeRestrictions(settings, globals.subtype));
    globals.audioSettings = std::move(settings);
    globals.lastMovie = {};
  }
  // The mix of a movie is told once, or again after settings may have replaced it.
  const MovieAndTrack given{movie, track};
  const bool tells = movie && (force || given != globals.lastMovie);
  // Before any movie, the file's own layouts are offered.
  const auto offersFileLayouts = [&] {
    return !movie && !globals.lastMovie.movie && !HasLayoutRestriction(globals.audioSettings);
  };
  if (OffersMovieLayouts(globals.subtype) && (tells || offersFileLayouts()))
    KV_TRY(OfferChannelLayouts(globals.audioSettings, tells ? movie : nullptr, track));
  if (!tells) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle mix, MakeMovieMixDescription(movie, track, true));
  KV_TRY(SetProperty(globals.audioSettings, kStdAudioClass, kAudioInputDescription, mix.get()));
  globals.lastMovie = given;
  return Status::Ok;
}

Result<OwnedHandle> AudioOutputOf(ComponentInstance settings) {
  KV_TRY_ASSIGN(const Handle description,
                GetProperty<Handle>(settings, kStdAudioClass, kAudioOutputDescription));
  return OwnedHandle(description);
}

Codes LegacyFormatsOf(SoundFileType type) {
  if (type == SoundFileType::Wave) return {"raw "_4cc};
  if (type == SoundFileType::Au) return {"raw "_4cc, "ulaw"_4cc, "fl32"_4cc, "fl64"_4cc, "alaw"_4cc};
  if (type != SoundFileType::SystemSound) return {};
  return {"raw "_4cc, "ulaw"_4cc, "alaw"_4cc, "VOX3"_4cc, "VOX6"_4cc, "ima4"_4cc, "twos"_4cc};
}

// In the main build the instance lasts, so that it keeps every value that settings bring, not only those of
// a description.
Result<ComponentInstance> OpenLegacySettings(SoundExporterGlobals& globals, Movie movie, Track track) {
  if (!globals.soundSettings) {
    KV_TRY_ASSIGN(OwnedComponent opened, OpenDefault(kStdCompressionType, kStdSoundSubtype));
    if (globals.converterBuild) KV_TRY(SetSetting(opened, kPreferencesSetting, 0));
    if (const Codes formats = LegacyFormatsOf(globals.subtype); !formats.empty()) {
      KV_TRY_ASSIGN(const OwnedHandle list, NewHandleFrom(MemoryOf(formats)));
      KV_TRY(SetSetting(opened, kCodecTypeListSetting, list));
    }
    globals.soundSettings = std::move(opened);
  }
  const ComponentInstance settings = globals.soundSettings.get();
  if (!movie && !globals.exportDescription) return settings;
  KV_TRY_ASSIGN(const OwnedHandle description, PrepareSoundSettings(globals, movie, track));
  KV_TRY_ASSIGN(const LegacySoundFormat format, LegacySoundFormat::Of(description));
  KV_TRY(SetSetting(settings, kSampleRateSetting, format.sound.sampleRate));
  KV_TRY(SetSetting(settings, kSampleSizeSetting, format.sound.sampleSize));
  // The settings hold two channels at most, though a file may hold more without them.
  KV_TRY(SetSetting(settings, kChannelCountSetting, std::min<uint16_t>(format.sound.channels, 2)));
  KV_TRY(SetSetting(settings, kSoundFormatSetting, format.sound.format));
  KV_TRY(SetSetting(settings, kCodecSettingsSetting, format.wave));
  return settings;
}

Status AdoptLegacySettings(SoundExporterGlobals& globals, ComponentInstance settings) {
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

template <class Change>
Status ChangeSettings(SoundExporterGlobals& globals, Movie movie, Track track, Change change) {
  if (!globals.useHighResolutionAudio) {
    const auto adopt = [&]() -> Status {
      KV_TRY_ASSIGN(const ComponentInstance settings, OpenLegacySettings(globals, movie, track));
      KV_TRY(change(settings));
      return AdoptLegacySettings(globals, settings);
    };
    return EndSettingsRequest(globals, adopt());
  }
  const auto adopt = [&]() -> Status {
    KV_TRY(PrepareAudioSettings(globals, movie, track));
    KV_TRY(change(globals.audioSettings.get()));
    KV_TRY_ASSIGN(OwnedHandle chosen, AudioOutputOf(globals.audioSettings));
    // The settings say what the file holds, such as 16 bits where 24 were asked of an AU file.
    KV_TRY_ASSIGN(OwnedHandle fitted,
                  FitSoundDescriptionToFileType(globals.subtype, chosen, SoundForm::Version2));
    KV_TRY_ASSIGN(const AudioStreamFormat asked, StreamFormatOf(chosen));
    KV_TRY_ASSIGN(const AudioStreamFormat held, StreamFormatOf(fitted));
    if (held.bitsPerChannel != asked.bitsPerChannel) {
      KV_TRY(SetProperty(globals.audioSettings, kStdAudioClass, kAudioOutputDescription, fitted.get()));
      chosen = std::move(fitted);
    }
    globals.exportDescription = std::move(chosen);
    globals.outputDescription = globals.exportDescription.get();
    globals.segments.forget();
    return Status::Ok;
  };
  return EndSettingsRequest(globals, adopt());
}

// An AIFF file holds little-endian and 8-bit offset samples as AIFF-C compression types, so a client that
// names one of those codes gets it, as the file's refusals of other codes say, rather than big-endian
// samples.
bool KeepsAsAsked(const SoundExporterGlobals& globals, Handle description) {
  const auto* asked = CheckedRecordOf<SoundFormatDescription>(description);
  if (globals.subtype != SoundFileType::Aiff || globals.useHighResolutionAudio || !asked ||
      asked->version > 1)
    return false;
  return asked->format == "sowt"_4cc || (asked->format == "raw "_4cc && asked->sampleSize == 8);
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
  OwnedHandle chosen;
  if (globals.useHighResolutionAudio) {
    KV_TRY(PrepareAudioSettings(globals, movie, track));
    KV_TRY_ASSIGN(chosen, AudioOutputOf(globals.audioSettings));
    return FitSoundDescriptionToFileType(globals.subtype, chosen, SoundForm::Version2);
  }
  if (globals.exportDescription) {
    // An AIFF-C code that was asked for is kept as it is, in the channels that it was asked in.
    if (globals.channelsLeftToMovie && movie && !KeepsAsAsked(globals, globals.exportDescription))
      return WithChannelsOfMovie(globals, movie, track);
    return DuplicateHandle(globals.exportDescription);
  }
  KV_TRY_ASSIGN(chosen, globals.converterBuild ? DescribeMovieSoundLegacy(globals.subtype, movie, track)
                                               : MakeMovieMixDescription(movie, track, false));
  if (globals.subtype != SoundFileType::Au)
    return FitSoundDescriptionToFileType(globals.subtype, chosen, SoundForm::Version1);
  KV_TRY_ASSIGN(const AudioStreamFormat mix, StreamFormatOf(chosen));
  return NewSoundDescriptionFromFormat(MuLawFormat(mix), SoundForm::Version1);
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
                KeepsAsAsked(globals, description)
                    ? DuplicateHandle(description)
                    : FitSoundDescriptionToFileType(globals.subtype, description, SoundForm::Version1));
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

Status SoundExporterSetSampleDescription(SoundExporterGlobals& globals, Handle description,
                                         FourCC mediaType) {
  if (mediaType != kSoundMedia) return Status::UnsupportedDescription;
  if (globals.converterBuild) return SetLegacySampleDescription(globals, description);
  if (BytesOf(description).empty()) return Status::Ok;
  Result<OwnedHandle> older = ConvertSoundDescription(description, SoundForm::Version1);
  Result<OwnedHandle> newer = ConvertSoundDescription(description, SoundForm::Version2);
  if (!older && !newer) return newer.status();
  const bool highResolution = globals.useHighResolutionAudio;
  // An older form tells two channels at most: sound of more is worked in the newer one.
  const bool takesNewer = newer && (highResolution || !older);
  KV_TRY_ASSIGN(OwnedHandle working, DuplicateHandle(takesNewer ? newer->get() : older->get()));
  if (!highResolution && !KeepsAsAsked(globals, description)) {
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
  if (!highResolution || description == globals.outputDescription) return Status::Ok;
  KV_TRY(PrepareAudioSettings(globals, nullptr, nullptr));
  return SetProperty(globals.audioSettings, kStdAudioClass, kAudioOutputDescription,
                     globals.exportDescription.get());
}

Status SoundSettingsToAtoms(SoundExporterGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  const auto take = [&]() -> Status {
    if (globals.useHighResolutionAudio) {
      KV_TRY(PrepareAudioSettings(globals, globals.sourceMovie, globals.sourceTrack));
      return StdCompressionGetSettingsAsAtomContainer(globals.audioSettings, container);
    }
    KV_TRY_ASSIGN(const ComponentInstance settings, OpenLegacySettings(globals, nullptr, nullptr));
    return StdCompressionGetSettingsAsAtomContainer(settings, container);
  };
  return EndSettingsRequest(globals, take());
}

Status SoundSettingsFromAtoms(SoundExporterGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  // The container may bring another source, so the movie's mix is told again after it.
  return ChangeSettings(globals, nullptr, nullptr, [&](ComponentInstance settings) {
    KV_TRY(StdCompressionSetSettingsFromAtomContainer(settings, container));
    if (!globals.useHighResolutionAudio || !globals.sourceMovie) return Status::Ok;
    return PrepareAudioSettings(globals, globals.sourceMovie, globals.sourceTrack, true);
  });
}

Status RunSoundDialog(SoundExporterGlobals& globals, Movie movie, Track track, TimeValue, TimeValue,
                      bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  const Status status = ChangeSettings(globals, movie, track, StdCompressionRequestSettings);
  *cancelled = IsCancel(status);
  return *cancelled ? Status::Ok : status;
}

}  // namespace kv
