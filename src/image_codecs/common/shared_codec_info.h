// The block that all instances of one codec share through the host: its codec information, read from the
// component's resource once, by the first instance to come.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/components.h"
#include "host/image_codec.h"

namespace kv {

// One instance's hold on the block. The first to come makes it, and the last to go frees it, on any thread.
class SharedCodecInfo {
 public:
  // Where the block lies. The allocation answers zeroed bytes, or null.
  struct Memory {
    void* (*allocateClear)(size_t size);
    Status (*free)(void* block);
  };
  static const Memory kProcessMemory;

  explicit SharedCodecInfo(const Memory& memory = kProcessMemory) : memory_(memory) {}
  SharedCodecInfo(const SharedCodecInfo&) = delete;
  SharedCodecInfo& operator=(const SharedCodecInfo&) = delete;
  ~SharedCodecInfo();

  // A failure leaves the other instances' block alone.
  Status acquire(ComponentInstance self, int16_t codecInfoId);

  Status copyCodecInfo(CodecInfoRecord* info) const;

 private:
  struct Block {
    CodecInfoRecord codecInfo;
    int holders;
  };

  Memory memory_;
  ComponentInstance self_;
  Block* block_ = nullptr;
};

}  // namespace kv
