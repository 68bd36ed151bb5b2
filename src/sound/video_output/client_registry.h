// Who holds which video output, for the whole process. An output is known by its key. Any thread may call.
#pragma once

#include <cstdint>
#include <optional>

#include "base/pstring.h"
#include "base/status.h"

namespace kv {

// Empty when nobody holds the output.
PString CurrentVideoOutputClient(uint32_t key);

// One client's hold on an output, which ends with it at the latest.
class VideoOutputClaim {
 public:
  VideoOutputClaim() = default;
  VideoOutputClaim(const VideoOutputClaim&) = delete;
  VideoOutputClaim& operator=(const VideoOutputClaim&) = delete;
  ~VideoOutputClaim() { release(); }

  bool held() const { return key_.has_value(); }

  // Only while none is held. Answers OutputInUse when another client has the output.
  Status acquire(uint32_t key, const PString& clientName);
  void release();

 private:
  std::optional<uint32_t> key_;
};

}  // namespace kv
