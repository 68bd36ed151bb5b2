/*
 * Measures the TMC1 compressor on 30 frames of 352 x 288 against the JPEG yardstick, in rows that
 * differ only in their data rate parameters. The timed loop keeps the last coded video, which is
 * then decoded outside the timing to label the row with its size and PSNR.
 */
#include "support/comparison.h"
#include "support/must.h"
#include "support/video_coding.h"

namespace kv::bench {
namespace {

constexpr test::Clip kClip{.width = 352, .height = 288};
constexpr int kFrames = 30;

Row CifRow(const std::string& subject, test::VideoCoding coding) {
  coding.codecType = "TMC1"_4cc;
  const auto work = [coding](benchmark::State& state) {
    const std::vector<test::Picture> pictures = kClip.frames(kFrames);
    test::CodedVideo video;
    for (auto _ : state) video = test::CompressVideo(coding, pictures);
    const double psnr = test::MeanPsnr(pictures, test::DecompressVideo(video));
    // Four characters of the PSNR are kept, cut and not rounded: 34.567890 shows as 34.5.
    state.SetLabel(std::to_string(video.totalBytes() / 1000) + " kB, " + std::to_string(psnr).substr(0, 4) +
                   " dB");
  };
  return {
      .subject = subject + ", 30 CIF frames", .ours = work, .peer = Yardstick(kClip, kFrames), .atMost = 30};
}

// Without limits of any kind, every frame is a key frame.
const Comparison kKeyFrames(CifRow("TMC key frames", {}));
const Comparison kByQuality(CifRow("TMC by quality", {.dataRate = DataRateParams{0, 0, 33, kFrames}}));
const Comparison kByRate(CifRow("TMC at 100 kB/s", {.dataRate = DataRateParams{100'000, 0, 33, kFrames}}));

}  // namespace
}  // namespace kv::bench
