#include "h26x/common/shared_tables.h"

#include <mutex>

#include "h26x/common/encoder_memory.h"
#include "image_codecs/common/codec_info.h"

namespace kv::h26x {
namespace {

// The host's count of instances will not do: two that close at once would each leave the block to the other.
std::mutex holdersMutex;

}  // namespace

SharedTables::~SharedTables() {
  if (!block_) return;
  const std::lock_guard lock(holdersMutex);
  if (--block_->holders > 0) return;
  HostSetComponentSharedValue(self_, nullptr);
  Ignore(EncoderFree(block_));
}

Status SharedTables::acquire(ComponentInstance self, int16_t codecInfoId) {
  const std::lock_guard lock(holdersMutex);
  auto* block = static_cast<Block*>(HostGetComponentSharedValue(self));
  if (!block) {
    CodecInfoRecord info;
    KV_TRY(LoadCodecInfo(self, codecInfoId, &info));
    void* memory = EncoderAllocSystemClear(sizeof(Block));
    if (!memory) return Status::OutOfMemory;
    block = new (memory) Block{info, 0};
    HostSetComponentSharedValue(self, block);
  }
  ++block->holders;
  self_ = self;
  block_ = block;
  return Status::Ok;
}

Status SharedTables::copyCodecInfo(CodecInfoRecord* info) const {
  if (!info) return Status::BadParameter;
  if (!block_) return Status::BadInstance;
  *info = block_->codecInfo;
  return Status::Ok;
}

}  // namespace kv::h26x
