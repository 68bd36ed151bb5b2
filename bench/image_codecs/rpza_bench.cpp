/*
 * Times 'rpza' in both directions on 24 frames of the default clip, each against the common
 * yardstick.
 */
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 24;
// Shared by both rows, so that the decoding row reads the kind of stream that the compression row
// makes, at the same depth.
const test::VideoCoding kCoding{.codecType = "rpza"_4cc, .depth = 16};

const Comparison kCompress({.subject = "rpza, 24 frames of 320 x 240",
                            .ours = Compressing(kCoding, {}, kFrames),
                            .peer = Yardstick({}, kFrames),
                            .atMost = 6});

const Comparison kDecompress({.subject = "rpza decoding, 24 frames of 320 x 240",
                              .ours = Decompressing(kCoding, {}, kFrames, pixel_format::kArgb),
                              .peer = Yardstick({}, kFrames),
                              .atMost = 0.5});

}  // namespace
}  // namespace kv::bench
