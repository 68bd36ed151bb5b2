// The encoders' memory. Every block lies in host memory, where the host can account for it: small blocks
// come from its heap first, large ones from its temporary memory first, and each kind falls back on the
// others.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "base/status.h"

namespace kv::h26x {

// Blocks of this many bytes or more, with their head, are taken from temporary memory first.
inline constexpr size_t kLargeEncoderBlock = 32728;

// Each answers null when every choice fails. The Clear forms answer zeroed bytes.
void* EncoderAlloc(size_t size);
void* EncoderAllocClear(size_t size);

// Only the system heap, for what all instances share.
void* EncoderAllocSystem(size_t size);
void* EncoderAllocSystemClear(size_t size);

// Frees a block from any of these; nothing for null.
Status EncoderFree(void* block);

// For containers whose storage belongs to an encoder. A refusal is thrown as std::bad_alloc, which a
// component's routine answers with -108.
template <class T>
struct EncoderAllocator {
  using value_type = T;

  EncoderAllocator() = default;
  template <class U>
  explicit EncoderAllocator(const EncoderAllocator<U>&) {}

  T* allocate(size_t count) {
    void* block = count <= SIZE_MAX / sizeof(T) ? EncoderAlloc(count * sizeof(T)) : nullptr;
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { Ignore(EncoderFree(block)); }

  friend bool operator==(const EncoderAllocator&, const EncoderAllocator&) { return true; }
};

struct EncoderDeleter {
  template <class T>
  void operator()(T* object) const {
    object->~T();
    Ignore(EncoderFree(object));
  }
};

template <class T>
using EncoderPointer = std::unique_ptr<T, EncoderDeleter>;

// Makes an object in a cleared encoder block.
template <class T, class... Arguments>
Result<EncoderPointer<T>> MakeEncoderObject(Arguments&&... arguments) {
  void* block = EncoderAllocClear(sizeof(T));
  if (!block) return Status::OutOfMemory;
  try {
    return EncoderPointer<T>(new (block) T(std::forward<Arguments>(arguments)...));
  } catch (...) {
    Ignore(EncoderFree(block));
    throw;
  }
}

}  // namespace kv::h26x
