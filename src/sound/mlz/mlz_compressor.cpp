// The MLZ data compressor: a whole buffer in one call.
#include "host/data_codec.h"
#include "shell/component.h"
#include "sound/mlz/mlz_encoder.h"

namespace kv {
namespace {

struct MlzCompressorGlobals {
  ComponentInstance self;
  MlzTreeContext trees;
};

Status MlzMaxCompressedSize(uint32_t sourceSize, uint32_t* size) {
  if (!size || sourceSize > UINT32_MAX - kMlzMaxExcess) return Status::BadParameter;
  *size = sourceSize + kMlzMaxExcess;
  return Status::Ok;
}

// Callers need not state the destination's size: it is the maximum compressed size.
Status MlzCompress(MlzCompressorGlobals& globals, const uint8_t* source, uint32_t sourceSize,
                   uint8_t* destination, uint32_t, uint32_t* compressedSize, uint32_t* slop) {
  if (!source || !destination || !compressedSize || !slop) return Status::BadParameter;
  uint32_t capacity = 0;
  KV_TRY(MlzMaxCompressedSize(sourceSize, &capacity));

  const auto outcome = MlzEncode(globals.trees, {source, sourceSize}, {destination, capacity});
  if (!outcome) return Status::Unimplemented;  // the protocol's answer for data that does not get smaller
  *compressedSize = outcome->size;
  *slop = outcome->slop;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MlzCompressorGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MlzCompressorGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MlzCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion10011>,
    On<DataCodecMaxCompressedSize, MlzMaxCompressedSize>,
    On<DataCodecCompress, MlzCompress>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(MLZCompressorComponentDispatch, kRoutines);

}  // namespace kv
