// The block that all instances of one compressor share through the host. The coding tables are constants of
// the library, so the codec information is all that it holds.
#pragma once

#include <cstdint>

#include "host/components.h"
#include "host/image_codec.h"

namespace kv::h26x {

// One instance's hold on the block. The first to come makes it, and the last to go frees it, on any thread.
class SharedTables {
 public:
  SharedTables() = default;
  SharedTables(const SharedTables&) = delete;
  SharedTables& operator=(const SharedTables&) = delete;
  ~SharedTables();

  // A failure leaves the other instances' block alone.
  Status acquire(ComponentInstance self, int16_t codecInfoId);

  Status copyCodecInfo(CodecInfoRecord* info) const;

 private:
  struct Block {
    CodecInfoRecord codecInfo;
    int holders;
  };

  ComponentInstance self_;
  Block* block_ = nullptr;
};

}  // namespace kv::h26x
