// The converters that say what the chosen formats really are, and the debug trace of their rebuilding.
#include <cstdio>
#include <new>

#include "host/components.h"
#include "host/sound.h"
#include "settings/audio/choice_lists.h"
#include "settings/audio/cookies.h"

namespace kv {
namespace {

constexpr FourCC kLosslessFormat = "olac"_4cc;

// What differs between the input and the output.
struct SideTerms {
  FourCC formatId;
  FourCC actualFormat;
  FourCC cookie;
  // Set on the end of the converter that faces the canonical format, opposite to the end whose
  // actual format is read back.
  FourCC layout;
  const char* formatLabel;
  const char* layoutLabel;
  const char* cookieLabel;
};
constexpr SideTerms kInput{
    kAudioInputFormat,   kConverterInputFormat,       kConverterDecoderCookie,  kConverterOutputLayout,
    "StdAudio  inDesc:", "StdAudio inChannelLayout:", "StdAudio inMagicCookie:"};
constexpr SideTerms kOutput{
    kAudioOutputFormat,  kConverterOutputFormat,       kConverterEncoderCookie,   kConverterInputLayout,
    "StdAudio outDesc:", "StdAudio outChannelLayout:", "StdAudio outMagicCookie:"};

void TraceSide(const AudioSide& side, const SideTerms& terms, const char* leading) {
  HostPrintStreamFormat(stderr, leading, terms.formatLabel, side.format);
  if (!side.layout.empty())
    HostPrintChannelLayout(stderr, "\t\t", terms.layoutLabel, side.layout.data(), side.layout.size());
  if (!side.cookie.empty())
    HostPrintMagicCookie(stderr, "\t\t", terms.cookieLabel, side.cookie.data(), side.cookie.size());
}

void TraceInput(const AudioSettings& settings) {
  TraceSide(settings.input, kInput, "-------------------------------->\n\t");
}

void TraceOutput(const AudioSettings& settings) {
  TraceSide(settings.output, kOutput, "\t");
  if (settings.output.cookie.empty()) std::fputs("\t\tStdAudio outMagicCookie: (NULL)\n", stderr);
  std::fputs("<--------------------------------\n", stderr);
}

// The new converter is stored only once it exists, so a failure leaves the side with the one it
// had.
Status MakeConverter(AudioSide& side, const AudioStreamFormat& from, const AudioStreamFormat& to) {
  KV_TRY_ASSIGN(OwnedAudioConverter converter, NewAudioConverter(from, to));
  side.sharedConverter = std::make_shared<OwnedAudioConverter>(std::move(converter));
  return Status::Ok;
}

// A cookie that is refused is dropped.
void OfferCookie(AudioSide& side, const SideTerms& terms) {
  // The lenient test turns down the cookie of a linear format without reading it, so it does not
  // change the side's byte order here.
  if (side.cookie.empty() || IsLegacyCookieFormat(CookieTest::Lenient, side.cookie, side.format) ||
      SetConverterProperty(side.converter(), terms.cookie, side.cookie) != Status::Ok) {
    side.cookie.clear();
  }
}

// A layout that is refused is kept all the same.
void OfferLayout(const AudioSide& side, const SideTerms& terms) {
  if (!side.layout.empty()) Ignore(SetConverterProperty(side.converter(), terms.layout, side.layout));
}

// An empty answer does not erase the cookie that the side has. A converter without this property
// is no failure, since not every codec has a cookie.
Status SyncCookieFromConverter(AudioSide& side, const SideTerms& terms) {
  const Result<Bytes> cookie = ConverterPropertyList(side.converter(), terms.cookie);
  if (cookie && !cookie->empty()) side.cookie = *cookie;
  return cookie.status() == Status::NoSuchProperty ? Status::Ok : cookie.status();
}

Status SyncStreamFormatFromConverter(AudioSettings& settings, AudioSide& side, const SideTerms& terms) {
  if (!side.converter()) return Status::Ok;
  KV_TRY_ASSIGN(auto actual, ConverterProperty<AudioStreamFormat>(side.converter(), terms.actualFormat));
  // With one channel, interleaved and non-interleaved sound are the same. Clearing the flag keeps
  // the two from comparing as different formats.
  if (actual.format == kLinearPcmFormat && actual.channelsPerFrame == 1)
    actual.formatFlags &= ~kPcmIsNonInterleaved;
  // The trace has to come before take, which replaces the format that it is compared with.
  if (settings.traces && actual != side.format) {
    HostPrintStreamFormat(stderr, "- (SYNCHRONIZE ASBD) ------->\n\t", terms.formatLabel, actual);
    std::fputs("<--------\n", stderr);
  }
  settings.take(side.format, actual, terms.formatId);
  return Status::Ok;
}

Status RebuildInputConverter(AudioSettings& settings) {
  AudioSide& input = settings.input;
  // Without this reset, a canonical input, which needs no converter, would keep the one made for
  // the format before it.
  input.sharedConverter.reset();
  if (HostIsCanonicalStreamFormat(input.format)) return Status::Ok;
  KV_TRY_ASSIGN(const auto canonical,
                CanonicalFormat(input.format.sampleRate, input.format.channelsPerFrame));
  KV_TRY(MakeConverter(input, input.format, canonical));
  OfferCookie(input, kInput);
  // The input's cookie is only ever improved by the converter's: one that cannot be read leaves it.
  Ignore(SyncCookieFromConverter(input, kInput));
  OfferLayout(input, kInput);
  return SyncStreamFormatFromConverter(settings, input, kInput);
}

// The old converter's settings hold for a new one of the same format, unless they hold a cookie that the
// output no longer has: one that a client or the stored settings have since replaced.
Result<OwnedObject> SettingsToCarryOver(const AudioSettings& settings) {
  const AudioSide& output = settings.output;
  const AudioConverter converter = output.converter();
  if (!converter) return OwnedObject();
  KV_TRY_ASSIGN(auto actual, ConverterProperty<AudioStreamFormat>(converter, kConverterOutputFormat));
  // The converter reports the rate it settled on, while an output left to the automatic rate asks
  // with 0. Clearing the rate lets the two formats match.
  if (settings.automaticRate) actual.sampleRate = 0;
  uint32_t size = 0;
  if (actual != output.format ||
      HostGetAudioConverterPropertyInfo(converter, kConverterSettings, &size, nullptr) != Status::Ok ||
      size != sizeof(FoundationObject)) {
    return OwnedObject();
  }
  const Bytes& held = settings.converterCookie;
  // Only two cookies that both exist and differ rule out the old settings. If either is empty, the
  // settings are carried over.
  if (!output.cookie.empty() && !held.empty() && output.cookie != held) return OwnedObject();
  return ConverterSettings(converter);
}

// The flags of the lossless format tell the depth of its source.
uint32_t LosslessFlagsFor(const AudioStreamFormat& source) {
  if (source.format == kLosslessFormat) return source.formatFlags;
  return source.bitsPerChannel > 20 ? 3 : source.bitsPerChannel > 16 ? 2 : 1;
}

void ApplyLinearRestriction(LinearRestriction restriction, AudioStreamFormat& format) {
  // Flags outside the mask keep their present value. Those inside take the value of the
  // restriction, which can clear them as well as set them.
  const auto impose = [&](uint32_t flag) {
    if (restriction.mask & flag)
      format.formatFlags = (format.formatFlags & ~flag) | (restriction.values & flag);
  };
  if (format.bitsPerChannel == 8) impose(kPcmIsSignedInteger);
  impose(kPcmIsBigEndian);
  impose(kPcmIsFloat);
  if (!(restriction.mask & kPcmIsFloat)) return;
  if (restriction.values & kPcmIsFloat) {
    format.formatFlags &= ~kPcmIsSignedInteger;
    // Floating point has only two sizes here, so 16 and 24 bits become 32, and anything above 32
    // becomes 64.
    format.bitsPerChannel = format.bitsPerChannel > 32 ? 64 : 32;
  } else {
    // Only 8-bit integers may stay unsigned, so the sign is restored for all other sizes. Integers
    // also stop at 32 bits, which turns 64 into 32.
    if (format.bitsPerChannel != 8) format.formatFlags |= kPcmIsSignedInteger;
    if (format.bitsPerChannel > 32) format.bitsPerChannel = 32;
  }
}

Result<AudioStreamFormat> FormatToAskFor(const AudioSettings& settings) {
  AudioStreamFormat format = settings.output.format;
  if (format.sampleRate == 0) {
    // The input's rate serves as the wish, from which the nearest rate that the format allows is
    // chosen.
    format.sampleRate = settings.input.format.sampleRate;
    KV_TRY_ASSIGN(format.sampleRate, ChooseNearestAllowedRate(settings, format));
  }
  if (format.format == kLosslessFormat) format.formatFlags = LosslessFlagsFor(settings.input.format);
  if (settings.isLinear()) {
    ApplyLinearRestriction(settings.linearRestriction, format);
    // This comes after the restriction because the host has to complete the format from its final
    // flags and bits.
    KV_TRY(HostCompleteStreamFormat(&format));
  }
  return format;
}

// An encoder that cannot be opened leaves the count as it was; this does not make the rebuild
// fail.
void AskEncoderForPacketFrames(AudioStreamFormat& format) {
  const Result<OwnedComponent> encoder = OpenDefault(kAudioEncoderType, format.format);
  uint32_t size = sizeof format.framesPerPacket;
  if (encoder)
    Ignore(AudioEncoderGetProperty(*encoder, kEncoderPacketFrames, &size, &format.framesPerPacket));
}

bool IsReadable(AudioConverter converter, FourCC id) {
  return converter && HostGetAudioConverterPropertyInfo(converter, id, nullptr, nullptr) == Status::Ok;
}

Status RebuildLists(AudioSettings& settings) {
  KV_TRY(BuildAllowedRateLists(settings));
  KV_TRY(BuildAllowedSampleSizeLists(settings));
  return BuildAllowedLayoutLists(settings);
}

}  // namespace

Status RebuildAudioPipeline(AudioSettings& settings) {
  AudioSide& output = settings.output;
  // The input goes first, because its actual rate and channel count shape the output's rate, its
  // layouts and the format between the two converters.
  KV_TRY(RebuildInputConverter(settings));
  if (settings.traces) TraceInput(settings);
  // The quality and the carried settings have to be read now, while the old output converter still
  // exists; MakeConverter replaces it below.
  const std::optional<uint32_t> quality = RateQualityOf(settings);
  KV_TRY_ASSIGN(const OwnedObject carried, SettingsToCarryOver(settings));
  // Noted before take writes the chosen rate over the 0 that asked for an automatic one.
  const bool automaticRate = output.format.sampleRate == 0;
  KV_TRY_ASSIGN(const AudioStreamFormat format, FormatToAskFor(settings));
  settings.take(output.format, format, kAudioOutputFormat);

  // This has the input's rate but the output's channel count, so the output converter changes the
  // rate and not the number of channels.
  KV_TRY_ASSIGN(const auto mixed, CanonicalFormat(settings.input.format.sampleRate, format.channelsPerFrame));
  KV_TRY(MakeConverter(output, mixed, format));
  const AudioConverter converter = output.converter();
  // The converter had to be made with a definite rate. Writing 0 passes on that the client asked
  // for none.
  if (automaticRate) Ignore(SetConverterProperty(converter, kConverterEncoderRate, MemoryOf(0.0)));
  // A converter gets either the carried settings or the output's cookie, not both.
  // SyncOutputCookie then reads back the cookie that it really ended up with.
  if (carried) {
    Ignore(SetConverterProperty(converter, kConverterSettings, MemoryOf(carried.get())));
  } else {
    OfferCookie(output, kOutput);
  }
  KV_TRY(SyncOutputCookie(settings));
  OfferLayout(output, kOutput);
  // A quality matters only when the rates differ, as with 44100 in and 48000 out.
  if (quality && format.sampleRate != mixed.sampleRate) Ignore(SetRateQuality(settings, *quality));
  // Stored this late because SettingsToCarryOver needs the value that belonged to the old
  // converter.
  settings.take(settings.automaticRate, automaticRate, kAudioAutomaticRate);
  KV_TRY(SyncOutputFormat(settings));
  // The sync replaces the whole output format, so a packet count filled in earlier would be lost.
  if (output.format.framesPerPacket == 0) AskEncoderForPacketFrames(output.format);
  if (settings.traces) TraceOutput(settings);
  // The lists come last because the usable rates are asked of the new converter and the sizes
  // depend on the final flags.
  return RebuildLists(settings);
}

Status SyncOutputFormat(AudioSettings& settings) {
  return SyncStreamFormatFromConverter(settings, settings.output, kOutput);
}

Status SyncOutputCookie(AudioSettings& settings) {
  const Result<Bytes> cookie = ConverterPropertyList(settings.output.converter(), kConverterEncoderCookie);
  if (cookie.status() == Status::NoSuchProperty) return Status::Ok;
  KV_TRY(cookie.status());
  // Remembered even when empty, unlike the output's cookie. SettingsToCarryOver compares the two
  // to notice a cookie that was replaced since.
  settings.converterCookie = *cookie;
  if (!cookie->empty()) settings.take(settings.output.cookie, *cookie, kAudioOutputCookie);
  return Status::Ok;
}

// Takes over changes made inside the existing converter, with the same closing steps as a rebuild
// but without making a new one.
Status SyncWithOutputConverter(AudioSettings& settings) {
  KV_TRY(SyncOutputCookie(settings));
  KV_TRY(SyncOutputFormat(settings));
  if (settings.output.format.framesPerPacket == 0) AskEncoderForPacketFrames(settings.output.format);
  return RebuildLists(settings);
}

std::optional<uint32_t> RateQualityOf(const AudioSettings& settings) {
  const AudioConverter converter = settings.output.converter();
  if (!IsReadable(converter, kConverterRateQuality)) return std::nullopt;
  const Result<uint32_t> quality = ConverterProperty<uint32_t>(converter, kConverterRateQuality);
  return quality ? std::optional(*quality) : std::nullopt;
}

Bytes CodecSettingsOf(const AudioSettings& settings) {
  const AudioConverter converter = settings.output.converter();
  if (!IsReadable(converter, kConverterSettings)) return {};
  const Result<OwnedObject> array = ConverterSettings(converter);
  // Running out of memory is thrown, so that the caller cannot mistake it for a codec without
  // settings, which gives empty bytes.
  if (array.status() == Status::OutOfMemory) throw std::bad_alloc();
  if (!array) return {};
  const OwnedObject data(HostCreateDataFromObject(DefaultAllocator(), *array));
  if (!data) throw std::bad_alloc();
  return CopyOf(BytesIn(data));
}

bool HasOptionsDialog(const AudioSettings& settings) {
  const AudioConverter converter = settings.output.converter();
  if (!converter) return false;
  const Result<SoundConverter> codec = ConverterProperty<SoundConverter>(converter, kConverterCodec);
  uint16_t answer = 0;
  // The property can be read and still hold no codec, so both are tested before the host is asked.
  // Any failure counts as having no dialog.
  return codec && *codec &&
         HostGetSoundConverterInfo(*codec, kSoundInfoOptionsDialog, &answer) == Status::Ok && answer != 0;
}

void TraceOutputCookie(const AudioSettings& settings, const char* cause) {
  if (!settings.traces) return;
  const Bytes& cookie = settings.output.cookie;
  // The label ends without a colon, since one belongs there only when the bytes of a cookie
  // follow.
  const std::string label = std::string("StdAudio ") + cause + " changed outMagicCookie";
  if (cookie.empty()) {
    std::fprintf(stderr, "\t\t%s to NULL\n", label.c_str());
  } else {
    HostPrintMagicCookie(stderr, "\t\t", (label + ":").c_str(), cookie.data(), cookie.size());
  }
}

}  // namespace kv
