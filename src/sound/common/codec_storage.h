// The storage of the template sound codecs: one locked handle that holds the instance record and its
// buffers. The process-wide heap is tried first, and kept only while it has room to spare for others; then
// the current heap.
#pragma once

#include <new>

#include "host/components.h"
#include "host/memory.h"

namespace kv::sound {

// OutOfMemory, or the memory error, when neither heap can hold `size` bytes and spare.
Result<Handle> AllocateCodecStorage(size_t size);

// Open: the record in a new storage handle, registered. `Globals` keeps that handle in `storage`.
template <class Globals>
Result<Globals*> NewCodecStorage(ComponentInstance self) {
  static_assert(alignof(Globals) <= 8,
                "host memory is aligned to 8 bytes: hold the member through a pointer");
  KV_TRY_ASSIGN(const Handle storage, AllocateCodecStorage(sizeof(Globals)));
  HostLockHandle(storage);
  HostClearBlock(*storage, sizeof(Globals));
  auto* globals = new (*storage) Globals();
  globals->self = self;
  globals->storage = storage;
  HostSetComponentInstanceStorage(self, globals);
  return globals;
}

template <class Globals>
Status OpenCodecStorage(ComponentInstance self) {
  return NewCodecStorage<Globals>(self).status();
}

// Close: the record lets go of its source and its output, and the storage goes.
template <class Globals>
Status CloseCodecStorage(Globals* globals) {
  if (!globals) return Status::Ok;
  const Handle storage = globals->storage;
  globals->output().sampleCount = 0;
  globals->~Globals();
  HostMemDisposeHandle(storage);
  return Status::Ok;
}

}  // namespace kv::sound
