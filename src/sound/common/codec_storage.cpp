#include "sound/common/codec_storage.h"

namespace kv::sound {
namespace {

// What the system heap must still have free after the storage, and the current heap's largest block.
constexpr uint32_t kSystemHeapSpare = 32000;
constexpr uint32_t kCurrentHeapSpare = 32768;

Status MemoryErrorOr(Status fallback) {
  const Status error = HostGetMemoryError();
  return error != Status::Ok ? error : fallback;
}

uint32_t LargestFreeBlock() {
  uint32_t total = 0;
  uint32_t largest = 0;
  HostGetFreeSpace(&total, &largest);
  return largest;
}

Result<Handle> AllocateInSystemHeap(size_t size) {
  HostReserveMemoryInSystemHeap(size);
  const Handle handle = HostAllocateHandleInSystemHeap(size);
  if (const Status error = HostGetMemoryError(); !handle || error != Status::Ok) {
    HostMemDisposeHandle(handle);
    return error != Status::Ok ? error : Status::OutOfMemory;
  }
  const Heap saved = HostGetCurrentHeap();
  HostSetCurrentHeap(HostGetSystemHeap());
  const uint32_t largest = LargestFreeBlock();
  HostSetCurrentHeap(saved);
  if (largest >= kSystemHeapSpare) return handle;

  // The largest block may be a fragment: what counts is whether one that large can still be had.
  if (const Handle probe = HostAllocateHandleInSystemHeap(kSystemHeapSpare)) {
    HostMemDisposeHandle(probe);
    return handle;
  }
  HostMemDisposeHandle(handle);
  return Status::OutOfMemory;
}

Result<Handle> AllocateInCurrentHeap(size_t size) {
  HostReserveMemory(size);
  const Handle handle = HostAllocateHandle(size);
  if (!handle) return MemoryErrorOr(Status::OutOfMemory);
  if (LargestFreeBlock() < kCurrentHeapSpare) {
    HostMemDisposeHandle(handle);
    return Status::OutOfMemory;
  }
  return handle;
}

}  // namespace

Result<Handle> AllocateCodecStorage(size_t size) {
  if (const Result<Handle> handle = AllocateInSystemHeap(size)) return *handle;
  return AllocateInCurrentHeap(size);
}

}  // namespace kv::sound
