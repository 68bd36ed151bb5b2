/*
 * Keeps one counted block of codec information in the component's shared value. `acquire` finds
 * the block or makes it, and the destructor gives up the hold; both run under one mutex, so
 * making, counting and freeing cannot interleave.
 */
#include "image_codecs/common/shared_codec_info.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "image_codecs/common/codec_info.h"

namespace kv {
namespace {

// The host's count of instances will not do: two that close at once would each leave the block to the other.
std::mutex holdersMutex;

void* ClearedProcessMemory(size_t size) {
  return std::calloc(1, size);
}

Status FreeProcessMemory(void* block) {
  std::free(block);
  return Status::Ok;
}

}  // namespace

const SharedCodecInfo::Memory SharedCodecInfo::kProcessMemory{ClearedProcessMemory, FreeProcessMemory};

SharedCodecInfo::~SharedCodecInfo() {
  // Without a successful `acquire` there is no hold to give back.
  if (!block_) return;
  const std::lock_guard lock(holdersMutex);
  if (--block_->holders > 0) return;
  // Cleared before the free and under the same lock, so the next `acquire` makes a new block
  // instead of finding a freed one.
  HostSetComponentSharedValue(self_, nullptr);
  Ignore(memory_.free(block_));
}

Status SharedCodecInfo::acquire(ComponentInstance self, int16_t codecInfoId) {
  const std::lock_guard lock(holdersMutex);
  auto* block = static_cast<Block*>(HostGetComponentSharedValue(self));
  if (!block) {
    CodecInfoRecord info;
    // Loaded before anything is allocated or shared, so a failure leaves nothing to undo.
    KV_TRY(LoadCodecInfo(self, codecInfoId, &info));
    void* memory = memory_.allocateClear(sizeof(Block));
    if (!memory) return Status::OutOfMemory;
    // Starts at 0 because the increment below counts the maker too.
    block = new (memory) Block{info, 0};
    HostSetComponentSharedValue(self, block);
  }
  ++block->holders;
  self_ = self;
  block_ = block;
  return Status::Ok;
}

Status SharedCodecInfo::copyCodecInfo(CodecInfoRecord* info) const {
  if (!info) return Status::BadParameter;
  if (!block_) return Status::BadInstance;
  *info = block_->codecInfo;
  return Status::Ok;
}

}  // namespace kv
