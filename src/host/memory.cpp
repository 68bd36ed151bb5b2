#include "host/memory.h"

namespace kv {

Result<OwnedHandle> NewHandle(size_t size) {
  Status error = Status::OutOfMemory;
  OwnedHandle handle(HostMemAllocateClearedHandle(size, &error));
  if (!handle) return error;
  return handle;
}

Result<OwnedHandle> NewHandleFrom(ByteSpan bytes) {
  OwnedHandle handle;
  KV_TRY(HostMemCopyBytesToNewHandle(bytes.data(), handle.out(), bytes.size()));
  return handle;
}

Result<OwnedHandle> DuplicateHandle(Handle handle) {
  if (!handle) return OwnedHandle();
  Status error = Status::OutOfMemory;
  OwnedHandle copy(HostMemDuplicateHandle(handle, &error));
  if (!copy) return error;
  return copy;
}

Result<OwnedPointer> NewPointer(size_t size) {
  OwnedPointer block(HostAllocatePointer(size));
  if (!block) return HostGetMemoryError();
  return block;
}

MutableByteSpan BytesOf(Handle handle) {
  return handle ? MutableByteSpan(*handle, HostMemGetHandleSize(handle)) : MutableByteSpan();
}

Status AppendToHandle(Handle handle, ByteSpan bytes) {
  return HostMemAppendBytesToHandle(bytes.data(), handle, bytes.size());
}

Status SetHandleContents(Handle handle, ByteSpan bytes) {
  return HostMemReplaceInHandle(handle, 0, HostMemGetHandleSize(handle), bytes.data(), bytes.size());
}

}  // namespace kv
