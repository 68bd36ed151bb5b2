/*
 * Builds the bytes that come before the samples in WAVE, AU and AIFF files, and the header inside
 * a sound resource. Both entry points, SoundFileHead and WriteSndResourceHeader, first pass the
 * description through WritableFormatOf, and the code behind them relies on its limits when it
 * divides by the packet size or converts the rate. SoundFileHead then hands over to one writer per
 * file type. The samples are not touched here: `dataBytes` only enters the size and count fields.
 */
#include <cmath>

#include "base/byte_writer.h"
#include "base/numeric.h"
#include "host/audio_formats.h"
#include "host/components.h"
#include "host/sound_mixer.h"
#include "movie_io/sound_exporter/file_types.h"

namespace kv {
namespace {

// Also tells AiffHead that plain AIFF will do; any other type calls for AIFC.
constexpr FourCC kUncompressed = "NONE"_4cc;
constexpr uint32_t kAifcVersion = 0xA2805140;

// Rounds to the nearest whole rate, so 22254.55 becomes 22255. WritableFormatOf keeps the rate
// within range.
uint32_t WholeRate(const AudioStreamFormat& format) {
  return AddHalfAndTruncate<uint32_t>(format.sampleRate);
}

// Sound of more than two channels or more than 16 bits is told in the extensible form, which names the
// speakers by a mask and the samples by a format identifier (here that of PCM, from the WAVE standard).
Result<Bytes> WaveHead(const AudioStreamFormat& format, Handle description, uint32_t dataBytes) {
  // The tags claim PCM without a look at `format.format`, so the description must already have
  // been fitted to WAVE.
  constexpr uint16_t kPcmTag = 1, kExtensibleTag = 0xFFFE;
  constexpr uint32_t kPlainFormatBytes = 16, kExtensibleFormatBytes = 40, kChunkHeadBytes = 8;
  constexpr uint16_t kExtensionBytes = 22;
  constexpr uint8_t kPcmFormatGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // Stereo of 16 bits stays plain; six channels of 16 bits or stereo of 24 bits are extensible.
  const bool extensible = format.channelsPerFrame > 2 || format.bitsPerChannel > 16;
  const uint32_t formatBytes = extensible ? kExtensibleFormatBytes : kPlainFormatBytes;
  // The exact size: 12 + 8 + 16 + 8 = 44 bytes for the plain form and 68 for the extensible one.
  Bytes bytes(12 + kChunkHeadBytes + formatBytes + kChunkHeadBytes);
  ByteWriter head(bytes);
  // The RIFF size leaves out its own eight bytes. With a plain head and 1000 bytes of data it is
  // 44 - 8 + 1000 = 1036.
  head.text("RIFF").little<uint32_t>(static_cast<uint32_t>(bytes.size()) - kChunkHeadBytes + dataBytes);
  head.text("WAVEfmt ").little<uint32_t>(formatBytes);
  head.little<uint16_t>(extensible ? kExtensibleTag : kPcmTag);
  head.little<uint16_t>(static_cast<uint16_t>(format.channelsPerFrame));
  // The second number is bytes per second. A packet of linear sound is one frame, so 44100 frames
  // of 4 bytes make 176400.
  head.little<uint32_t>(WholeRate(format)).little<uint32_t>(WholeRate(format) * format.bytesPerPacket);
  head.little<uint16_t>(static_cast<uint16_t>(format.bytesPerPacket));
  head.little<uint16_t>(static_cast<uint16_t>(format.bitsPerChannel));
  if (extensible) {
    KV_TRY_ASSIGN(const Bytes layout, SoundDescriptionProperty(description, kChannelLayoutProperty));
    head.little<uint16_t>(kExtensionBytes).little<uint16_t>(static_cast<uint16_t>(format.bitsPerChannel));
    head.little<uint32_t>(WaveChannelMask(layout)).bytes(kPcmFormatGuid);
  }
  head.text("data").little<uint32_t>(dataBytes);
  return bytes;
}

Result<uint32_t> AuEncoding(const AudioStreamFormat& format) {
  // Linear samples of n bytes are encoding n + 1.
  constexpr uint32_t kMuLawEncoding = 1, kALawEncoding = 27, kFloatEncoding = 6, kDoubleEncoding = 7;
  if (format.format == "ulaw"_4cc) return kMuLawEncoding;
  if (format.format == "alaw"_4cc) return kALawEncoding;
  const uint32_t bytes = format.bitsPerChannel / 8;
  // Single bytes have no order, so the big-endian flag is asked for only above 8 bits.
  if (format.format != kLinearPcmFormat || (bytes > 1 && !(format.formatFlags & kPcmIsBigEndian)))
    return Status::BadParameter;
  // Must precede the integer rule, which would give 32-bit floats encoding 5 instead of 6.
  if (format.formatFlags & kPcmIsFloat) return bytes == 8 ? kDoubleEncoding : kFloatEncoding;
  return bytes + 1;
}

Result<Bytes> AuHead(const AudioStreamFormat& format, uint32_t dataBytes) {
  // Six fields of four bytes each. The samples follow at once.
  constexpr uint32_t kDataOffset = 24;
  KV_TRY_ASSIGN(const uint32_t encoding, AuEncoding(format));
  Bytes bytes(kDataOffset);
  ByteWriter head(bytes);
  head.text(".snd").big<uint32_t>(kDataOffset).big<uint32_t>(dataBytes).big<uint32_t>(encoding);
  head.big<uint32_t>(WholeRate(format)).big<uint32_t>(format.channelsPerFrame);
  return bytes;
}

FourCC CompressionType(const AudioStreamFormat& format) {
  if (format.format != kLinearPcmFormat) return format.format;
  // Floats are settled before the signed flag is tested, as they need not carry it.
  if (format.formatFlags & kPcmIsFloat) return format.bitsPerChannel == 64 ? "fl64"_4cc : "fl32"_4cc;
  if (!(format.formatFlags & kPcmIsSignedInteger)) return "raw "_4cc;
  // Signed 8-bit samples have no byte order and count as uncompressed either way. Signed 16-bit
  // little-endian ones become 'sowt', which makes the file AIFC.
  return format.bitsPerChannel == 8 || (format.formatFlags & kPcmIsBigEndian) ? kUncompressed : "sowt"_4cc;
}

Result<PString> CompressionName(FourCC type) {
  if (type == "VOX3"_4cc) return PString("Voxa 3-to-1");
  if (type == "VOX6"_4cc) return PString("Voxa 6-to-1");
  // Decompressors are asked before compressors. A type that neither knows still gets a name, so a
  // lack of codecs does not fail the head.
  for (const FourCC kind : {kSoundDecompressorType, kSoundCompressorType}) {
    if (const Component codec = HostFindNextComponent({}, {kind, type})) return ComponentName(codec);
  }
  return PString("unknown");
}

// A positive number as the 80 bits of IEEE 754 extended precision.
void WriteExtended(ByteWriter& out, double value) {
  constexpr int kBias = 16383;
  int exponent = 0;
  // frexp gives a fraction from 0.5 up to 1, while the format counts from 1 up to 2, hence the
  // exponent less one. Its leading 1 is stored, so the fraction times 2^64 fills all 64 bits. For
  // 44100 the exponent is 16, which is written as 16398 (0x400E), and the fraction begins with
  // 0xAC44.
  const double fraction = std::frexp(value, &exponent);
  out.big<uint16_t>(static_cast<uint16_t>(exponent - 1 + kBias));
  out.big<uint64_t>(static_cast<uint64_t>(std::ldexp(fraction, 64)));
}

void WriteChunk(ByteWriter& out, FourCC type, ByteSpan contents) {
  // Lets callers pass an extension that the description lacks; no empty chunk is written.
  if (contents.empty()) return;
  out.big<FourCC>(type).big<uint32_t>(static_cast<uint32_t>(contents.size()));
  // Chunks start at even offsets. The pad byte is not part of the size: 5 bytes of contents are
  // told as 5 and take up 6.
  out.bytes(contents).fill(contents.size() % 2);
}

Result<Bytes> AiffHead(const AudioStreamFormat& format, Handle description, uint32_t dataBytes) {
  constexpr size_t kChannelExtensionHead = 4;
  constexpr size_t kRoomForFixedChunks = 512;
  const FourCC compression = CompressionType(format);
  const bool aifc = compression != kUncompressed;

  Bytes commonBytes(kRoomForFixedChunks);
  ByteWriter common(commonBytes);
  common.big<uint16_t>(static_cast<uint16_t>(format.channelsPerFrame));
  common.big<uint32_t>(dataBytes / format.bytesPerPacket);  // of compressed sound, the packets
  // Compressed formats may tell 0 bits, and 16 is written for them.
  common.big<uint16_t>(static_cast<uint16_t>(format.bitsPerChannel != 0 ? format.bitsPerChannel : 16));
  WriteExtended(common, format.sampleRate);
  if (aifc) {
    KV_TRY_ASSIGN(const PString name, CompressionName(compression));
    // The name's length byte counts towards its padding: 7 letters make 8 bytes and need none,
    // while 4 letters make 5 and get one more.
    common.big<FourCC>(compression).byte(name.length).text(name.view()).fill((name.size() + 1) % 2);
  }

  // The extensions copied below come out of the description, so its size bounds them. The surplus
  // is cut off at the end.
  Bytes bytes(kRoomForFixedChunks + BytesOf(description).size());
  ByteWriter head(bytes);
  head.text("FORM").fill(4).text(aifc ? "AIFC" : "AIFF");
  if (aifc) head.text("FVER").big<uint32_t>(4).big<uint32_t>(kAifcVersion);
  WriteChunk(head, "COMM"_4cc, common.written());
  KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(description, kWaveExtension));
  if (aifc) WriteChunk(head, kWaveExtension, BytesOf(wave));
  KV_TRY_ASSIGN(const OwnedHandle layout, SoundExtensionOf(description, kChannelLayoutExtension));
  // An extension no longer than its own head has no layout to tell.
  if (BytesOf(layout).size() > kChannelExtensionHead)
    WriteChunk(head, "CHAN"_4cc, BytesOf(layout).subspan(kChannelExtensionHead));
  // The chunk size includes the eight bytes of offset and block size that stand before the
  // samples.
  head.text("SSND").big<uint32_t>(dataBytes + 8).fill(8);
  // Fills the gap left after FORM. A plain head without a layout has 54 bytes, so 1001 bytes of
  // data give 54 - 8 + 1001 + 1 = 1048. The last 1 is a pad byte that has to follow odd data in
  // the file.
  head.patchBig<uint32_t>(4, static_cast<uint32_t>(head.size()) - 8 + dataBytes + dataBytes % 2);
  bytes.resize(head.size());
  return bytes;
}

// For a format that the host does not know.
Status CompleteCompressedHeader(Handle sound, const SoundDataRecord& format, uint32_t packets) {
  constexpr size_t kPacketCountAt = 22, kFormatAt = 40, kCompressionIdAt = 56, kSampleSizeAt = 62;
  uint32_t offset = 0;
  KV_TRY(HostGetSoundHeaderOffset(sound, &offset));
  ByteWriter resource(BytesOf(sound));
  // The host has already laid out these bytes, so they are claimed as written before fields among
  // them are patched.
  resource.claim(resource.remaining());
  resource.patchLittle<uint32_t>(offset + kPacketCountAt, packets);
  resource.patchLittle<FourCC>(offset + kFormatAt, format.format);
  resource.patchLittle<int16_t>(offset + kCompressionIdAt, kSoundFixedPackets);
  resource.patchLittle<uint16_t>(offset + kSampleSizeAt, format.sampleSize);
  return Status::Ok;
}

Result<AudioStreamFormat> WritableFormatOf(Handle description) {
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
  // A rate that is not a number fails these comparisons as well.
  const bool writable = format.bytesPerPacket != 0 && format.framesPerPacket != 0 && format.sampleRate >= 1 &&
                        format.sampleRate <= INT32_MAX;
  if (!writable) return Status::BadParameter;
  return format;
}

}  // namespace

