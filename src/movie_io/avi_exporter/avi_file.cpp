/*
 * Writes chunks straight to the output, behind a gap that finish fills with the RIFF head, the
 * header list and the head of the chunk list. A chunk goes out whole through writeChunk, or in
 * pieces between beginChunk and endChunk; both ways end in closeChunk, which pads it and enters it
 * in the index. One member holds the start of the current chunk, so chunks cannot nest, and finish
 * has to come after the last of them.
 */
#include "movie_io/avi_exporter/avi_file.h"

#include <array>

#include "movie_io/avi_exporter/avi_headers.h"

namespace kv {
namespace {

std::array<uint8_t, kRiffChunkHeadSize> ChunkHead(FourCC id, uint64_t dataSize) {
  std::array<uint8_t, kRiffChunkHeadSize> head;
  ByteWriter(head).big<FourCC>(id).little<uint32_t>(static_cast<uint32_t>(dataSize));
  return head;
}

// `wholeSize` counts the head too.
std::array<uint8_t, kRiffListHeadSize> ListHead(FourCC id, uint64_t wholeSize, FourCC type) {
  std::array<uint8_t, kRiffListHeadSize> head;
  ByteWriter(head).bytes(ChunkHead(id, wholeSize - kRiffChunkHeadSize)).big<FourCC>(type);
  return head;
}

}  // namespace

// With a header list of 500 bytes, the chunk list's head goes to 12 + 500 = 512 and the first
// chunk to 524.
AviFile::AviFile(OutputFile output, size_t headerListSize)
    : output_(std::move(output)), chunkListOffset_(kRiffListHeadSize + headerListSize) {
  output_.skip(chunkListOffset_ + kRiffListHeadSize);
}

Status AviFile::writeChunk(FourCC id, ByteSpan data, uint32_t indexFlags) {
  KV_TRY(checkRoomFor(kRiffChunkHeadSize + data.size()));
  chunkOffset_ = output_.offset();
  KV_TRY(output_.append(ChunkHead(id, data.size())));
  KV_TRY(output_.append(data));
  return closeChunk(id, indexFlags);
}

void AviFile::beginChunk() {
  chunkOffset_ = output_.offset();
  output_.skip(kRiffChunkHeadSize);
}

Status AviFile::appendToChunk(ByteSpan data) {
  KV_TRY(checkRoomFor(data.size()));
  return output_.append(data);
}

Status AviFile::endChunk(FourCC id, uint32_t indexFlags) {
  // Measured before closeChunk pads the chunk, so that the head states the data alone.
  KV_TRY(output_.writeAt(chunkOffset_, ChunkHead(id, output_.offset() - chunkOffset_ - kRiffChunkHeadSize)));
  return closeChunk(id, indexFlags);
}

// `headerList` must have the size given to the constructor, or it would leave a hole or run into
// the chunk list.
Status AviFile::finish(ByteSpan headerList) {
  // Taken before the index is appended, since the index follows the chunk list and is no part of
  // it.
  const uint64_t chunkListSize = output_.offset() - chunkListOffset_;
  KV_TRY(output_.writeAt(chunkListOffset_, ListHead("LIST"_4cc, chunkListSize, "movi"_4cc)));
  KV_TRY(output_.append(ChunkHead("idx1"_4cc, index_.size())));
  KV_TRY(index_.writeTo([this](ByteSpan piece) { return output_.append(piece); }));
  KV_TRY_ASSIGN(const uint64_t fileSize, output_.size());

  KV_TRY(output_.writeAt(0, ListHead("RIFF"_4cc, fileSize, "AVI "_4cc)));
  return output_.writeAt(kRiffListHeadSize, headerList);
}

Status AviFile::checkRoomFor(size_t count) const {
  constexpr size_t kPadding = 1;
  // Room for the index is kept from the start, so that finish can still append it when the last
  // chunk has just fitted.
  const uint64_t indexSize = index_.size() + kRiffChunkHeadSize + kAviIndexEntrySize;
  return output_.offset() + count + kPadding + indexSize > UINT32_MAX ? Status::OffsetTooLarge : Status::Ok;
}

// The offsets in the index count from the start of the file, which readers tell from the first of them.
Status AviFile::closeChunk(FourCC id, uint32_t indexFlags) {
  // Neither head nor padding counts: 5 bytes of data are entered as 5, and a zero byte follows
  // them.
  const auto size = static_cast<uint32_t>(output_.offset() - chunkOffset_ - kRiffChunkHeadSize);
  index_.add(id, indexFlags, static_cast<uint32_t>(chunkOffset_), size);
  constexpr uint8_t kZero[] = {0};
  return size % 2 != 0 ? output_.append(kZero) : Status::Ok;
}

}  // namespace kv
