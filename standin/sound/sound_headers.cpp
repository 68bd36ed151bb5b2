// The heads of sound resources. Samples of more than 8 bits get a header that names their format, so that
// their byte order is never in doubt.
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "host/sound_mixer.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

constexpr uint16_t kSampledSynthesizer = 5;
constexpr uint16_t kBufferCommand = 0x8051;
// SetupHeader writes this many bytes ahead of the header proper: 2 + 2 + 2 + 4 for the synthesizer
// and then 2 + 2 + 2 + 4 for the command. A change to either group must change this number too.
constexpr uint32_t kHeaderOffset = 20;
constexpr uint8_t kStandardKind = 0x00;
constexpr uint8_t kCompressedKind = 0xFE;

Status SetupHeader(Handle sound, int16_t channels, UnsignedFixed rate, int16_t sampleSize, FourCC format,
                   int16_t baseNote, uint32_t dataBytes, int16_t* headSize) {
  if (channels <= 0 || !headSize) return Status::BadParameter;
  // Only 8-bit mono 'raw ' gets the short header, where a byte is a frame and so dataBytes serves
  // as the length. Other sound has its channel count in that field and its frame count further on.
  const bool standard = format == "raw "_4cc && sampleSize == 8 && channels == 1;
  SoundCompressionInfo info;
  const Status known = HostGetCompressionInfo(kSoundFixedPackets, format, channels, sampleSize, &info);

  ByteWriter head(BytesOf(sound));
  head.little<uint16_t>(1).little<uint16_t>(1).little<uint16_t>(kSampledSynthesizer).fill(4);
  head.little<uint16_t>(1).little<uint16_t>(kBufferCommand).fill(2).little<uint32_t>(kHeaderOffset);
  head.fill(4).little<uint32_t>(standard ? dataBytes : channels).little<uint32_t>(rate).fill(8);
  head.byte(standard ? kStandardKind : kCompressedKind).byte(static_cast<uint8_t>(baseNote));
  if (!standard) {
    // 400 bytes of 16-bit stereo, at 4 bytes a frame, give 100 frames. A format without a fixed
    // frame size gives 0 instead of a division by zero.
    head.little<uint32_t>(info.bytesPerFrame == 0 ? 0 : dataBytes / info.bytesPerFrame).fill(14);
    head.little<FourCC>(format).fill(12).little<int16_t>(kSoundFixedPackets).fill(4);
    head.little<int16_t>(sampleSize);
  }
  *headSize = static_cast<int16_t>(head.size());
  return head.ok() ? known : Status::BadParameter;
}

Status GetHeaderOffset(Handle sound, uint32_t* offset) {
  ByteReader reader(BytesOf(sound));
  // The offset is the last field before the header, so it starts at 20 - 4 = 16.
  reader.skip(kHeaderOffset - sizeof *offset);
  *offset = reader.little<uint32_t>();
  return reader.ok() ? Status::Ok : Status::BadParameter;
}

const Services kServices{
    Serve(HostSetupSoundHeader, SetupHeader),
    Serve(HostGetSoundHeaderOffset, GetHeaderOffset),
};

}  // namespace
}  // namespace kv::standin
