/*
 * Walks the commands of a sound resource to its header and turns that into a sound description,
 * the place of the samples and a frame count. A standard header means one channel of 8 bits. The
 * two long kinds state their channels and sample size, and a compressed one also has an ID that
 * selects the format. Last, the frame count is limited to the bytes that follow the header.
 */
#include "movie_io/common/sound_resource.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "host/sound.h"
#include "host/system.h"

namespace kv {
namespace {

constexpr uint16_t kFormatWithModifiers = 1;
constexpr uint16_t kFormatWithReferenceCount = 2;
constexpr size_t kModifierSize = 6;
constexpr uint16_t kSoundCommand = 0x8050;
constexpr uint16_t kBufferCommand = 0x8051;

// The cast from the header's byte can yield values not listed here; ParseSoundResourceHeader()
// refuses them.
enum class HeaderKind : uint8_t { Standard = 0x00, Compressed = 0xFE, Extended = 0xFF };

constexpr size_t kStandardHeaderSize = 22;
constexpr size_t kLongHeaderSize = 64;

// Places in a header.
constexpr size_t kSampleCountAt = 4;  // the long kinds have their channel count here
constexpr size_t kRateAt = 8;
constexpr size_t kKindAt = 20;
constexpr size_t kFrameCountAt = 22;
constexpr size_t kFormatAt = 40;
constexpr size_t kExtendedSampleSizeAt = 48;
constexpr size_t kCompressionIdAt = 56;
constexpr size_t kCompressedSampleSizeAt = 62;

constexpr uint32_t kVoxaSamplesPerPacket = 6;

Result<size_t> FindHeader(ByteSpan resource) {
  ByteReader reader(resource);
  const uint16_t format = reader.little<uint16_t>();
  const uint16_t count = reader.little<uint16_t>();
  if (format != kFormatWithModifiers && format != kFormatWithReferenceCount) return Status::BadParameter;
  // In the first format the count is of modifiers, 6 bytes each, so two of them put the number of
  // commands at byte 4 + 12 = 16. In the second it takes no further room and is ignored.
  if (format == kFormatWithModifiers) reader.skip(count * kModifierSize);

  for (int left = reader.little<uint16_t>(); left > 0; --left) {
    const uint16_t command = reader.little<uint16_t>();
    reader.skip(sizeof(int16_t));
    const uint32_t offset = reader.little<uint32_t>();
    // A command count that is larger than the resource can hold ends the search here, before an
    // offset that was not really read is used.
    if (!reader.ok()) break;
    // The first matching command wins. Its offset counts from the start of the resource.
    if (command == kSoundCommand || command == kBufferCommand) return size_t{offset};
  }
  return Status::BadParameter;
}

void DescribeLinear(SoundResourceHeader& sound, bool nativeSamples) {
  SoundFormatDescription& description = sound.description;
  description.format = description.sampleSize <= 8 ? "raw "_4cc : nativeSamples ? "sowt"_4cc : "twos"_4cc;
  // Stereo of 16 bits gives 2 * 2 = 4 bytes. A sample size below 8 gives 0, which the parser
  // refuses.
  sound.bytesPerFrame = description.sampleSize / 8 * description.channels;
}

Status DescribeCompressed(SoundResourceHeader& sound, const uint8_t* header, bool nativeSamples) {
  SoundFormatDescription& description = sound.description;
  const int16_t id = LoadLittle<int16_t>(header + kCompressionIdAt);
  if (id == kSoundVoxa3 || id == kSoundVoxa6) {
    description.format = id == kSoundVoxa3 ? "VOX3"_4cc : "VOX6"_4cc;
    // For six samples of one channel, VOX3 takes 2 bytes and VOX6 takes 1, so a stereo VOX3 packet
    // is 4 bytes.
    sound.bytesPerFrame = (id == kSoundVoxa3 ? 2 : 1) * description.channels;
    sound.samplesPerFrame = kVoxaSamplesPerPacket;
    return Status::Ok;
  }
  // Uncompressed samples of more than 8 bits in native order do not stop here but are described by
  // the host below. That is why DescribeLinear() can be told false.
  if (id == kSoundUncompressed && (description.sampleSize <= 8 || !nativeSamples)) {
    DescribeLinear(sound, false);
    return Status::Ok;
  }

  if (!HasSystemAttribute(kSoundAttribute, kSoundHasCompressionInfo)) return Status::UnknownSoundCompression;
  SoundCompressionInfo info;
  KV_TRY(HostGetCompressionInfo(id, LoadLittle<FourCC>(header + kFormatAt), description.channels,
                                description.sampleSize, &info));
  description.format = info.format;
  sound.bytesPerFrame = info.bytesPerFrame;
  sound.samplesPerFrame = info.samplesPerPacket;
  return Status::Ok;
}

Status ReadLongHeader(SoundResourceHeader& sound, const uint8_t* header, HeaderKind kind,
                      bool nativeSamples) {
  const bool compressed = kind == HeaderKind::Compressed;
  SoundFormatDescription& description = sound.description;
  description.channels = LoadLittle<int16_t>(header + kSampleCountAt);
  description.sampleSize =
      LoadLittle<int16_t>(header + (compressed ? kCompressedSampleSizeAt : kExtendedSampleSizeAt));
  // A sample size of 0 passes this check; linear sound that has it is refused later, for its frame
  // of 0 bytes.
  if (description.channels <= 0 || description.sampleSize < 0) return Status::BadParameter;
  sound.frameCount = LoadLittle<uint32_t>(header + kFrameCountAt);
  if (compressed) return DescribeCompressed(sound, header, nativeSamples);
  DescribeLinear(sound, nativeSamples);
  return Status::Ok;
}

}  // namespace

Result<SoundResourceHeader> ParseSoundResourceHeader(ByteSpan resource, bool nativeSamples) {
  SoundResourceHeader sound;
  KV_TRY_ASSIGN(sound.headerOffset, FindHeader(resource));
  ByteReader reader(resource);
  reader.seek(sound.headerOffset);
  const uint8_t* header = reader.bytes(kStandardHeaderSize).data();
  if (!reader.ok()) return Status::BadParameter;
  sound.description.sampleRate = LoadLittle<UnsignedFixed>(header + kRateAt);

  const auto kind = static_cast<HeaderKind>(header[kKindAt]);
  if (kind == HeaderKind::Standard) {
    sound.description.channels = 1;
    sound.description.sampleSize = 8;
    sound.frameCount = LoadLittle<uint32_t>(header + kSampleCountAt);
    DescribeLinear(sound, nativeSamples);
  } else {
    // The standard part has been read, so 64 - 22 = 42 bytes remain of a long header, and the
    // reader then stands at the samples. This must succeed before ReadLongHeader(), which reads
    // through the bare pointer as far as the last of the 64 bytes.
    reader.skip(kLongHeaderSize - kStandardHeaderSize);
    if (!reader.ok() || (kind != HeaderKind::Extended && kind != HeaderKind::Compressed))
      return Status::BadParameter;
    KV_TRY(ReadLongHeader(sound, header, kind, nativeSamples));
  }

  // Has to precede the division by bytesPerFrame below.
  if (sound.bytesPerFrame == 0 || sound.samplesPerFrame == 0) return Status::BadParameter;
  sound.dataOffset = reader.position();
  // A header that claims 1000 frames of 4 bytes with only 3000 bytes behind it gets 750.
  sound.frameCount =
      static_cast<uint32_t>(std::min<size_t>(sound.frameCount, reader.remaining() / sound.bytesPerFrame));
  return sound;
}

}  // namespace kv
