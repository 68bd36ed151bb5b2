// Host memory: handles, pointers and heap blocks. It is for whatever crosses to the host or to a client;
// a component's private buffers are ordinary containers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/status.h"
#include "host/host_routine.h"
#include "host/owned.h"

namespace kv {

// Points to the pointer to a block. The block may move whenever it is resized; a locked one cannot grow.
using Handle = uint8_t**;

inline constexpr uint8_t kHandleLocked = 0x80;

// A heap of the host's, known by its address only.
using Heap = struct HostHeap*;

template <uint16_t Index, class Signature>
using MemoryRoutine = HostRoutine<HostGroup::Memory, Index, Signature>;

// clang-format off
// These leave their outcome for HostGetMemoryError.
inline constexpr MemoryRoutine<0x01, Status()> HostGetMemoryError;
inline constexpr MemoryRoutine<0x02, uint8_t*(size_t size)> HostAllocatePointer;
inline constexpr MemoryRoutine<0x03, void(void* block, size_t smallerSize)> HostSetPointerSize;
inline constexpr MemoryRoutine<0x04, void(void* block)> HostDisposePointer;
inline constexpr MemoryRoutine<0x05, uint8_t*(size_t size)> HostAllocatePointerInSystemHeap;
inline constexpr MemoryRoutine<0x06, uint8_t*(size_t size)> HostAllocateClearedPointer;
inline constexpr MemoryRoutine<0x07, uint8_t*(size_t size)> HostAllocateClearedPointerInSystemHeap;

// These report it themselves. An `error` may be null, and so may whatever is disposed.
inline constexpr MemoryRoutine<0x10, void*(size_t size, Status* error)> HostHeapAllocateZeroedWithError;
inline constexpr MemoryRoutine<0x11, void(void* block)> HostHeapFree;
inline constexpr MemoryRoutine<0x18, void*(size_t size, Status* error)> HostMemAllocateClearedPointer;
inline constexpr MemoryRoutine<0x19, void(void* block)> HostMemDisposePointer;
inline constexpr MemoryRoutine<0x20, Handle(size_t size, Status* error)> HostMemAllocateClearedHandle;
inline constexpr MemoryRoutine<0x21, Status(const void* bytes, Handle* copy, size_t size)> HostMemCopyBytesToNewHandle;
inline constexpr MemoryRoutine<0x22, Handle(Handle, Status* error)> HostMemDuplicateHandle;
inline constexpr MemoryRoutine<0x23, void(Handle)> HostMemDisposeHandle;
inline constexpr MemoryRoutine<0x24, size_t(Handle)> HostMemGetHandleSize;
inline constexpr MemoryRoutine<0x25, Status(Handle, size_t size)> HostMemSetHandleSize;
inline constexpr MemoryRoutine<0x26, Status(const void* bytes, Handle, size_t size)> HostMemAppendBytesToHandle;
inline constexpr MemoryRoutine<0x28, Status(Handle, size_t offset, size_t oldSize, const void* bytes, size_t size)> HostMemReplaceInHandle;
inline constexpr MemoryRoutine<0x29, void(Handle)> HostMemLockHandle;
inline constexpr MemoryRoutine<0x2A, uint8_t(Handle)> HostMemGetHandleState;
inline constexpr MemoryRoutine<0x2B, void(Handle, uint8_t state)> HostMemSetHandleState;
// Temporary memory lies outside the application's heap.
inline constexpr MemoryRoutine<0x30, Handle(size_t size, Status* error)> HostAllocateTemporaryHandle;
inline constexpr MemoryRoutine<0x31, void(Handle, Status* error)> HostLockTemporaryHandle;
inline constexpr MemoryRoutine<0x32, void(Handle, Status* error)> HostUnlockTemporaryHandle;
inline constexpr MemoryRoutine<0x33, void(Handle, Status* error)> HostDisposeTemporaryHandle;
// The heaps of the classic calls: the process-wide system heap, and the current one. These leave their outcome
// for HostGetMemoryError; a handle from either is disposed as any other.
inline constexpr MemoryRoutine<0x40, void(size_t size)> HostReserveMemoryInSystemHeap;
inline constexpr MemoryRoutine<0x41, Handle(size_t size)> HostAllocateHandleInSystemHeap;
inline constexpr MemoryRoutine<0x42, Heap()> HostGetCurrentHeap;
inline constexpr MemoryRoutine<0x43, Heap()> HostGetSystemHeap;
inline constexpr MemoryRoutine<0x44, void(Heap)> HostSetCurrentHeap;
// Of the current heap: all its free bytes, and the largest block that one allocation can have.
inline constexpr MemoryRoutine<0x45, void(uint32_t* total, uint32_t* largestBlock)> HostGetFreeSpace;
inline constexpr MemoryRoutine<0x46, void(size_t size)> HostReserveMemory;
inline constexpr MemoryRoutine<0x47, Handle(size_t size)> HostAllocateHandle;
inline constexpr MemoryRoutine<0x48, void(Handle)> HostLockHandle;
inline constexpr MemoryRoutine<0x49, void(void* block, size_t size)> HostClearBlock;
inline constexpr MemoryRoutine<0x4A, Handle(size_t size)> HostAllocateClearedHandle;
// clang-format on

using OwnedHandle = Owned<Handle, HostMemDisposeHandle>;
using OwnedPointer = Owned<uint8_t*, HostDisposePointer>;

Result<OwnedHandle> NewHandle(size_t size = 0);  // zero-filled
Result<OwnedHandle> NewHandleFrom(ByteSpan bytes);
Result<OwnedHandle> DuplicateHandle(Handle handle);  // of none: none
Result<OwnedPointer> NewPointer(size_t size);

// Valid until the handle is resized. Empty for a null handle.
MutableByteSpan BytesOf(Handle handle);

// `bytes` must not lie in the handle itself.
Status AppendToHandle(Handle handle, ByteSpan bytes);
Status SetHandleContents(Handle handle, ByteSpan bytes);

// The host record that a handle is known to hold.
template <class Record>
Record& RecordOf(Handle handle) {
  return *reinterpret_cast<Record*>(*handle);
}

// The host record at the start of a handle; null when there is no handle or it is too short.
template <class Record>
Record* CheckedRecordOf(Handle handle) {
  return handle && BytesOf(handle).size() >= sizeof(Record) ? &RecordOf<Record>(handle) : nullptr;
}

// Keeps a handle's block in place while it lives.
class HandleLock {
 public:
  explicit HandleLock(Handle handle) : handle_(handle), state_(HostMemGetHandleState(handle)) {
    HostMemLockHandle(handle);
  }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;
  ~HandleLock() { HostMemSetHandleState(handle_, state_); }

 private:
  Handle handle_;
  uint8_t state_;
};

}  // namespace kv
