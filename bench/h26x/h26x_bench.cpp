/*
 * Times the H.261 and H.263 compressors on 30 CIF frames against ffmpeg's coders for the same
 * formats. Our side goes frame by frame through a compression sequence and labels the row with the
 * coded size, while ffmpeg gets the same pictures as raw ARGB bytes.
 */
#include "support/comparison.h"
#include "support/must.h"
#include "support/video_coding.h"

namespace kv::bench {
namespace {

constexpr test::Clip kClip{.width = 352, .height = 288};
constexpr int kFrames = 30;

// Captures by value, because the returned function runs after this call has ended.
Work ThroughHost(FourCC codecType, uint16_t callFlags) {
  return [=](benchmark::State& state) {
    std::vector<OwnedWorld> frames;
    for (const test::Picture& picture : kClip.frames(kFrames)) frames.push_back(test::WorldWith(picture));
    size_t bytes = 0;
    for (auto _ : state) {
      // A new sequence for each round, so that no round predicts from the frames of the one
      // before.
      auto compressor = test::Must(
          test::VideoCompressor::Begin({.codecType = codecType, .callFlags = callFlags}, frames[0]));
      // Reset each round, so that the label gives the size of one pass and not the sum of all.
      bytes = 0;
      for (const OwnedWorld& frame : frames) bytes += test::Must(compressor.compress(frame)).bytes.size();
    }
    state.SetLabel(std::to_string(bytes / 1000) + " kB");
  };
}

std::vector<uint8_t> RawFrames() {
  std::vector<uint8_t> bytes;
  for (const test::Picture& picture : kClip.frames(kFrames)) {
    bytes.insert(bytes.end(), picture.argb.begin(), picture.argb.end());
  }
  return bytes;
}

// Normal quality is a quantiser of 8. Both sides convert from RGB.
Row CifRow(std::string subject, FourCC codecType, uint16_t callFlags = 0) {
  return {.subject = subject + ", 30 CIF frames",
          .ours = ThroughHost(codecType, callFlags),
          .peer = Ffmpeg(RawFrames, "-f rawvideo -pix_fmt argb -s 352x288",
                         "-c:v " + FourCCText(codecType) + " -q:v 8 -g " + std::to_string(kFrames)),
          .atMost = 4};
}

const Comparison kH261(CifRow("H.261", "h261"_4cc));
const Comparison kH263(CifRow("H.263", "h263"_4cc));
const Comparison kLiveH263(CifRow("H.263 live", "h263"_4cc, kLiveCompression));

}  // namespace
}  // namespace kv::bench
