/*
 * Wraps a sound converter so that coded packets can be turned into 16-bit linear samples or back.
 * Open fixes the direction and both formats; a cookie may then be set, and measure reads the
 * packet sizes that result. Sound goes through run, which starts the conversion on its first call,
 * keeps that fact in begun_, and reuses one scratch buffer for its output. A call to run with
 * empty input flushes the codec and ends the stream.
 */
#include "standin/audio/packet_coder.h"

#include <algorithm>

#include "host/wave_list.h"
#include "standin/audio/stream_formats.h"

namespace kv::standin {
namespace {

constexpr uint32_t kInputBytesPerPiece = 16 * 1024;

}  // namespace

Result<PacketCoder> PacketCoder::Open(const AudioStreamFormat& coded, Direction direction) {
  PacketCoder coder;
  coder.direction_ = direction;
  coder.linear_ = {
      .sampleRate = coded.sampleRate, .format = kLinearPcmFormat, .channelsPerFrame = coded.channelsPerFrame};
  // With no bit depth or flags given, completion chooses signed 16-bit interleaved samples, so
  // stereo comes to 4 bytes per frame.
  KV_TRY(HostCompleteStreamFormat(&coder.linear_));

  // Neither a decoder nor a linear coder has a use for the rate, so one beyond 16.16 may as well be the
  // highest.
  const double rate = std::min(double{coded.sampleRate}, kEncodedRates.maximum);
  SoundDataRecord from{.format = coded.format,
                       .channels = static_cast<uint16_t>(coded.channelsPerFrame),
                       .sampleSize = 16,
                       .sampleRate = static_cast<UnsignedFixed>(rate * kFixedOne)};
  // Both ends share channels, sample size and rate, and differ in format alone, so the converter
  // has no resampling to do.
  SoundDataRecord to = from;
  (direction == Direction::Decode ? to : from).format = "sowt"_4cc;
  const Status status = HostOpenSoundConverter(from, to, coder.converter_.out());
  if (status != Status::Ok) return status == Status::OutOfMemory ? status : Status::WrongFormat;
  return coder;
}

Result<Bytes> PacketCoder::cookie() const {
  OwnedHandle list;
  const Status status = HostGetSoundConverterInfo(converter_, kSoundInfoWaveList, list.out());
  // A codec that doesn't know this selector has no settings, which leaves the list empty and is no
  // failure.
  if (status != Status::UnknownSoundInfo) KV_TRY(status);
  return CopyOf(BytesOf(list));
}

Status PacketCoder::setCookie(ByteSpan cookie) {
  const FourCC code = direction_ == Direction::Encode ? kSoundInfoCompressorWaveList : kSoundInfoWaveList;
  // The terminated list is a temporary that lives until the end of this statement, so its data is
  // valid just for the call.
  return HostSetSoundConverterInfo(converter_, code, TerminatedWaveList(cookie).data());
}

Status PacketCoder::measure(AudioStreamFormat& coded) const {
  SoundCompressionInfo info;
  uint32_t packetBytes = 0;
  KV_TRY(HostGetSoundConverterInfo(converter_, kSoundInfoCompression, &info));
  KV_TRY(HostGetSoundConverterInfo(converter_, kSoundConverterLargestPacket, &packetBytes));
  coded.framesPerPacket = info.samplesPerPacket;
  coded.bytesPerPacket = packetBytes;
  // A frame has a size of its own only when a packet holds exactly one; otherwise 0 says that it
  // has none.
  coded.bytesPerFrame = info.samplesPerPacket == 1 ? packetBytes : 0;
  return Status::Ok;
}

Status PacketCoder::run(ByteSpan input, Bytes& output) {
  if (!std::exchange(begun_, true)) KV_TRY(HostBeginSoundConversion(converter_));
  uint32_t inputBytes = 0;
  uint32_t outputBytes = 0;
  KV_TRY(
      HostGetSoundConverterBufferSizes(converter_, kInputBytesPerPiece, nullptr, &inputBytes, &outputBytes));
  piece_.resize(outputBytes);
  // The body runs at least once, so empty input reaches the ending call. With room for 16384
  // bytes, an input of 40000 goes in as 16384, 16384 and 7232, and the loop stops without ending
  // the stream.
  do {
    const auto taken = static_cast<uint32_t>(std::min<size_t>(input.size(), inputBytes));
    uint32_t made = 0;
    KV_TRY(taken == 0
               ? HostEndSoundConversion(converter_, piece_.data(), nullptr, &made)
               : HostConvertSoundBuffer(converter_, input.data(), taken, piece_.data(), nullptr, &made));
    output.insert(output.end(), piece_.begin(), piece_.begin() + made);
    input = input.subspan(taken);
  } while (!input.empty());
  return Status::Ok;
}

}  // namespace kv::standin
