/*
 * Enters two rows for the TVQ1 compressor, with and without data rate parameters; the empty braces
 * give both sides the same default clip.
 */
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 24;

Row TvqRow(const std::string& subject, test::VideoCoding coding) {
  coding.codecType = "TVQ1"_4cc;
  return {.subject = subject + ", 24 frames of 320 x 240",
          .ours = Compressing(coding, {}, kFrames),
          .peer = Yardstick({}, kFrames),
          .atMost = 60};
}

const Comparison kByQuality(TvqRow("TVQ1", {}));
const Comparison kByRate(TvqRow("TVQ1 at 100 kB/s", {.dataRate = DataRateParams{100'000, 0, 33, kFrames}}));

}  // namespace
}  // namespace kv::bench
