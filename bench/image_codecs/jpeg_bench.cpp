#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 8;
constexpr test::Clip kClip{.width = 720, .height = 576};

// Quality 464 comes closest to the yardstick's own tables.
const Comparison kJpeg({.subject = "JPEG, 8 frames of 720 x 576",
                        .ours = Compressing({.codecType = "jpeg"_4cc, .spatialQuality = 464}, kClip, kFrames),
                        .peer = Yardstick(kClip, kFrames),
                        .atMost = 2.5});

}  // namespace
}  // namespace kv::bench
