/*
 * Puts an 8-byte head in front of a block to record where it came from, so that EncoderFree can
 * release a block from any of the allocators alike. They request the size plus the head and hand
 * out the address just behind it. EncoderFree steps back to the head and picks the matching host
 * call, so it must be given exactly the address handed out.
 */
#include "h26x/common/encoder_memory.h"

#include <cstdint>
#include <cstring>

#include "host/memory.h"

namespace kv::h26x {
namespace {

// Each block follows a head whose first field is the temporary handle the block lies in, or null for a
// pointer block.
constexpr size_t kHeadSize = 8;
static_assert(sizeof(Handle) <= kHeadSize);

void* AfterHead(uint8_t* allocation, Handle temporary) {
  if (!allocation) return nullptr;
  std::memcpy(allocation, &temporary, sizeof temporary);
  return allocation + kHeadSize;
}

Handle HeadOf(void* block) {
  Handle temporary;
  std::memcpy(&temporary, static_cast<uint8_t*>(block) - kHeadSize, sizeof temporary);
  return temporary;
}

// The handle stays locked until EncoderFree, because callers keep a bare address. Clearing must
// come before AfterHead: the other way round it would wipe the handle from the head, and
// EncoderFree would take the block for a pointer.
void* FromTemporaryMemory(size_t total, bool clear) {
  Status error = Status::Ok;
  const Handle handle = HostAllocateTemporaryHandle(total, &error);
  if (!handle) return nullptr;
  HostLockTemporaryHandle(handle, &error);
  if (clear) std::memset(*handle, 0, total);
  return AfterHead(*handle, handle);
}

template <class Routine>
void* FromPointer(const Routine& allocate, size_t total) {
  return AfterHead(allocate(total), nullptr);
}

// Temporary memory comes first for a large block, and last for a small one.
template <class Heap, class SystemHeap>
void* Allocate(size_t size, bool clear, const Heap& heap, const SystemHeap& systemHeap) {
  // Without this check the sum could wrap: SIZE_MAX - 3 plus 8 gives 4, less than the head itself.
  if (size > SIZE_MAX - kHeadSize) return nullptr;
  const size_t total = size + kHeadSize;
  // The head counts: a request for 32720 bytes makes 32728 and is large, one for 32719 is small.
  const bool large = total >= kLargeEncoderBlock;
  if (large) {
    if (void* block = FromTemporaryMemory(total, clear)) return block;
  }
  if (void* block = FromPointer(heap, total)) return block;
  if (void* block = FromPointer(systemHeap, total)) return block;
  // A large block has already been refused by temporary memory, so it is not tried there again.
  return large ? nullptr : FromTemporaryMemory(total, clear);
}

template <class SystemHeap>
void* AllocateInSystemHeap(size_t size, const SystemHeap& systemHeap) {
  return size <= SIZE_MAX - kHeadSize ? FromPointer(systemHeap, size + kHeadSize) : nullptr;
}

}  // namespace

void* EncoderAlloc(size_t size) {
  return Allocate(size, false, HostAllocatePointer, HostAllocatePointerInSystemHeap);
}

void* EncoderAllocClear(size_t size) {
  return Allocate(size, true, HostAllocateClearedPointer, HostAllocateClearedPointerInSystemHeap);
}

void* EncoderAllocSystem(size_t size) {
  return AllocateInSystemHeap(size, HostAllocatePointerInSystemHeap);
}

void* EncoderAllocSystemClear(size_t size) {
  return AllocateInSystemHeap(size, HostAllocateClearedPointerInSystemHeap);
}

Status EncoderFree(void* block) {
  if (!block) return Status::Ok;
  const Handle temporary = HeadOf(block);
  if (!temporary) {
    HostDisposePointer(static_cast<uint8_t*>(block) - kHeadSize);
    return HostGetMemoryError();
  }
  Status error = Status::Ok;
  HostUnlockTemporaryHandle(temporary, &error);
  HostDisposeTemporaryHandle(temporary, &error);
  return error;
}

}  // namespace kv::h26x
