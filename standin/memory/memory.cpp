// Handles, pointers and heap blocks. Every block is exactly as large as asked, so that a sanitizer sees any
// overrun, and any use of an address from before a resize.
#include "host/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/memory/heap_space.h"

namespace kv {

// The two heaps of the classic calls are both this module's memory. Each tells a largest free block, which a
// test may lower; an allocation larger than it fails there.
struct HostHeap {
  // 268,435,456 bytes. This limits each single request, and allocating does not use it up.
  static constexpr uint32_t kDefaultLargestBlock = 1u << 28;

  uint32_t largestBlock = kDefaultLargestBlock;
};

}  // namespace kv

namespace kv::standin {
namespace {

// A negative size converted to size_t lands far above this and is refused. The limit also keeps
// the sum of block head and size from overflowing.
constexpr size_t kMaxBlockSize = INT32_MAX;

// Each thread has its own last error. Calls that take a Status pointer or return a Status leave it
// alone.
thread_local Status memoryError = Status::Ok;

bool MayAllocate(size_t size) {
  // An oversized request is refused before ShouldFail is asked.
  return size <= kMaxBlockSize && !ShouldFail(Fallible::Allocation);
}

template <class Pointer>
Pointer Report(Pointer result, Status* error) {
  // Callers may pass a null error when the pointer alone tells them enough.
  if (error) *error = result ? Status::Ok : Status::OutOfMemory;
  return result;
}

// Stands in front of a pointer's or heap block's bytes.
struct alignas(8) BlockHead {
  // The alignment makes the head's size a multiple of 8, so the bytes behind it stay aligned to 8
  // as well.
  Counted counted{"pointer"};
};

// Returns the address just past the head, which FreeBlock relies on to find the start again. A
// size of zero still gives a non-null block, because the head is always allocated.
void* AllocateBlock(size_t size, Status* error) {
  void* memory = MayAllocate(size) ? std::calloc(1, sizeof(BlockHead) + size) : nullptr;
  if (!memory) return Report<void*>(nullptr, error);
  BlockHead* head = new (memory) BlockHead;
  return Report(head + 1, error);
}

void FreeBlock(void* block) {
  if (!block) return;
  BlockHead* head = static_cast<BlockHead*>(block) - 1;
  // The head was built by placement new in calloc memory, so its destructor must be called by hand
  // before the memory is freed.
  head->~BlockHead();
  std::free(head);
}

struct HandleRecord {
  // Deleting the record frees its bytes too, so disposing of a handle is a single delete.
  ~HandleRecord() { std::free(data); }

