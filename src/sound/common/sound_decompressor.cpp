#include "sound/common/sound_decompressor.h"

#include <algorithm>

namespace kv::sound {

void SoundDecompressor::produceWords() {
  output().format = "sowt"_4cc;
  output().sampleSize = 16;
}

Result<bool> SoundDecompressor::fetchCodedSamples() {
  if (!pending) {
    KV_TRY(fetch());
    wantsEndFirst = (pending->flags & kSoundFromTheEnd) != 0;
  }
  if (pending->sampleCount == 0) KV_TRY(fetch());
  if (needsNoConversion() || pending->sampleCount == 0) return false;
  output().channels = pending->channels;
  return true;
}

SoundDecompressor::Blocks SoundDecompressor::takeBlocks(const BlockGeometry& block, size_t limit,
                                                        bool fromTheEnd) {
  const size_t count = std::min<size_t>(pending->sampleCount / block.frames, limit);
  pending->sampleCount -= static_cast<uint32_t>(count * block.frames);
  const uint8_t* start = pending->buffer;
  if (fromTheEnd) return {start + size_t{pending->sampleCount} / block.frames * block.bytes, count};
  pending->buffer += count * block.bytes;
  return {start, count};
}

Status SoundDecompressor::acceptBytesOrWords(const SoundDataRecord& requested, SoundDataRecord** actual) {
  const bool bytes = requested.format == "raw "_4cc && requested.sampleSize == 8;
  const bool words = requested.format == "sowt"_4cc && requested.sampleSize == 16;
  return answerOutputRequest(bytes || words, requested, actual);
}

Status DecompressorSetSource(SoundDecompressor& link, SoundSourceId id, ComponentInstance source) {
  KV_TRY(SoundLinkSetSource(link, id, source));
  SoundDataRecord* actual = nullptr;
  return SoundComponentSetOutput(source, &link.output(), &actual);
}

Status DecompressorSetWordOutput(SoundDecompressor& link, const SoundDataRecord* requested,
                                 SoundDataRecord** actual) {
  if (!requested) return Status::BadParameter;
  link.output().sampleRate = requested->sampleRate;
  link.output().channels = requested->channels;
  return link.answerOutputRequest(requested->sampleSize == 16, *requested, actual);
}

SoundCompressionInfo BlockCompressionInfo(FourCC format, const BlockGeometry& block) {
  return {.format = format,
          .compressionID = kSoundFixedPackets,
          .samplesPerPacket = block.frames,
          .bytesPerPacket = static_cast<uint16_t>(block.bytes / block.channels),
          .bytesPerFrame = block.bytes,
          .bytesPerSample = 2};
}

}  // namespace kv::sound
