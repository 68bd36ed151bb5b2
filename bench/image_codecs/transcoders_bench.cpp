// The transcoders, each over the frames of its own source type.
#include "support/must.h"
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 8;
constexpr test::Clip kClip{.width = 720, .height = 576};

// The peer transcodes nothing: it is the yardstick over the same clip, and the row sets no limit
// of its own.
Comparison TranscodingRow(const std::string& subject, FourCC from, FourCC to) {
  // Holds copies of its settings, so that it can still make the source frames after this function
  // has returned.
  const auto frames = [=] {
    return test::CompressVideo({.codecType = from, .spatialQuality = kNormalQuality, .temporalQuality = 0},
                               kClip.frames(kFrames));
  };
  return Comparison({.subject = subject + ", 8 frames of 720 x 576",
                     .ours = Transcoding(frames, to),
                     .peer = Yardstick(kClip, kFrames)});
}

// The Motion-JPEG rows are each other's reverse, each starting from frames compressed directly to
// its source type.
const Comparison kRows[] = {
    TranscodingRow("Motion-JPEG A to B", "mjpa"_4cc, "mjpb"_4cc),
    TranscodingRow("Motion-JPEG B to A", "mjpb"_4cc, "mjpa"_4cc),
    TranscodingRow("'raw ' to 'WRAW'", kRawImageType, "WRAW"_4cc),
};

}  // namespace
}  // namespace kv::bench
