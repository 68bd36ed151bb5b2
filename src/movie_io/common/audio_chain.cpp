/*
 * Converts sound between stream formats through a chain of stages that pull from one another: an
 * optional decoder, matrix mixer and 16-bit narrower, then an encoder. Open decides which stages
 * are needed and sets them up from source to output, since each takes the format that the one
 * before leaves. fill asks the encoder for packets; the encoder calls back through ConverterInput
 * into the stage before it, and so on down to pullSource, which calls the caller's input. The
 * stages hand on pointers into buffers that the chain owns and uses again for the next slice.
 */
#include "movie_io/common/audio_chain.h"

#include <algorithm>
#include <bit>

#include "base/value_bytes.h"
#include "host/audio_formats.h"

namespace kv {
namespace {

constexpr uint32_t kMostChannels = 256;
constexpr uint32_t kVariablePacketBatchBytes = 0x10000;
constexpr uint32_t kLargestBatchBytes = 0x400000;
// The converters' and the mixer's own codes lie strictly between these two.
constexpr int32_t kAudioErrorsAbove = -10900;
constexpr int32_t kAudioErrorsBelow = -10800;

// More than two channels without a layout stay without one, as their order cannot be told from the
// count; ChannelGains then uses the straight gains.
std::vector<uint8_t> LayoutOrUsual(const AudioStreamSetup& stream) {
  const uint32_t channels = stream.format.channelsPerFrame;
  if (!stream.layout.empty() || channels > 2) return stream.layout;
  return LayoutWithTag(channels == 1 ? kMonoLayoutTag : kStereoLayoutTag);
}

// Input by input. Each channel keeps its place, and a single output takes them all.
std::vector<float> StraightGains(uint32_t inputs, uint32_t outputs) {
  std::vector<float> gains(size_t{inputs} * outputs);
  for (uint32_t input = 0; input < inputs; ++input) {
    // The gain from an input to an output is at input * outputs + output. Two inputs into one
    // output set gains[0] and gains[1], so both are summed at full level. Three into two drop the
    // third, and one into two leaves the second output silent.
    if (input < outputs || outputs == 1) gains[input * outputs + input % outputs] = 1;
  }
  return gains;
}

std::vector<float> ChannelGains(const AudioStreamSetup& source, const AudioStreamSetup& output) {
  std::vector<float> straight = StraightGains(source.format.channelsPerFrame, output.format.channelsPerFrame);
  const std::vector<uint8_t> from = LayoutOrUsual(source);
  const std::vector<uint8_t> to = LayoutOrUsual(output);
  if (from.empty() || to.empty()) return straight;
  const Result<std::vector<float>> map = ChannelMixMap(from, to);
  // A map that cannot be made, or whose size is not inputs times outputs, gives way to the
  // straight gains, so that setMixerChannelMap can index the result without a check.
  return map && map->size() == straight.size() ? *map : straight;
}

// Linear sound has no use for a cookie, though its description may have one for the byte order.
Status OfferCookie(AudioConverter converter, FourCC id, const AudioStreamSetup& stream) {
  // A converter that does not know the cookie property is no failure; other errors are passed on.
  if (stream.cookie.empty() || stream.format.format == kLinearPcmFormat) return Status::Ok;
  const Status status = SetConverterProperty(converter, id, stream.cookie);
  return status == Status::NoSuchProperty ? Status::Ok : status;
}

bool IsWideLinear(const AudioStreamFormat& format) {
  return format.format == kLinearPcmFormat &&
         (format.formatFlags & kPcmIsFloat || format.bitsPerChannel > 16);
}

// Zero stands for sound that is not linear integers. Open relies on this to leave out the narrower
// where the source's depth is unknown.
uint32_t IntegerBitsOf(const AudioStreamFormat& format) {
  const bool integers = format.format == kLinearPcmFormat && !(format.formatFlags & kPcmIsFloat);
  return integers ? format.bitsPerChannel : 0;
}

// Interleaved, in the machine's order, at the output's rate.
Result<AudioStreamFormat> SixteenBitFormat(const AudioStreamFormat& output) {
  AudioStreamFormat format{.sampleRate = output.sampleRate,
                           .format = kLinearPcmFormat,
                           .formatFlags = kPcmIsSignedInteger | kPcmIsPacked |
                                          (std::endian::native == std::endian::big ? kPcmIsBigEndian : 0),
                           .framesPerPacket = 1,
                           .channelsPerFrame = output.channelsPerFrame,
                           .bitsPerChannel = 16};
  // Fills in the sizes not given above; setUpNarrower needs the bytes per frame for its buffer.
  KV_TRY(HostCompleteStreamFormat(&format));
  return format;
}

// Copies the buffer records, not the samples, so the source's memory must stay untouched until the
// receiver has read it.
void PointAt(const AudioBufferList& source, AudioBufferList& target) {
  std::ranges::copy(source.buffers().first(std::min(source.count, target.count)), target.buffers().begin());
}

// A render's own answer says the same.
void IgnoreMixerError(RefCon, ComponentInstance, MixerProperty, MixerScope, uint32_t) {}

}  // namespace

// Both bounds are exclusive: -10850 passes unchanged, while -10900 and codes outside the range
// become BadParameter.
Status MapAudioError(Status status) {
  const auto code = static_cast<int32_t>(status);
  return status == Status::Ok || (code > kAudioErrorsAbove && code < kAudioErrorsBelow)
             ? status
             : Status::BadParameter;
}

Result<AudioStreamSetup> AudioStreamSetup::Of(Handle description) {
  AudioStreamSetup stream;
  KV_TRY_ASSIGN(stream.format, StreamFormatOf(description));
  KV_TRY_ASSIGN(stream.layout, SoundDescriptionProperty(description, kChannelLayoutProperty));
  KV_TRY_ASSIGN(stream.cookie, SoundDescriptionProperty(description, kMagicCookieProperty));
  return stream;
}

Result<std::unique_ptr<AudioChain>> AudioChain::Open(const AudioStreamSetup& source,
                                                     const AudioStreamSetup& output, const Options& options,
                                                     Input input) {
  const uint32_t inputs = source.format.channelsPerFrame;
  const uint32_t outputs = output.format.channelsPerFrame;
  // fill offers the encoder a single buffer, so an output that spreads its channels over several
  // is refused. The channel limit also keeps the gains to 256 * 256 = 65536 at most.
  if (std::min(inputs, outputs) == 0 || std::max(inputs, outputs) > kMostChannels ||
      BufferCountOf(output.format) != 1) {
    return Status::BadParameter;
  }
  auto chain = std::make_unique<AudioChain>();
  chain->input_ = std::move(input);

  std::vector<float> gains = options.mixes ? ChannelGains(source, output) : StraightGains(inputs, outputs);
  // Equal channel counts still need the mixer when the layouts place the channels differently.
  // Where the gains come out straight, the mixer is left out.
  const bool remixes = options.mixes && (inputs != outputs || gains != StraightGains(inputs, outputs));
  // Integers clip what a fold takes beyond full scale; floats hold it.
  if (remixes && !IsFloatPcm(output.format)) KeepFoldWithinFullScale(gains, outputs);
  AudioStreamFormat encoderInput = source.format;
  // Linear sound that needs no remix skips the decoder and reaches the next stage as it is. Before
  // the mixer even linear sound is decoded, because the mixer's input is set to the decoded
  // format.
  if (remixes || source.format.format != kLinearPcmFormat) {
    KV_TRY(MapAudioError(chain->setUpAudioDecoder(source)));
    encoderInput = chain->decodedFormat_;
    encoderInput.channelsPerFrame = outputs;
    if (remixes) KV_TRY(chain->setUpMatrixMixer(encoderInput, gains));
    // Must follow the mixer's setup, which may replace framesPerSlice_ with the mixer's own value;
    // pullMixed decodes up to that many frames into this buffer.
    chain->decoded_ = AudioBuffers(chain->decodedFormat_, chain->framesPerSlice_ * sizeof(float));
  }
  const uint32_t sourceBits = options.sourceBits != 0 ? options.sourceBits : IntegerBitsOf(source.format);
  const bool narrowsIntegers = IntegerBitsOf(output.format) != 0 && IntegerBitsOf(output.format) < sourceBits;
  // Sound of 16 bits or fewer that has become floats passes through 16-bit integers on its way to
  // a wider or a narrower linear output. A 16-bit source remixed for 24 bits gets the narrower,
  // and so does one for 8 bits; for a 16-bit output, or from a 24-bit source, there is none.
  if (encoderInput.formatFlags & kPcmIsFloat && (IsWideLinear(output.format) || narrowsIntegers) &&
      sourceBits != 0 && sourceBits <= 16) {
    KV_TRY_ASSIGN(const AudioStreamFormat narrowed, SixteenBitFormat(output.format));
    KV_TRY(MapAudioError(chain->setUpNarrower(encoderInput, narrowed, options.encoderSettings)));
    encoderInput = narrowed;
  }
  KV_TRY(MapAudioError(chain->setUpAudioEncoder(encoderInput, output, options.encoderSettings)));
  return chain;
}

// The returned spans point into encoded_ and descriptions_, so they hold until the next call.
// Packets below 16 bytes are counted as 16 for the limit: at 4 bytes each, a batch is at most
// 4194304 / 16 = 262144 packets. A request for 0 becomes 1.
Result<EncodedAudio> AudioChain::fill(uint32_t packets) {
  const bool variable = outputFormat_.bytesPerPacket == 0;
  packets =
      std::clamp(packets, 1u, std::max(kLargestBatchBytes / std::max(outputFormat_.bytesPerPacket, 16u), 1u));
  // Packets of varying size get at least 65536 bytes, and more if the largest packet needs it, so
  // that one fits in any case.
  encoded_.resize(variable ? std::max(kVariablePacketBatchBytes, largestPacket_)
                           : packets * outputFormat_.bytesPerPacket);
  descriptions_.resize(variable ? packets : 0);

  AudioBufferList list{
      .first = {outputFormat_.channelsPerFrame, static_cast<uint32_t>(encoded_.size()), encoded_.data()}};
  const Status status =
      HostFillAudioConverterBuffer(encoder_,
                                   narrower_  ? ConverterInput<&AudioChain::pullNarrowed>
                                   : decoder_ ? ConverterInput<&AudioChain::pullMixed>
                                              : ConverterInput<&AudioChain::pullSource>,
                                   this, &packets, &list, variable ? descriptions_.data() : nullptr);
  // The input's own error goes first, since the converter's answer to it may be another code that
  // MapAudioError would flatten.
  KV_TRY(inputError_);
  KV_TRY(MapAudioError(status));

  const ByteSpan bytes(list.first.data, list.first.byteSize);
  // With packets of a fixed size the count comes from the bytes written: 4096 bytes at 4 a packet
  // are 1024 packets.
  if (!variable) return EncodedAudio{bytes, list.first.byteSize / outputFormat_.bytesPerPacket};
  return EncodedAudio{bytes, packets, std::span(descriptions_).first(packets)};
}

Status AudioChain::setUpAudioDecoder(const AudioStreamSetup& source) {
  KV_TRY_ASSIGN(decodedFormat_, CanonicalFormat(source.format.sampleRate, source.format.channelsPerFrame));
  KV_TRY_ASSIGN(decoder_, NewAudioConverter(source.format, decodedFormat_));
  return OfferCookie(decoder_, kConverterDecoderCookie, source);
}

Status AudioChain::setUpMatrixMixer(const AudioStreamFormat& mixed, std::span<const float> gains) {
  Result<OwnedComponent> mixer = OpenComponent(HostFindNextComponent({}, kMatrixMixer));
  // Returned outside the mapping below, so that the caller sees this status and not BadParameter.
  if (!mixer) return Status::CannotOpenHelper;
  mixer_ = *std::move(mixer);

  const auto configure = [&] {
    for (const auto& [scope, format] :
         {std::pair(MixerScope::Input, decodedFormat_), std::pair(MixerScope::Output, mixed)}) {
      KV_TRY(SetMixerProperty(mixer_, MixerProperty::BusCount, scope, uint32_t{1}));
      KV_TRY(SetMixerProperty(mixer_, MixerProperty::StreamFormat, scope, format));
    }
    KV_TRY(MatrixMixerAddPropertyListener(mixer_, MixerProperty::LastRenderError, IgnoreMixerError, this));
    KV_TRY(SetMixerProperty(mixer_, MixerProperty::RenderCallback, MixerScope::Input,
                            MixerRenderCallback{MixerRenderInput, this}));
    uint32_t size = sizeof framesPerSlice_;
    // The slice size read here sizes the chain's buffers and limits each pull, so that one render
    // is never asked for more frames than the mixer takes.
    KV_TRY(MatrixMixerGetProperty(mixer_, MixerProperty::FramesPerSlice, MixerScope::Global, 0,
                                  &framesPerSlice_, &size));
    KV_TRY(MatrixMixerInitialize(mixer_));
    return setMixerChannelMap(decodedFormat_.channelsPerFrame, mixed.channelsPerFrame, gains);
  };
  KV_TRY(MapAudioError(configure()));
  mixed_ = AudioBuffers(mixed, framesPerSlice_ * sizeof(float));
  return Status::Ok;
}

// The mixer multiplies the levels along a path. With the master, inputs and outputs all at 1, the
// level of each crossing alone decides the gain.
Status AudioChain::setMixerChannelMap(uint32_t inputs, uint32_t outputs, std::span<const float> gains) {
  KV_TRY(MatrixMixerSetLevel(mixer_, kMixerMasterElement, 1));
  for (uint32_t output = 0; output < outputs; ++output) {
    KV_TRY(MatrixMixerSetLevel(mixer_, MixerElement(kEveryMixerChannel, output), 1));
  }
  for (uint32_t input = 0; input < inputs; ++input) {
    KV_TRY(MatrixMixerSetLevel(mixer_, MixerElement(input, kEveryMixerChannel), 1));
    for (uint32_t output = 0; output < outputs; ++output) {
      KV_TRY(MatrixMixerSetLevel(mixer_, MixerElement(input, output), gains[input * outputs + output]));
    }
  }
  return Status::Ok;
}

// The rate changes here, as it would for a 16-bit output.
Status AudioChain::setUpNarrower(const AudioStreamFormat& input, const AudioStreamFormat& narrowed,
                                 FoundationObject settings) {
  KV_TRY_ASSIGN(narrower_, NewAudioConverter(input, narrowed));
  if (settings) Ignore(SetConverterProperty(narrower_, kConverterSettings, MemoryOf(settings)));
  // One interleaved buffer for a whole slice: stereo at 16 bits takes 4 bytes a frame.
  // pullNarrowed clamps its request to the same slice.
  narrowed_ = AudioBuffers(narrowed, framesPerSlice_ * narrowed.bytesPerFrame);
  return Status::Ok;
}

Status AudioChain::setUpAudioEncoder(const AudioStreamFormat& input, const AudioStreamSetup& output,
                                     FoundationObject settings) {
  KV_TRY_ASSIGN(encoder_, NewAudioConverter(input, output.format));
  KV_TRY(OfferCookie(encoder_, kConverterEncoderCookie, output));
  outputFormat_ = output.format;
  if (!output.cookie.empty()) {
    // A cookie can settle details of the output, so the format is read back from the converter;
    // fill takes its packet size from it.
    KV_TRY_ASSIGN(outputFormat_, ConverterProperty<AudioStreamFormat>(encoder_, kConverterOutputFormat));
  }
  // Settings that were made for another source may name a stage that this converter lacks.
  if (settings) Ignore(SetConverterProperty(encoder_, kConverterSettings, MemoryOf(settings)));
  const Result<uint32_t> largest = ConverterProperty<uint32_t>(encoder_, kConverterLargestPacket);
  largestPacket_ = largest ? *largest : outputFormat_.bytesPerPacket;
  return Status::Ok;
}

// The count asked for is ignored, as the input decides how much it gives. After an end or an error
// the input is not called again, and a recorded error stays, so later calls of fill report it too.
Result<uint32_t> AudioChain::pullSource(uint32_t, AudioBufferList& list) {
  if (inputEnded_) return 0;
  const Result<uint32_t> packets = input_(list);
  inputError_ = packets.status();
  inputEnded_ = !packets || *packets == 0;
  return packets;
}

Result<uint32_t> AudioChain::pullMixed(uint32_t wanted, AudioBufferList& list) {
  // Giving fewer frames than wanted is allowed, because the converter asks again; zero would mean
  // the end of the sound.
  uint32_t frames = std::clamp(wanted, 1u, framesPerSlice_);
  KV_TRY(HostFillAudioConverterBuffer(decoder_, ConverterInput<&AudioChain::pullSource>, this, &frames,
                                      decoded_.restored(), nullptr));
  if (frames == 0) return 0;
  if (mixer_) {
    uint32_t flags = 0;
    // The time stamp counts the frames mixed before this slice: slices of 512 frames start at 0,
    // 512 and 1024.
    const AudioTimeStamp time{static_cast<double>(std::exchange(framesMixed_, framesMixed_ + frames))};
    KV_TRY(MatrixMixerRender(mixer_, &flags, &time, 0, frames, mixed_.restored()));
  }
  PointAt(mixer_ ? *mixed_.list() : *decoded_.list(), list);
  return frames;
}

Result<uint32_t> AudioChain::pullNarrowed(uint32_t wanted, AudioBufferList& list) {
  uint32_t frames = std::clamp(wanted, 1u, framesPerSlice_);
  // Pulls from the decoder's stage if there is one, mixed or not, and otherwise straight from the
  // source.
  KV_TRY(HostFillAudioConverterBuffer(
      narrower_, decoder_ ? ConverterInput<&AudioChain::pullMixed> : ConverterInput<&AudioChain::pullSource>,
      this, &frames, narrowed_.restored(), nullptr));
  if (frames == 0) return 0;
  PointAt(*narrowed_.list(), list);
  return frames;
}

template <AudioChain::Stage Pull>
Status AudioChain::ConverterInput(AudioConverter, uint32_t* packets, AudioBufferList* list,
                                  AudioPacketDescription**, RefCon chain) {
  // The packet count and the buffers are cleared before the stage runs, so a stage that fails
  // reports no packets and leaves no stale pointer behind. Each buffer keeps its channel count.
  const uint32_t wanted = std::exchange(*packets, 0);
  for (AudioBuffer& buffer : list->buffers()) buffer = {buffer.channels};
  return Guarded([&] {
    KV_TRY_ASSIGN(*packets, (static_cast<AudioChain*>(chain)->*Pull)(wanted, *list));
    return Status::Ok;
  });
}

Status AudioChain::MixerRenderInput(RefCon chain, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t,
                                    AudioBufferList* list) {
  // pullMixed has already decoded this slice before it starts the render, so the callback just
  // points the mixer at it.
  const AudioBufferList& decoded = *static_cast<AudioChain*>(chain)->decoded_.list();
  if (list->count != decoded.count) return Status::BadParameter;
  PointAt(decoded, *list);
  return Status::Ok;
}

}  // namespace kv
