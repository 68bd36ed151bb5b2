// The zlib data compressor: a whole buffer in one call, or a stream in pieces.
#include "host/data_codec.h"
#include "shell/component.h"
#include "sound/zlib/deflate_stream.h"

namespace kv {
namespace {

struct ZlibCompressorGlobals {
  ComponentInstance self;
  // Shared by both ways of compressing, so ZlibCompress drops a stream that ZlibCompressPartial
  // has begun.
  DeflateStream stream;
};

Status ZlibCompressorOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<ZlibCompressorGlobals>(self));
  return globals->stream.open();
}

Status ZlibMaxCompressedSize(uint32_t sourceSize, uint32_t* size) {
  // The source plus a hundredth plus 16: 1000 bytes give 1026. The sum is made in 64 bits, so a
  // source near 4 GiB is refused and does not wrap to a small size.
  const uint64_t limit = uint64_t{sourceSize} + sourceSize / 100 + 16;
  if (!size || limit > UINT32_MAX) return Status::BadParameter;
  *size = static_cast<uint32_t>(limit);
  return Status::Ok;
}

Status ZlibCompress(ZlibCompressorGlobals& globals, const uint8_t* source, uint32_t sourceSize,
                    uint8_t* destination, uint32_t destinationSize, uint32_t* compressedSize,
                    uint32_t* slop) {
  if (!compressedSize || !slop) return Status::BadParameter;
  KV_TRY(globals.stream.restart());

  // Both totals start at 0, so the output total ends up as the compressed size.
  DeflateCursor cursor{source, sourceSize, 0, destination, destinationSize, 0};
  // With all input given as final, the stream ends only if everything fitted. The caller's sizes
  // are written only in that case.
  KV_TRY_ASSIGN(const bool finished, globals.stream.compress(cursor, true));
  if (!finished) return Status::BadParameter;  // the destination is too small
  *compressedSize = cursor.outputTotal;
  *slop = 0;
  return Status::Ok;
}

// The caller keeps the cursor between calls and the instance keeps the stream. While finished
// comes back false after a final call, the caller goes on with fresh output space and isFinal
// still set, as zlib requires.
Status ZlibCompressPartial(ZlibCompressorGlobals& globals, const uint8_t** input, uint32_t* inputCount,
                           uint32_t* inputTotal, uint8_t** output, uint32_t* outputCount,
                           uint32_t* outputTotal, bool isFinal, bool* finished) {
  if (!input || !inputCount || !inputTotal || !output || !outputCount || !outputTotal || !finished) {
    return Status::BadParameter;
  }
  DeflateCursor cursor{*input, *inputCount, *inputTotal, *output, *outputCount, *outputTotal};
  // Kept as a result and not returned at once, because the caller's cursor must be written back on
  // failure as well. In that case finished stays as it was.
  const Result<bool> ended = globals.stream.compress(cursor, isFinal);

  *input = cursor.input;
  *inputCount = cursor.inputCount;
  *inputTotal = cursor.inputTotal;
  *output = cursor.output;
  *outputCount = cursor.outputCount;
  *outputTotal = cursor.outputTotal;
  if (ended) *finished = *ended;
  return ended.status();
}

// clang-format off
constexpr auto kRoutines = RoutineTable<ZlibCompressorGlobals>(
    On<ComponentOpen, ZlibCompressorOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<ZlibCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion10011>,
    On<DataCodecMaxCompressedSize, ZlibMaxCompressedSize>,
    On<DataCodecCompress, ZlibCompress>,
    On<DataCodecCompressPartial, ZlibCompressPartial>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(zlibCompressorComponentDispatch, kRoutines);

}  // namespace kv
