// Opening a converter, and running sound through it.
#include "standin/audio/audio_converter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/wave_list.h"
#include "standin/audio/stream_formats.h"
#include "standin/core/services.h"
#include "standin/sound/float_samples.h"

namespace kv {
namespace {

using namespace standin;

// Rates reach the resampler as whole numbers of 1/1024 Hz, so 44100 Hz becomes 45158400 and a
// fractional rate keeps about three decimals.
constexpr double kRateUnitsPerHertz = 1024;

uint32_t RateUnits(double sampleRate) {
  return static_cast<uint32_t>(std::llround(sampleRate * kRateUnitsPerHertz));
}

// Sizes that are 0 are filled in; sizes that are wrong are refused.
Status CheckLinear(AudioStreamFormat& format) {
  // The host completes the caller's record in place, so the result is compared with this copy of
  // what was given. A field given as 0 agrees with whatever the host puts there.
  const AudioStreamFormat given = format;
  if (!HasFloatSamples(given)) return Status::WrongFormat;
  KV_TRY(HostCompleteStreamFormat(&format));
  const auto agrees = [&](uint32_t AudioStreamFormat::*field) {
    return given.*field == 0 || given.*field == format.*field;
  };
  const bool sound = agrees(&AudioStreamFormat::bytesPerPacket) &&
                     agrees(&AudioStreamFormat::framesPerPacket) && agrees(&AudioStreamFormat::bytesPerFrame);
  return sound ? Status::Ok : Status::WrongFormat;
}

// Where the samples of one channel start: in which buffer, and how far into it.
std::pair<size_t, size_t> PlaceOf(size_t channel, const AudioStreamFormat& format) {
  // Planar sound has a buffer for each channel. In interleaved sound, channel 1 of 16-bit samples
  // starts 1 * 16 / 8 = 2 bytes into buffer 0.
  if (format.formatFlags & kPcmIsNonInterleaved) return {channel, 0};
  return {0, channel * format.bitsPerChannel / 8};
}

bool HaveSameSamples(const AudioStreamFormat& a, const AudioStreamFormat& b) {
  // The exclusive or leaves the flags in which the two differ. Byte order and interleaving may
  // differ, because CopySamples copes with both.
  return a.sampleRate == b.sampleRate && a.bitsPerChannel == b.bitsPerChannel &&
         !((a.formatFlags ^ b.formatFlags) & (kPcmIsFloat | kPcmIsSignedInteger));
}

// The library's wide PCM compressors write one of these from one or two interleaved channels.
std::optional<FourCC> WidePcmCodeOf(const AudioStreamFormat& format) {
  // A single planar channel also fills just one buffer, so it qualifies. Without a code, the
  // linear stage writes the output itself.
  if (format.channelsPerFrame > 2 || BufferCountOf(format) != 1) return std::nullopt;
  if (format.formatFlags & kPcmIsFloat) {
    if (format.bitsPerChannel == 32) return "fl32"_4cc;
    if (format.bitsPerChannel == 64) return "fl64"_4cc;
  } else if (format.formatFlags & kPcmIsSignedInteger) {
    if (format.bitsPerChannel == 24) return "in24"_4cc;
    if (format.bitsPerChannel == 32) return "in32"_4cc;
  }
  return std::nullopt;
}

// Floats would cost 32-bit integers and 64-bit floats their lowest bits.
void CopySamples(const AudioStreamFormat& from, const uint8_t* source, const AudioStreamFormat& to,
                 uint8_t* destination, size_t frames) {
  const size_t size = from.bitsPerChannel / 8;
  // A swapped sample is read backwards: bytes 0, 1, 2 of 24 bits come from 2, 1, 0. Each side
  // steps by its own bytesPerFrame, which lets planar sound become interleaved and the reverse.
  const bool swap = (from.formatFlags ^ to.formatFlags) & kPcmIsBigEndian;
  for (size_t i = 0; i < frames; ++i) {
    for (size_t byte = 0; byte < size; ++byte) {
      destination[i * to.bytesPerFrame + byte] =
          source[i * from.bytesPerFrame + (swap ? size - 1 - byte : byte)];
    }
  }
}

}  // namespace

Status AudioConverterRecord::open(const AudioStreamFormat& input, const AudioStreamFormat& output) {
  // Both formats are stored before they are checked because reachableRates() reads them. After a
  // failed open the record is not usable, and NewConverter drops it.
  input_ = input;
  output_ = output;
  // An output rate of 0 asks for the input's own rate, lowered to the highest that the output can
  // have.
  if (output.sampleRate == 0)
    output_.sampleRate = std::min(double{input.sampleRate}, reachableRates().maximum);
  // No stage mixes channels, so the counts must agree.
  if (input.channelsPerFrame != output.channelsPerFrame || !kLinearRates.contains(input.sampleRate) ||
      !reachableRates().contains(output_.sampleRate)) {
    return Status::WrongFormat;
  }

  if (input.format == kLinearPcmFormat) {
    KV_TRY(CheckLinear(input_));
  } else {
    if (input.format == 0) return Status::WrongFormat;
    KV_TRY_ASSIGN(decoder_, PacketCoder::Open(input, PacketCoder::Direction::Decode));
  }
  // Encoded output returns here, so encoder_ and wideEncoder_ are not both set. The decoder must
  // be open before openWideEncoder(), which asks linearInput() what samples will reach it.
  if (output.format != kLinearPcmFormat) return openEncoder(output_.sampleRate);
  KV_TRY(CheckLinear(output_));
  return openWideEncoder();
}

// Wide samples are made from samples of up to 16 bits by the format's own compressor, as the sound
// converter makes them. Those compressors take no more than 16 bits, so wider input and floats keep the float
// stage, which is exact for samples of up to 24 bits. A client that knows its floats stand for 16-bit sound
// narrows them with a converter of its own first.
Status AudioConverterRecord::openWideEncoder() {
  const std::optional<FourCC> code = WidePcmCodeOf(output_);
  const AudioStreamFormat& from = linearInput();
  // Not a failure: with wideEncoder_ left empty, convertLinear writes the wide samples itself.
  if (!code || (from.formatFlags & kPcmIsFloat) || from.bitsPerChannel > 16) return Status::Ok;
  const AudioStreamFormat coded{
      .sampleRate = output_.sampleRate, .format = *code, .channelsPerFrame = output_.channelsPerFrame};
  KV_TRY_ASSIGN(PacketCoder encoder, PacketCoder::Open(coded, PacketCoder::Direction::Encode));
  const bool bigEndian = output_.formatFlags & kPcmIsBigEndian;
  // The code is the same for both byte orders, so the order has to reach the compressor in this
  // list.
  KV_TRY(encoder.setCookie(PcmWaveList(*code, bigEndian ? std::endian::big : std::endian::little)));
  wideEncoder_ = std::move(encoder);
  return Status::Ok;
}

ValueRange AudioConverterRecord::reachableRates() const {
  // The result is the overlap of two ranges: the rates the output format takes, and those between
  // input rate / kMaxRatio and input rate * kMaxRatio.
  const ValueRange codec = output_.format == kLinearPcmFormat ? kLinearRates : kEncodedRates;
  return {std::max(codec.minimum, input_.sampleRate / Resampler::kMaxRatio),
          std::min(codec.maximum, input_.sampleRate * Resampler::kMaxRatio)};
}

// Used by open() and again by setEncoderRate(). The old encoder's cookie is carried over to the
// new one, and encoder_ and output_ are replaced only after the last step that can fail, so a
// refused rate leaves the working encoder in place.
Status AudioConverterRecord::openEncoder(double sampleRate) {
  if (!IsEncodable(output_.format) || output_.channelsPerFrame > kMostEncodedChannels)
    return Status::WrongFormat;
  AudioStreamFormat format{
      .sampleRate = sampleRate, .format = output_.format, .channelsPerFrame = output_.channelsPerFrame};
  KV_TRY_ASSIGN(const Bytes cookie, encoderCookie());
  KV_TRY_ASSIGN(PacketCoder encoder, PacketCoder::Open(format, PacketCoder::Direction::Encode));
  if (!cookie.empty()) KV_TRY(encoder.setCookie(cookie));
  // fill() counts in the packet sizes of output_, so the format is measured with the cookie
  // already set.
  KV_TRY(encoder.measure(format));
  encoder_ = std::move(encoder);
  output_ = format;
  return Status::Ok;
}

Status AudioConverterRecord::fill(AudioConverterInputProc supply, RefCon refCon, uint32_t& packets,
                                  AudioBufferList& list, AudioPacketDescription* descriptions) {
  // The caller's count is zeroed at once, so an early return reports no packets.
  uint32_t wanted = std::exchange(packets, 0);
  if (list.count != BufferCountOf(output_)) return Status::BadParameter;
  for (const AudioBuffer& buffer : list.buffers()) {
    // Each buffer must hold at least one packet, and the smallest buffer limits the whole call:
    // 1000 bytes at 4 bytes a packet allow 250.
    if (wanted != 0 && (!buffer.data || buffer.byteSize < output_.bytesPerPacket))
      return Status::BufferTooSmall;
    wanted = std::min(wanted, buffer.byteSize / output_.bytesPerPacket);
  }
  // The first call with a valid list fixes the settings and builds what depends on them. A list
  // refused above leaves the converter unstarted and still adjustable. From here on, an empty
  // resamplers_ means that the rate stays.
  if (!std::exchange(started_, true)) {
    inputList_ = AudioBuffers(input_, 0);
    queues_.resize(list.count);
    if (changesRate()) {
      resamplers_.assign(input_.channelsPerFrame,
                         Resampler(RateUnits(input_.sampleRate), RateUnits(output_.sampleRate),
                                   std::max(rateQuality_, 16u)));
    }
  }

  // One pull may yield less than was asked for, or nothing yet, so the loop runs on until there is
  // enough or the input ends. If a pull fails, packets queued earlier stay for a later call.
  while (!ended_ && queuedPackets() < wanted) {
    // 441 missing frames at 44100 Hz need 480 input frames at 48000 Hz, which is one packet if a
    // packet holds 1024. The request is at least 1, and a framesPerPacket of 0 counts as 1 to
    // avoid dividing by zero.
    const double frames = static_cast<double>(wanted - queuedPackets()) * output_.framesPerPacket *
                          input_.sampleRate / output_.sampleRate;
    const double needed = std::ceil(frames / std::max(1u, input_.framesPerPacket));
    KV_TRY(pull(supply, refCon, static_cast<uint32_t>(std::clamp<double>(needed, 1, INT32_MAX))));
  }

  // Fewer packets than wanted means that the input has ended.
  packets = static_cast<uint32_t>(std::min<size_t>(wanted, queuedPackets()));
  const uint32_t size = packets * output_.bytesPerPacket;
  for (size_t i = 0; i < queues_.size(); ++i) {
    std::copy_n(queues_[i].data() + delivered_, size, list.buffers()[i].data);
    list.buffers()[i].byteSize = size;
  }
  // Delivered bytes stay in the queues until the next pull, so that small reads don't shift the
  // rest each time. One offset serves every queue because they grow and drain together.
  delivered_ += size;
  for (uint32_t i = 0; descriptions && i < packets; ++i) {
    descriptions[i] = {int64_t{i} * output_.bytesPerPacket, 0, output_.bytesPerPacket};
  }
  return Status::Ok;
}

Status AudioConverterRecord::pull(AudioConverterInputProc supply, RefCon refCon, uint32_t packets) {
  // Must come before new output is appended, while delivered_ still counts from the front of the
  // queues.
  for (Bytes& queue : queues_) queue.erase(queue.begin(), queue.begin() + static_cast<ptrdiff_t>(delivered_));
  delivered_ = 0;

  AudioBufferList& list = *inputList_.restored();
  AudioPacketDescription* descriptions = nullptr;
  KV_TRY(supply(this, &packets, &list, &descriptions, refCon));
  // The supplier overwrites packets with the number it gave, and 0 marks the end. An error returns
  // before this line, so a later fill can ask again.
  ended_ = packets == 0;
  std::vector<ByteSpan> buffers(BufferCountOf(input_));
  if (!ended_ && list.count != buffers.size()) return Status::BadParameter;
  for (size_t i = 0; !ended_ && i < buffers.size(); ++i) {
    const AudioBuffer& buffer = list.buffers()[i];
    // Linear input must cover the packets claimed: 100 frames of 4 bytes need 400 bytes in each
    // buffer. Encoded packets vary in size, so there the buffer just has to hold something.
    const bool isShort = decoder_ ? buffer.byteSize == 0 : buffer.byteSize / input_.bytesPerFrame < packets;
    if (!buffer.data || isShort) return Status::BadParameter;
    buffers[i] = {buffer.data, buffer.byteSize};
  }
  if (!decoder_) return convertLinear(buffers, packets, ended_);

  decoded_.clear();
  // At the end this runs with an empty span, and whatever the decoder still yields is converted as
  // the last piece.
  KV_TRY(decoder_->run(buffers[0], decoded_));
  buffers[0] = decoded_;
  return convertLinear(buffers, decoded_.size() / linearInput().bytesPerFrame, ended_);
}

// Leaves the channel in samples_, at the output rate, or, where the rate stays, in doubles in unchanged_,
// which hold every sample exactly.
void AudioConverterRecord::convertChannel(size_t channel, const uint8_t* first, size_t frames, bool last) {
  if (resamplers_.empty()) {
    unchanged_.resize(frames);
    ReadFloatSamples<double>(linearInput(), first, linearInput().bytesPerFrame, unchanged_);
    return;
  }
  samples_.resize(frames);
  ReadFloatSamples<float>(linearInput(), first, linearInput().bytesPerFrame, samples_);
  // Output is added to what the vector holds, and finish() adds the filter's tail behind it. The
  // swap below keeps both allocations for the next channel.
  resampled_.clear();
  resamplers_[channel].process(samples_, resampled_);
  if (last) resamplers_[channel].finish(resampled_);
  samples_.swap(resampled_);
}

Status AudioConverterRecord::convertLinear(std::span<const ByteSpan> buffers, size_t frames, bool last) {
  const AudioStreamFormat& from = linearInput();
  const AudioStreamFormat& to = linearOutput();
  const bool copies = HaveSameSamples(from, to);
  // Integers that are not resampled are narrowed as integers are, by their top bits.
  const Narrowing narrowing =
      resamplers_.empty() && !(from.formatFlags & kPcmIsFloat) ? Narrowing::KeepTopBits : Narrowing::Round;
  toEncode_.clear();
  PacketCoder* const encoder = encoder_ ? &*encoder_ : wideEncoder_ ? &*wideEncoder_ : nullptr;
  const std::span<Bytes> outputs = encoder ? std::span(&toEncode_, 1) : std::span(queues_);
  // Taken before the loop, since the first channel already lengthens an interleaved buffer. For
  // 100 frames of 16-bit stereo, both channels resize it to start + 400, and channel 1 writes from
  // start + 2.
  const size_t start = outputs.front().size();

  for (size_t channel = 0; channel < from.channelsPerFrame; ++channel) {
    const auto [inputIndex, inputOffset] = PlaceOf(channel, from);
    const auto [outputIndex, outputOffset] = PlaceOf(channel, to);
    // At the end of input the spans can be empty, and indexing them would be out of bounds.
    const uint8_t* source = frames == 0 ? nullptr : &buffers[inputIndex][inputOffset];
    if (!copies) convertChannel(channel, source, frames, last);
    const size_t made = copies ? frames : resamplers_.empty() ? unchanged_.size() : samples_.size();
    if (made == 0) continue;

    outputs[outputIndex].resize(start + made * to.bytesPerFrame);
    uint8_t* destination = &outputs[outputIndex][start + outputOffset];
    if (copies) {
      CopySamples(from, source, to, destination, frames);
    } else if (resamplers_.empty()) {
      WriteFloatSamples<double>(to, unchanged_, destination, to.bytesPerFrame, narrowing);
    } else {
      WriteFloatSamples<float>(to, samples_, destination, to.bytesPerFrame);
    }
  }
  if (!encoder) return Status::Ok;
  // An empty run is kept for the end of the sound, where it lets the encoder finish, so a piece
  // that produced no samples must not reach the encoder.
  if (!toEncode_.empty()) KV_TRY(encoder->run(toEncode_, queues_.front()));
  return last ? encoder->run({}, queues_.front()) : Status::Ok;
}

namespace {

Status NewConverter(const AudioStreamFormat& input, const AudioStreamFormat& output, AudioConverter* result) {
  *result = nullptr;
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  // The unique_ptr frees the record if open() fails. After release() the caller owns it, until
  // DisposeConverter deletes it.
  auto converter = std::make_unique<AudioConverterRecord>();
  KV_TRY(converter->open(input, output));
  *result = converter.release();
  return Status::Ok;
}

Status DisposeConverter(AudioConverter converter) {
  delete converter;
  return Status::Ok;
}

Status Fill(AudioConverter converter, AudioConverterInputProc supply, RefCon refCon, uint32_t* packets,
            AudioBufferList* list, AudioPacketDescription* descriptions) {
  // descriptions may be null, in which case fill() writes none.
  if (!converter || !supply || !packets || !list) return Status::BadParameter;
  return converter->fill(supply, refCon, *packets, *list, descriptions);
}

const Services kServices{
    Serve(HostNewAudioConverter, NewConverter),
    Serve(HostDisposeAudioConverter, DisposeConverter),
    Serve(HostFillAudioConverterBuffer, Fill),
};

}  // namespace
}  // namespace kv
