/*
 * Wraps a z_stream whose position is loaded from the caller's cursor before each deflate call and
 * stored back after it, while the compression state stays inside.
 */
#include "sound/zlib/deflate_stream.h"

#include "host/memory.h"

namespace kv {
namespace {

void* Allocate(void*, uInt items, uInt size) {
  // Widened before multiplying, so the product does not wrap at 32 bits where size_t is larger.
  return HostMemAllocateClearedPointer(size_t{items} * size, nullptr);
}

void Release(void*, void* block) {
  HostMemDisposePointer(block);
}

Status StatusOf(int zlibResult) {
  if (zlibResult == Z_OK || zlibResult == Z_STREAM_END) return Status::Ok;
  // This includes Z_BUF_ERROR, which zlib gives when it can make no progress.
  return zlibResult == Z_MEM_ERROR ? Status::OutOfMemory : Status::BadParameter;
}

}  // namespace

DeflateStream::~DeflateStream() {
  // Harmless on a stream that never opened.
  deflateEnd(&stream_);
}

Status DeflateStream::open() {
  stream_.zalloc = Allocate;
  stream_.zfree = Release;
  return StatusOf(deflateInit(&stream_, Z_DEFAULT_COMPRESSION));
}

Status DeflateStream::restart() {
  // A stream that has compressed nothing since it was opened or reset needs no reset.
  return std::exchange(used_, false) ? StatusOf(deflateReset(&stream_)) : Status::Ok;
}

Result<bool> DeflateStream::compress(DeflateCursor& cursor, bool isFinal) {
  // Set before deflate runs, so that a failed call also leads to a reset.
  used_ = true;
  stream_.next_in = cursor.input;
  stream_.avail_in = cursor.inputCount;
  stream_.total_in = cursor.inputTotal;
  stream_.next_out = cursor.output;
  stream_.avail_out = cursor.outputCount;
  stream_.total_out = cursor.outputTotal;

  const int result = deflate(&stream_, isFinal ? Z_FINISH : Z_NO_FLUSH);

  // Comes before the status check, so the cursor is up to date on failure too.
  cursor = {stream_.next_in,  stream_.avail_in,  static_cast<uint32_t>(stream_.total_in),
            stream_.next_out, stream_.avail_out, static_cast<uint32_t>(stream_.total_out)};
  KV_TRY(StatusOf(result));
  return result == Z_STREAM_END;
}

}  // namespace kv