  uint8_t* data = nullptr;  // first, because the handle points here
  size_t size = 0;
  uint8_t state = 0;
  Counted counted{"handle"};
};

// A Handle is the address of the record's data field, so this cast holds only while that field
// stays at offset zero. Null is not handled here; callers test for it first.
HandleRecord& RecordBehind(Handle handle) {
  return *reinterpret_cast<HandleRecord*>(handle);
}

Handle AllocateHandle(size_t size, Status* error) {
  // At least one byte is requested, because calloc may return null for zero, and that would look
  // like a failure. The record still keeps the size as asked.
  void* data = MayAllocate(size) ? std::calloc(1, std::max<size_t>(size, 1)) : nullptr;
  return Report(data ? &(new HandleRecord{static_cast<uint8_t*>(data), size})->data : nullptr, error);
}

// Uses the same record as an ordinary handle, so the size, state and replace functions work on
// both kinds.
Handle AllocateTemporaryHandle(size_t size, Status* error) {
  void* data = MayAllocate(size) ? std::calloc(1, std::max<size_t>(size, 1)) : nullptr;
  if (!data) return Report<Handle>(nullptr, error);
  // Counted apart, so that a test sees which memory a block came from.
  return Report(&(new HandleRecord{static_cast<uint8_t*>(data), size, 0, Counted("temporary handle")})->data,
                error);
}

// A memory error is kept for the caller, as after the classic calls.
uint8_t* AllocatePointer(size_t size) {
  return static_cast<uint8_t*>(AllocateBlock(size, &memoryError));
}

size_t GetHandleSize(Handle handle) {
  return handle ? RecordBehind(handle).size : 0;
}

// New bytes are zero.
Status SetHandleSize(Handle handle, size_t size) {
  if (!handle) return Status::NullHandle;
  HandleRecord& record = RecordBehind(handle);
  const bool locked = record.state & kHandleLocked;
  // A locked handle must keep its address, and growing could move it, so growth is refused. An
  // unlocked one may grow if the allocation is allowed.
  if (size > record.size && (locked || !MayAllocate(size))) return Status::OutOfMemory;

  if (size != record.size && !locked) {
    // The result goes into its own variable first: if realloc fails, the old block is still valid
    // and the record still describes it.
    void* moved = std::realloc(record.data, std::max<size_t>(size, 1));
    if (!moved) return Status::OutOfMemory;
    record.data = static_cast<uint8_t*>(moved);
    if (size > record.size) std::memset(record.data + record.size, 0, size - record.size);
  }
  // Shrinking a locked handle changes just this number. If 16 bytes become 10 under a lock, the
  // block stays in place, and growing to 12 after unlocking clears bytes 10 and 11.
  record.size = size;
  return Status::Ok;
}

// Swaps oldSize bytes at offset for size new ones, which covers inserting (oldSize 0) and removing
// (size 0). The new bytes must not lie in the handle itself, since they are read after it may have
// moved.
Status ReplaceInHandle(Handle handle, size_t offset, size_t oldSize, const void* bytes, size_t size) {
  if (!handle) return Status::NullHandle;
  const size_t total = GetHandleSize(handle);
  // Written as a subtraction, because offset + oldSize could wrap around and pass the test.
  if (offset > total || oldSize > total - offset) return Status::BadParameter;
  if (size > kMaxBlockSize) return Status::OutOfMemory;

  const size_t newTotal = total - oldSize + size;
  // Growth has to come before the tail moves, to make room for it. If it fails, the contents are
  // untouched.
  if (newTotal > total) KV_TRY(SetHandleSize(handle, newTotal));
  // In a handle of 100 bytes, replacing 10 at offset 40 by 25 moves the 50 bytes at offset 50 to
  // offset 65. The ranges overlap, hence memmove.
  std::memmove(*handle + offset + size, *handle + offset + oldSize, total - offset - oldSize);
  std::copy_n(static_cast<const uint8_t*>(bytes), size, *handle + offset);
  // Shrinking waits until the tail has moved down, or its end would be cut off. After growth the
  // size already matches and nothing changes.
  return SetHandleSize(handle, newTotal);
}

Status AppendBytes(const void* bytes, Handle handle, size_t size) {
  return ReplaceInHandle(handle, GetHandleSize(handle), 0, bytes, size);
}

Status CopyToNewHandle(const void* bytes, Handle* copy, size_t size) {
  *copy = AllocateHandle(size, nullptr);
  if (!*copy) return Status::OutOfMemory;
  std::copy_n(static_cast<const uint8_t*>(bytes), size, **copy);
  return Status::Ok;
}

Handle Duplicate(Handle handle, Status* error) {
  Handle copy = nullptr;
  // Copies the bytes and size but not the state, so the duplicate of a locked handle starts
  // unlocked.
  const Status status = handle ? CopyToNewHandle(*handle, &copy, GetHandleSize(handle)) : Status::NullHandle;
  if (error) *error = status;
  return copy;
}

HostHeap applicationHeap;
HostHeap systemHeap;
// Every thread starts with the application heap as its current one, and choosing another affects
// that thread alone.
thread_local Heap currentHeap = &applicationHeap;

const OnReset kRestoreHeaps([] {
  applicationHeap = {};
  systemHeap = {};
});

// Sets nothing aside. It only records whether a block of this size would fit under the heap's
// limit.
void ReserveIn(const HostHeap& heap, size_t size) {
  memoryError = size <= heap.largestBlock ? Status::Ok : Status::OutOfMemory;
}

Handle AllocateHandleIn(const HostHeap& heap, size_t size) {
  const Handle handle = size <= heap.largestBlock ? AllocateHandle(size, &memoryError) : nullptr;
  // A size over the heap's limit never reaches AllocateHandle, so the error must be set here. On
  // success AllocateHandle has already set Ok.
  if (!handle) memoryError = Status::OutOfMemory;
  return handle;
}

void GetFreeSpace(uint32_t* total, uint32_t* largestBlock) {
  // Total and largest block are the same number, and either pointer may be null.
  if (total) *total = currentHeap->largestBlock;
  if (largestBlock) *largestBlock = currentHeap->largestBlock;
}

void SetHeapSpace(bool inSystemHeap, uint32_t largestBlock) {
  (inSystemHeap ? systemHeap : applicationHeap).largestBlock = largestBlock;
}

uint8_t GetHandleState(Handle handle) {
  return handle ? RecordBehind(handle).state : 0;
}

void SetHandleState(Handle handle, uint8_t state) {
  if (handle) RecordBehind(handle).state = state;
}

// Calls that differ only in clearing or in the heap for pointers share one function, as all new
// memory is zeroed anyway.
const Services kServices{
    Serve(HostGetMemoryError, [] { return memoryError; }),
    // Pointers come from one heap, which serves as the system heap too. Every block starts cleared.
    Serve(HostAllocatePointer, AllocatePointer),
    Serve(HostAllocatePointerInSystemHeap, AllocatePointer),
    Serve(HostAllocateClearedPointer, AllocatePointer),
    Serve(HostAllocateClearedPointerInSystemHeap, AllocatePointer),
    // A block cannot move, so it keeps the room it gives up.
    Serve(HostSetPointerSize, [](void*, size_t) { memoryError = Status::Ok; }),
    Serve(HostDisposePointer,
          [](void* block) {
            FreeBlock(block);
            memoryError = Status::Ok;
          }),
    Serve(HostHeapAllocateZeroedWithError, AllocateBlock),
    Serve(HostHeapFree, FreeBlock),
    Serve(HostMemAllocateClearedPointer, AllocateBlock),
    Serve(HostMemDisposePointer, FreeBlock),
    Serve(HostMemAllocateClearedHandle, AllocateHandle),
    Serve(HostMemCopyBytesToNewHandle, CopyToNewHandle),
    Serve(HostMemDuplicateHandle, Duplicate),
    Serve(HostMemDisposeHandle, [](Handle handle) { delete reinterpret_cast<HandleRecord*>(handle); }),
    Serve(HostMemGetHandleSize, GetHandleSize),
    Serve(HostMemSetHandleSize, SetHandleSize),
    Serve(HostMemAppendBytesToHandle, AppendBytes),
    Serve(HostMemReplaceInHandle, ReplaceInHandle),
    Serve(HostMemLockHandle,
          [](Handle handle) { SetHandleState(handle, GetHandleState(handle) | kHandleLocked); }),
    Serve(HostMemGetHandleState, GetHandleState),
    Serve(HostMemSetHandleState, SetHandleState),
    Serve(HostAllocateTemporaryHandle, AllocateTemporaryHandle),
    Serve(HostLockTemporaryHandle,
          [](Handle handle, Status* error) {
            SetHandleState(handle, GetHandleState(handle) | kHandleLocked);
            if (error) *error = handle ? Status::Ok : Status::NullHandle;
          }),
    Serve(HostUnlockTemporaryHandle,
          [](Handle handle, Status* error) {
            // Clears the lock bit and keeps the other state bits. The cast is there because ~ and
            // & work on int.
            SetHandleState(handle, static_cast<uint8_t>(GetHandleState(handle) & ~kHandleLocked));
            if (error) *error = handle ? Status::Ok : Status::NullHandle;
          }),
    Serve(HostDisposeTemporaryHandle,
          [](Handle handle, Status* error) {
            delete reinterpret_cast<HandleRecord*>(handle);
            if (error) *error = Status::Ok;
          }),
    Serve(HostReserveMemoryInSystemHeap, [](size_t size) { ReserveIn(systemHeap, size); }),
    Serve(HostAllocateHandleInSystemHeap, [](size_t size) { return AllocateHandleIn(systemHeap, size); }),
    Serve(HostGetCurrentHeap, [] { return currentHeap; }),
    Serve(HostGetSystemHeap, [] { return Heap{&systemHeap}; }),
    Serve(HostSetCurrentHeap, [](Heap heap) { currentHeap = heap ? heap : &applicationHeap; }),
    Serve(HostGetFreeSpace, GetFreeSpace),
    Serve(HostReserveMemory, [](size_t size) { ReserveIn(*currentHeap, size); }),
    Serve(HostAllocateHandle, [](size_t size) { return AllocateHandleIn(*currentHeap, size); }),
    Serve(HostAllocateClearedHandle, [](size_t size) { return AllocateHandleIn(*currentHeap, size); }),
    Serve(HostLockHandle,
          [](Handle handle) { SetHandleState(handle, GetHandleState(handle) | kHandleLocked); }),
    Serve(HostClearBlock, [](void* block, size_t size) { std::memset(block, 0, size); }),
    Serve(StandInSetHeapSpace, SetHeapSpace),
};

}  // namespace
}  // namespace kv::standin
