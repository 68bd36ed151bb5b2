/*
 * Times the 'cvid' compressor on 24 frames of the default clip against the common yardstick, with
 * a limit of 50.
 */
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 24;

const Comparison kCvid({.subject = "cvid, 24 frames of 320 x 240",
                        .ours = Compressing({.codecType = "cvid"_4cc}, {}, kFrames),
                        .peer = Yardstick({}, kFrames),
                        .atMost = 50});

}  // namespace
}  // namespace kv::bench
