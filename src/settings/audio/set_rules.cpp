// What setting one thing does to the others.
#include "settings/audio/choice_lists.h"
#include "settings/audio/cookies.h"
#include "settings/audio/std_audio.h"

namespace kv {
namespace {

constexpr uint32_t kRestrictableFlags = kPcmIsFloat | kPcmIsBigEndian | kPcmIsSignedInteger;

bool IsForeignCookie(ByteSpan cookie, AudioStreamFormat format) {
  return IsLegacyCookieFormat(CookieTest::Strict, cookie, format);
}

// What ReadDescription leaves of a sound description. The cookie and the layout are empty where
// they do not suit the format, so users need not check them again.
struct DescribedSound {
  AudioStreamFormat format;
  WaveExtensionContents wave;
  Bytes layout;
};

// Everything is read before any setting is touched, so a description that cannot be read changes
// nothing.
Result<DescribedSound> ReadDescription(Handle description) {
  if (!description) return Status::BadParameter;
  DescribedSound sound;
  KV_TRY_ASSIGN(sound.format, StreamFormatOf(description));
  KV_TRY_ASSIGN(const OwnedHandle list, SoundExtensionOf(description, kWaveExtension));
  sound.wave = ReadWaveExtension(BytesOf(list));
  if (IsLegacyCookieFormat(CookieTest::Strict, sound.wave.cookie, sound.format)) sound.wave.cookie.clear();
  KV_TRY_ASSIGN(sound.layout, SoundDescriptionProperty(description, kChannelLayoutProperty));
  // A layout for another number of channels is dropped instead of failing the read: a stereo
  // format with a six-channel layout simply comes out without one.
  if (ChannelsOfLayout(sound.layout) != sound.format.channelsPerFrame) sound.layout.clear();
  return sound;
}

Status TakeDescribedOutput(AudioSettings& settings, const DescribedSound& sound) {
  // Format, cookie and layout must all be in place before the rebuild, which makes the pipeline
  // from them. Going through SetOutputFormat instead could drop the cookie and layout that belong
  // to the description.
  TakeOutputFormat(settings, sound.format);
  settings.takeOutputCookie(sound.wave.cookie);
  settings.take(settings.output.layout, sound.layout, kAudioOutputLayout);
  KV_TRY(RebuildAudioPipeline(settings));
  // Waits for the rebuild because it addresses the converter in use afterwards. The quality is a
  // wish: a codec that refuses it does not spoil the set.
  if (sound.wave.quality) {
    Ignore(SetConverterProperty(settings.output.converter(), kConverterCodecQuality,
                                MemoryOf(*sound.wave.quality)));
  }
  return Status::Ok;
}

// An output that cannot follow stays as it is, and the input stays too; the set answers why the output could
// not follow. Where only the restrictions keep it from following, the output has followed as far as anyone
// can tell, and the set succeeds.
template <class Follow>
Status FollowInput(AudioSettings& settings, Follow follow) {
  if (settings.output.chosen) return Status::Ok;
  Status followed = Status::Ok;
  // Only the result of follow goes into followed. If ObeyRestrictions is what fails, followed is
  // still Ok, and so nothing is reported.
  const Status status = Attempt(settings, [&] {
    KV_TRY(followed = follow());
    return ObeyRestrictions(settings);
  });
  // Lack of memory is no answer about formats, so it fails the whole set instead of being noted as
  // the output's refusal.
  if (status == Status::OutOfMemory) return status;
  settings.unfollowed = followed;
  return Status::Ok;
}

Result<AudioStreamFormat> OutputLikeInput(const AudioSettings& settings) {
  AudioStreamFormat format = settings.input.format;
  KV_TRY(HostGroup2Routine516(&format));
  return format;
}

// The format with the layout's channels, at a rate that it can have with them.
Result<AudioStreamFormat> WithChannelsOf(const AudioSettings& settings, AudioStreamFormat format,
                                         ByteSpan layout) {
  // The format is completed again only if the channel count changes, as its byte sizes depend on
  // it. Stereo with a six-channel layout gets 6 channels and new sizes; stereo with a stereo
  // layout stays as it is.
  if (const uint32_t channels = ChannelsOfLayout(layout); channels != format.channelsPerFrame) {
    format.channelsPerFrame = channels;
    KV_TRY(HostCompleteStreamFormat(&format));
  }
  // A rate of 0 leaves the choice to the codec, so it must not be replaced by a nearest allowed
  // rate.
  if (format.sampleRate != 0) {
    KV_TRY_ASSIGN(format.sampleRate, ChooseNearestAllowedRate(settings, format));
  }
  return format;
}

// The layout is kept even if the converter refuses it, so the settings and not the converter say
// which layout the output has. The lists are rebuilt afterwards, from the new layout.
Status TakeOutputLayout(AudioSettings& settings, const Bytes& layout) {
  settings.take(settings.output.layout, layout, kAudioOutputLayout);
  Ignore(SetConverterProperty(settings.output.converter(), kConverterInputLayout, layout));
  return BuildAllowedLayoutLists(settings);
}

Status SetOutputFormatAndLayout(AudioSettings& settings, const AudioStreamFormat& format,
                                const Bytes& layout) {
  KV_TRY_ASSIGN(const AudioStreamFormat fitted, WithChannelsOf(settings, format, layout));
  // The format goes first: SetOutputFormat drops a layout whose channel count does not match, and
  // would drop the new one if it were already there while the old format still stood.
  KV_TRY(SetOutputFormat(settings, fitted));
  return TakeOutputLayout(settings, layout);
}

// As a sound description, which brings the output's cookie along where a format alone would drop it.
Status SetOutputAsDescribed(AudioSettings& settings, const AudioStreamFormat& format, const Bytes& layout) {
  // Passing through SetOutputDescription also marks the output as chosen, so it no longer follows
  // the input after this. The handle belongs to this function and is only lent to the call.
  KV_TRY_ASSIGN(const OwnedHandle description,
                DescriptionOf({.format = format, .cookie = settings.output.cookie, .layout = layout}));
  return SetOutputDescription(settings, description.get());
}

// The nearest layout that the output can have, where its own does not fit.
Result<std::optional<Bytes>> RefittedOutputLayout(const AudioSettings& settings) {
  // An empty optional means that the present layout already fits, which lets callers leave the
  // pipeline alone.
  KV_TRY_ASSIGN(Bytes layout, FitChannelLayout(settings, settings.output.format, settings.output.layout));
  if (layout == settings.output.layout) return std::optional<Bytes>();
  return std::optional(std::move(layout));
}

Status ObeyRateRestriction(AudioSettings& settings) {
  if (settings.rateRestriction.empty() || IsRateIn(settings.rates.usable, settings.output.format.sampleRate))
    return Status::Ok;
  // With an automatic rate the output is derived anew, so that it does not become a fixed choice.
  // Otherwise the nearest allowed rate is set: 48000 becomes 44100 if that is the only usable one.
  if (settings.automaticRate) return RederiveOutput(settings);
  AudioStreamFormat format = settings.output.format;
  KV_TRY_ASSIGN(format.sampleRate, ChooseNearestAllowedRate(settings, format));
  return SetOutputFormat(settings, format);
}

}  // namespace

Status SetInputFormat(AudioSettings& settings, const AudioStreamFormat& format) {
  AudioSide& input = settings.input;
  if (format == input.format) return Status::Ok;
  // Worked out before the new format is taken, since it compares with the old one. A cookie
  // survives only a change that leaves channels and rate alone.
  const bool keepsCookie = format.channelsPerFrame == input.format.channelsPerFrame &&
                           format.sampleRate == input.format.sampleRate &&
                           !IsForeignCookie(input.cookie, format);
  settings.take(input.format, format, kAudioInputFormat);
  if (!keepsCookie) settings.take(input.cookie, {}, kAudioInputCookie);
  if (ChannelsOfLayout(input.layout) != format.channelsPerFrame)
    settings.take(input.layout, {}, kAudioInputLayout);
  input.chosen = true;
  // Queued ahead of what RederiveOutput and the following queue, so listeners hear of the output
  // format before those. If it ends up unchanged, it is dropped from the queue later.
  if (!settings.output.chosen) settings.queueChange(kAudioOutputFormat);
  // Builds the pipeline for the new input with the output as it is. That is the state that remains
  // if the output is chosen or cannot follow.
  KV_TRY(RederiveOutput(settings));
  return FollowInput(settings, [&] {
    KV_TRY_ASSIGN(const AudioStreamFormat output, OutputLikeInput(settings));
    return SetOutputFormat(settings, output);
  });
}

Status SetInputDescription(AudioSettings& settings, Handle description) {
  KV_TRY_ASSIGN(DescribedSound sound, ReadDescription(description));
  settings.take(settings.input.format, sound.format, kAudioInputFormat);
  settings.take(settings.input.cookie, sound.wave.cookie, kAudioInputCookie);
  settings.take(settings.input.layout, sound.layout, kAudioInputLayout);
  settings.input.chosen = true;
  if (!settings.output.chosen) settings.queueChange(kAudioOutputFormat);
  KV_TRY(RederiveOutput(settings));
  return FollowInput(settings, [&] {
    // From here on sound describes the output: its format is replaced by one made from the new
    // input, while cookie, quality and layout come along from the input's description.
    KV_TRY_ASSIGN(sound.format, OutputLikeInput(settings));
    return TakeDescribedOutput(settings, sound);
  });
}

Status SetInputLayout(AudioSettings& settings, ByteSpan layout) {
  AudioSide& input = settings.input;
  // An empty layout passes and clears the present one, unlike in SetOutputLayout.
  if (!layout.empty() && ChannelsOfLayout(layout) != input.format.channelsPerFrame)
    return Status::BadAudioConfiguration;
  // Must be known before take overwrites the layout. Setting the same layout again still marks the
  // input as chosen but does not reach the output.
  const bool changes = !std::ranges::equal(layout, input.layout);
  input.chosen = true;
  settings.take(input.layout, CopyOf(layout), kAudioInputLayout);
  KV_TRY(BuildAllowedLayoutLists(settings));
  if (!changes || layout.empty()) return Status::Ok;
  if (input.converter()) Ignore(SetConverterProperty(input.converter(), kConverterOutputLayout, layout));
  // A layout can be passed on only between equal channel counts; a stereo output keeps its own
  // when the input gets a six-channel layout.
  if (input.format.channelsPerFrame != settings.output.format.channelsPerFrame) return Status::Ok;
  return FollowInput(settings, [&] { return SetOutputLayout(settings, layout); });
}

Status SetInputCookie(AudioSettings& settings, ByteSpan cookie) {
  AudioSide& input = settings.input;
  if (!cookie.empty() && IsForeignCookie(cookie, input.format)) return Status::WrongFormat;
  if (std::ranges::equal(cookie, input.cookie)) return Status::Ok;
  // The converter is asked first, so that a cookie it refuses is not kept. Clearing the cookie
  // does not reach the converter.
  if (!cookie.empty() && input.converter())
    KV_TRY(SetConverterProperty(input.converter(), kConverterDecoderCookie, cookie));
  input.cookie = CopyOf(cookie);
  return Status::Ok;
}

void TakeOutputFormat(AudioSettings& settings, const AudioStreamFormat& format) {
  const AudioStreamFormat old = settings.output.format;
  // Remembered before the format is overwritten. SetOutputFormatCode takes sample size and flags
  // from here when the output returns to linear.
  if (settings.isLinear()) settings.lastLinearFormat = old;
  settings.take(settings.output.format, format, kAudioOutputFormat);
  if (format.format != old.format) settings.queueChange(kAudioHasOptions);
}

Status SetOutputFormat(AudioSettings& settings, AudioStreamFormat format) {
  AudioSide& output = settings.output;
  // Compared with what the client wants, not with output.format, which may have been adapted
  // since.
  if (format == settings.wantedOutput()) return Status::Ok;
  settings.queueChange(kAudioOutputFormat);

  // A codec that can change its rate in place keeps its settings; given a rate of 0, it chooses one itself.
  AudioStreamFormat atOldRate = format;
  // With the old rate put in, equality means that nothing but the rate differs, as from 44100 to
  // 48000. Only then is the converter asked; if it refuses, the ordinary way below rebuilds the
  // pipeline.
  atOldRate.sampleRate = output.format.sampleRate;
  if (atOldRate == output.format && SetConverterProperty(output.converter(), kConverterEncoderRate,
                                                         MemoryOf(format.sampleRate)) == Status::Ok) {
    KV_TRY(SyncOutputFormat(settings));
    // Flips only where the flag disagrees with the request: going from 48000 to 0 turns it on,
    // going from 48000 to 44100 leaves it off and queues nothing more.
    if (settings.automaticRate == (format.sampleRate == 0)) return Status::Ok;
    settings.automaticRate = !settings.automaticRate;
    for (FourCC id : {kAudioAutomaticRate, kAudioOutputCookie, kAudioCodecSettings}) settings.queueChange(id);
    return Status::Ok;
  }

  // Has to be computed before TakeOutputFormat, which overwrites the old format through the
  // reference. A request for rate 0 does not contradict the old rate, so the cookie survives it.
  const bool keepsCookie = format.format == output.format.format &&
                           format.channelsPerFrame == output.format.channelsPerFrame &&
                           (format.sampleRate == 0 || format.sampleRate == output.format.sampleRate);
  TakeOutputFormat(settings, format);
  if (!keepsCookie) settings.takeOutputCookie({});
  if (ChannelsOfLayout(output.layout) != format.channelsPerFrame)
    settings.take(output.layout, {}, kAudioOutputLayout);
  return RebuildAudioPipeline(settings);
}

Status SetOutputDescription(AudioSettings& settings, Handle description) {
  KV_TRY_ASSIGN(const DescribedSound sound, ReadDescription(description));
  // Set only after the description was read, and before the output is taken, so that the output
  // stops following the input.
  settings.output.chosen = true;
  return TakeDescribedOutput(settings, sound);
}

Status SetOutputLayout(AudioSettings& settings, ByteSpan bytes) {
  if (bytes.empty()) return Status::BadParameter;
  if (ChannelsOfLayout(bytes) != settings.output.format.channelsPerFrame)
    return Status::BadAudioConfiguration;
  const Bytes layout = CopyOf(bytes);
  // The fitting serves as a test here: a layout that comes back altered is one the output cannot
  // have, and it is refused instead of being quietly replaced.
  KV_TRY_ASSIGN(const Bytes nearest, FitChannelLayout(settings, settings.output.format, layout));
  return nearest == layout ? TakeOutputLayout(settings, layout) : Status::WrongFormat;
}

Status SetOutputCookie(AudioSettings& settings, ByteSpan cookie) {
  AudioSide& output = settings.output;
  if (!cookie.empty() && IsForeignCookie(cookie, output.format)) return Status::WrongFormat;
  if (std::ranges::equal(cookie, output.cookie)) return Status::Ok;
  if (!cookie.empty()) KV_TRY(SetConverterProperty(output.converter(), kConverterEncoderCookie, cookie));
  // A cookie can carry settings that alter the format, so the format is read back from the
  // converter.
  KV_TRY(SyncOutputFormat(settings));
  // The client's cookie stands, even where the converter tells the same settings in other atoms.
  output.cookie = CopyOf(cookie);
  // The queue's order is the order in which listeners are told, so the cookie and the codec
  // settings come after what the sync queued.
  settings.queueLast(kAudioOutputCookie);
  settings.queueLast(kAudioCodecSettings);
  TraceOutputCookie(settings, "Set kKVSCAudioPropertyID_MagicCookie");
  return Status::Ok;
}

Status SetCodecSettings(AudioSettings& settings, FoundationObject array) {
  if (!array) return Status::BadParameter;
  const AudioConverter converter = settings.output.converter();
  // A copy, because SyncOutputCookie may replace the cookie; it is traced only if it really
  // changed.
  const Bytes oldCookie = settings.output.cookie;
  // What is passed is the reference itself, not the contents of the array.
  KV_TRY(SetConverterProperty(converter, kConverterSettings, MemoryOf(array)));
  settings.queueChange(kAudioCodecSettings);
  KV_TRY(SyncOutputCookie(settings));
  if (settings.output.cookie != oldCookie)
    TraceOutputCookie(settings, "Set kKVSCAudioPropertyID_CodecSpecificSettingsArray");
  KV_TRY(SyncOutputFormat(settings));

  // A codec may have its rate and its layout among its parameters.
  if (const Result<double> rate = ConverterProperty<double>(converter, kConverterEncoderRate)) {
    // A rate of 0 in the converter means that the codec picks it. A converter that does not tell
    // its rate leaves the flag and the rate lists alone.
    settings.take(settings.automaticRate, *rate == 0, kAudioAutomaticRate);
    KV_TRY(BuildAllowedRateLists(settings));
  }
  if (const Result<Bytes> layout = ConverterPropertyList(converter, kConverterInputLayout)) {
    settings.take(settings.output.layout, *layout, kAudioOutputLayout);
  }
  return Status::Ok;
}

Status SetRateQuality(AudioSettings& settings, uint32_t quality) {
  if (quality == RateQualityOf(settings)) return Status::Ok;
  KV_TRY(SetConverterProperty(settings.output.converter(), kConverterRateQuality, MemoryOf(quality)));
  // The rate quality allows no listeners of its own, so its change is announced as one of the
  // codec settings.
  settings.queueChange(kAudioCodecSettings);
  return Status::Ok;
}

Status SetLinearRestriction(AudioSettings& settings, LinearRestriction restriction) {
  if (restriction.mask > kRestrictableFlags) return Status::BadParameter;
  if (std::ranges::equal(MemoryOf(restriction), MemoryOf(settings.linearRestriction))) return Status::Ok;
  settings.linearRestriction = restriction;
  // Asked for once the new restriction is in place. The assignment queues nothing;
  // ChangedProperties finds the difference by comparing bytes.
  settings.output.format = settings.wantedOutput();
  KV_TRY(RebuildAudioPipeline(settings));
  settings.queueLast(kAudioLinearRestriction);
  return Status::Ok;
}

Status SetOutputFormatCode(AudioSettings& settings, FourCC code) {
  AudioStreamFormat format = settings.wantedOutput();
  // A compressed format has no sample size to carry over, so that of the last linear output
  // returns: from 24-bit linear to a codec and back gives 24 bits again.
  if (code == kLinearPcmFormat && !settings.isLinear()) {
    format.formatFlags = settings.lastLinearFormat.formatFlags;
    format.bitsPerChannel = settings.lastLinearFormat.bitsPerChannel;
  }
  format.format = code;
  // The layout is fitted to the new codec first, because it decides the channel count, and the
  // format can be completed only with that count.
  KV_TRY_ASSIGN(const Bytes layout, FitChannelLayout(settings, format, settings.output.layout));
  format.channelsPerFrame = ChannelsOfLayout(layout);
  KV_TRY(HostCompleteStreamFormat(&format));
  return SetOutputFormatAndLayout(settings, format, layout);
}

// With an equal channel count only the layout changes. Otherwise the output is set as described,
// which keeps the cookie that SetOutputFormat would drop with a new count.
Status SetOutputChannels(AudioSettings& settings, const Bytes& layout) {
  if (ChannelsOfLayout(layout) == settings.output.format.channelsPerFrame)
    return SetOutputLayout(settings, layout);
  KV_TRY_ASSIGN(const AudioStreamFormat format, WithChannelsOf(settings, settings.wantedOutput(), layout));
  return SetOutputAsDescribed(settings, format, layout);
}

Status SetOutputSampleSize(AudioSettings& settings, uint32_t bits) {
  AudioStreamFormat format = settings.wantedOutput();
  format.bitsPerChannel = bits;
  // Sizes other than 8 get the signed flag; at 8 bits the flags stay as they were.
  if (bits != 8) format.formatFlags |= kPcmIsSignedInteger;
  KV_TRY(HostCompleteStreamFormat(&format));
  return SetOutputFormat(settings, format);
}

// Fits the output to the settings as they now are, without making it a client's choice. It
// rebuilds the pipeline even if the output stays the same, since the input may be what changed.
Status RederiveOutput(AudioSettings& settings) {
  AudioStreamFormat format = settings.wantedOutput();
  if (settings.isLinear()) KV_TRY(HostCompleteStreamFormat(&format));
  KV_TRY_ASSIGN(const Bytes layout, FitChannelLayout(settings, format, settings.output.layout));
  KV_TRY_ASSIGN(format, WithChannelsOf(settings, format, layout));
  // Compared before take replaces the old format.
  const bool keepsCookie = format.channelsPerFrame == settings.output.format.channelsPerFrame;
  settings.take(settings.output.format, format, kAudioOutputFormat);
  // The codec's settings are for the channels that they were made with.
  if (!keepsCookie) settings.takeOutputCookie({});
  settings.take(settings.output.layout, layout, kAudioOutputLayout);
  return RebuildAudioPipeline(settings);
}

Status FitOutputLayout(AudioSettings& settings) {
  KV_TRY_ASSIGN(const std::optional<Bytes> layout, RefittedOutputLayout(settings));
  return layout ? SetOutputFormatAndLayout(settings, settings.wantedOutput(), *layout) : Status::Ok;
}

// Differs from FitOutputLayout in that it keeps the cookie and marks the output as chosen, and in
// that it leaves the rate as it is.
Status DescribeFittedOutputLayout(AudioSettings& settings) {
  KV_TRY_ASSIGN(const std::optional<Bytes> layout, RefittedOutputLayout(settings));
  if (!layout) return Status::Ok;
  AudioStreamFormat format = settings.wantedOutput();
  format.channelsPerFrame = ChannelsOfLayout(*layout);
  KV_TRY(HostCompleteStreamFormat(&format));
  return SetOutputAsDescribed(settings, format, *layout);
}

Status ObeyRestrictions(AudioSettings& settings) {
  // The codec comes first, because changing it can change layout, rate and sample size, which are
  // checked after it. The list of formats must not be empty here. An output that already obeys
  // everything passes through without a rebuild, so a second call costs little.
  if (!Contains(settings.formats, settings.output.format.format))
    KV_TRY(SetOutputFormatCode(settings, settings.formats.front()));
  if (!settings.layoutRestriction.empty()) KV_TRY(FitOutputLayout(settings));
  KV_TRY(ObeyRateRestriction(settings));
  if (!settings.isLinear() || Contains(settings.sizes.usable, settings.output.format.bitsPerChannel))
    return Status::Ok;
  // Takes the first usable size, not the nearest: with 16 and 24 usable, 32 becomes 16. The list
  // must hold at least one size for a linear output.
  return SetOutputSampleSize(settings, settings.sizes.usable.front());
}

}  // namespace kv