Result<Bytes> SoundFileHead(SoundFileType type, Handle description, uint32_t dataBytes) {
  KV_TRY_ASSIGN(const AudioStreamFormat format, WritableFormatOf(description));
  if (type == SoundFileType::Wave) return WaveHead(format, description, dataBytes);
  if (type == SoundFileType::Au) return AuHead(format, dataBytes);
  if (type == SoundFileType::Aiff) return AiffHead(format, description, dataBytes);
  return Bytes();
}

Status WriteSndResourceHeader(Handle sound, Handle description, uint32_t dataBytes) {
  constexpr size_t kRoomForHead = 100;
  constexpr int16_t kMiddleC = 60;
  KV_TRY_ASSIGN(const AudioStreamFormat stream, WritableFormatOf(description));
  KV_TRY_ASSIGN(const LegacySoundFormat legacy, LegacySoundFormat::Of(description));
  const SoundDataRecord& format = legacy.sound;
  // Without data the handle is first given room for the host to write in and is cut to the true
  // head size at the end. With data its size is left alone.
  if (dataBytes == 0) KV_TRY(HostMemSetHandleSize(sound, kRoomForHead));
  int16_t headSize = 0;
  const Status status = HostSetupSoundHeader(sound, format.channels, format.sampleRate, format.sampleSize,
                                             format.format, kMiddleC, dataBytes, &headSize);
  // Only an unknown compression is mended by hand; any other failure is returned as it is.
  KV_TRY(status == Status::UnknownSoundCompression
             ? CompleteCompressedHeader(sound, format, dataBytes / stream.bytesPerPacket)
             : status);
  return dataBytes == 0 ? HostMemSetHandleSize(sound, headSize) : Status::Ok;
}

}  // namespace kv
