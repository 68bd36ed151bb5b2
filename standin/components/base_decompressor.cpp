// The base decompressor: turns the host's two requests into the band protocol of the decompressor that has
// targeted it.
#include <vector>

#include "base/numeric.h"
#include "host/image_codec.h"
#include "host/routine_table.h"
#include "standin/component_manager/registry.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {
namespace {

// One instance serves one target. The frame record outlives a call: the first band fills it in,
// and the later bands of the same frame draw with it.
struct BaseDecompressor {
  ComponentInstance self;
  ComponentInstance target;
  std::vector<uint64_t> frameState;
  FrameDecodeRecord frame{};
};

Status SetTarget(BaseDecompressor& base, ComponentInstance target) {
  base.target = target;
  return Status::Ok;
}

Status PreDecompress(BaseDecompressor& base, DecompressBandParams& params) {
  KV_TRY(ImageDecompressorPreflight(base.target, params));
  DecompressorSetupRecord setup{sizeof setup};
  KV_TRY(ImageDecompressorInitialize(base.target, setup));
  // The target states its need in bytes, and whole 64-bit words keep the memory aligned for what
  // it stores there: 20 bytes become 3 words, or 24 bytes. The state starts zeroed.
  base.frameState.assign(DivideRoundingUp<size_t>(setup.frameStateSize, sizeof(uint64_t)), 0);
  return Status::Ok;
}

// Counted from the top of the destination rectangle.
int FirstBandRow(const DecompressBandParams& params) {
  const bool scales =
      params.matrixType == MatrixType::Scale || params.matrixType == MatrixType::ScaleTranslate;
  return scales ? FixedRound(params.matrix->scaleY() * params.startLine) : params.startLine;
}

Status BandDecompress(BaseDecompressor& base, DecompressBandParams& params) {
  FrameDecodeRecord& frame = base.frame;
  // The data pointer, callbacks and frame state are taken from the first band. Assigning the whole
  // record also clears what the target left in it for the previous frame.
  if (params.conditionFlags & kFirstBand) {
    frame = {.data = params.data,
             .progress = params.progress,
             .loader = params.loader,
             .frameState = base.frameState.data()};
    Ignore(ImageDecompressorQueueStarting(base.target));
  }
  const int row = FirstBandRow(params);
  frame.destination = Surface::Of(params.destination, params.destinationRect).firstByte(row);
  frame.rowBytes = HostGetPixelMapRowBytes(params.destination);

  // The target gets a copy, so that its mask can point to the adjusted local record while the
  // caller's parameters keep theirs.
  DecompressBandParams band = params;
  BitMapRecord mask{};
  if (params.mask) {
    mask = *params.mask;
    // Moves the mask to the band's first row. With the destination's top at 10, a band row of 16
    // and mask bounds from 10, the base advances by 16 rows.
    mask.baseAddress += (params.destinationRect.top + row - mask.bounds.top) * mask.rowBytes;
    band.mask = &mask;
  }
  Status status = ImageDecompressorBeginBand(base.target, band, frame, 0);
  if (status == Status::Ok) {
    // Once a band has begun it is also ended, even if drawing failed, and the target learns the
    // drawing's status. A band that failed to begin is not ended.
    status = ImageDecompressorDrawBand(base.target, frame);
    Ignore(ImageDecompressorEndBand(base.target, frame, status, 0));
  }
  // A failure stops the queue at once, without waiting for the last band.
  if (status != Status::Ok || (params.conditionFlags & kLastBand))
    Ignore(ImageDecompressorQueueStopping(base.target));
  return status;
}

// Every band is finished before its call returns.
Status Busy() {
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<BaseDecompressor>(
    On<ComponentOpen, OpenWithInstanceStorage<BaseDecompressor>>,
    On<ComponentClose, CloseFreeInstanceStorage<BaseDecompressor>>,
    On<ComponentSetTarget, SetTarget>,
    On<ImageDecompressorPreDecompress, PreDecompress>,
    On<ImageDecompressorBandDecompress, BandDecompress>,
    On<ImageCodecBusy, Busy>);
// clang-format on

const BuiltInComponent kBase(DispatchComponentCall<kRoutines>,
                             {{kImageDecompressorType, kBaseDecompressorSubtype, kMakerCode},
                              "Base decompressor"});

}  // namespace
}  // namespace kv::standin
