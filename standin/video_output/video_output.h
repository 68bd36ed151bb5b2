// The stand-in's video output device, which is a block of memory, and the echoes that outputs announce.
#pragma once

#include <optional>

#include "host/video_output.h"
#include "standin/controls.h"

namespace kv::standin {

inline constexpr FourCC kMemoryVideoOutputSubtype = "memo"_4cc;

// Both modes have this size. The first is 32-bit ARGB and says nothing optional. The second is '2vuy' with a
// gamma, resolutions of its own, and the 'raw ' decompressor.
inline constexpr Rect kMemoryOutputBounds = Rect::OfSize(64, 48);
inline constexpr int32_t kArgbOutputMode = 1;
inline constexpr int32_t kYuvOutputMode = 2;

struct VideoOutputEcho {
  bool operator==(const VideoOutputEcho&) const = default;

  OffscreenWorld world = nullptr;
  GraphicsPort port = nullptr;
};

// None when the output has announced none, or has cleared it.
inline constexpr ControlRoutine<0xC1, void(ComponentInstance, std::optional<VideoOutputEcho>*)>
    StandInGetVideoOutputEcho;

}  // namespace kv::standin
