// Whole conversions of PAL DV footage as a user makes them: kvexport against ffmpeg on one thread doing the
// same, each run as a program of its own and measured by the processor time that it takes.
#include <sys/resource.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/comparison.h"
#include "support/outside_tools.h"
#include "support/test_pictures.h"
#include "support/test_sounds.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 100;  // four seconds
constexpr int kSoundRate = 48000;

// Textured landscapes that pan, with noise and stereo sound, coded to DV by ffmpeg once for all rows.
const std::string& FootagePath() {
  static const test::ScratchFolder folder;
  static const std::string path = [] {
    std::vector<uint8_t> rgb;
    for (const test::Picture& picture : test::Clip{.width = 720, .height = 576}.frames(kFrames)) {
      const std::vector<uint8_t> frame = test::ToRgb(picture);
      rgb.insert(rgb.end(), frame.begin(), frame.end());
    }
    const std::vector<int16_t> sound = test::Interleave(test::Noise(4 * kSoundRate, 0.3, 1),
                                                        test::Sweep(4 * kSoundRate, 50, 5000, kSoundRate));
    const auto* soundBytes = reinterpret_cast<const uint8_t*>(sound.data());
    test::WriteFile(folder.file("sound.raw"), {soundBytes, sound.size() * sizeof(int16_t)});
    const std::string footage = folder.file("footage.dv");
    const test::ProgramRun run =
        test::RunFfmpeg("-f rawvideo -pix_fmt rgb24 -s 720x576 -r 25 -i - -f s16le -ar 48000 -ac 2 -i " +
                            folder.file("sound.raw") + " -pix_fmt yuv420p -f dv " + footage,
                        rgb);
    if (!run.clean()) std::fprintf(stderr, "the footage cannot be made: %s\n", run.errors.c_str());
    return footage;
  }();
  return path;
}

// The processor time of a program, with all that it starts.
double ProcessorSecondsOf(const std::string& command, benchmark::State& state) {
  const auto seconds = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto of = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6;
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
  };
  const double before = seconds();
  const test::ProgramRun run = test::RunProgram(command);
  if (!run.succeeded) state.SkipWithError(run.errors.c_str());
  return seconds() - before;
}

// A conversion into a file of the given extension: kvexport with `options`, or ffmpeg with `ffmpegOptions`.
struct Conversion {
  Work kvexport() const {
    return [*this](benchmark::State& state) {
      const test::ScratchFolder folder;
      const std::string program =
          std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string();
      const std::string command =
          "'" + program + "' --input " + FootagePath() + " " + options + " " + folder.file("out" + extension);
      for (auto _ : state) state.SetIterationTime(ProcessorSecondsOf(command, state));
    };
  }

  Peer ffmpeg() const {
    const auto work = [*this](benchmark::State& state) {
      const test::ScratchFolder folder;
      const std::string command = "ffmpeg -v error -nostdin -y -threads 1 -filter_threads 1 -i " +
                                  FootagePath() + " -threads 1 " + ffmpegOptions + " " +
                                  folder.file("out" + extension);
      for (auto _ : state) state.SetIterationTime(ProcessorSecondsOf(command, state));
    };
    return {"ffmpeg", work, true};
  }

  std::string options;
  std::string ffmpegOptions;
  std::string extension;
};

// kvexport keeps the footage's 48 kHz stereo, in 16 bits.
const std::string kMovieSound = " -c:a pcm_s16be";
const std::string kAviSound = " -c:a pcm_s16le";

Row ConversionRow(const std::string& subject, const Conversion& conversion, double atMost) {
  return {.subject = subject,
          .ours = conversion.kvexport(),
          .peer = conversion.ffmpeg(),
          .atMost = atMost,
          .oursTimesItself = true};
}

const Comparison kToH263(ConversionRow("DV to H.263 (CIF) in a movie file, 4 s",
                                       {"--video h263", "-s 352x288 -c:v h263" + kMovieSound, ".mov"}, 1.0));
const Comparison kToH261(ConversionRow("DV to H.261 (CIF) in a movie file, 4 s",
                                       {"--video h261", "-s 352x288 -c:v h261" + kMovieSound, ".mov"}, 1.0));
const Comparison kToDv(ConversionRow("DV to DV ('dvcp') in a movie file, 4 s",
                                     {"--video dvcp", "-c:v dvvideo" + kMovieSound, ".mov"}, 0.8));
const Comparison kToRawAvi(ConversionRow("DV to uncompressed AVI, 4 s",
                                         {"--video raw", "-c:v rawvideo -pix_fmt bgr24" + kAviSound, ".avi"},
                                         0.8));
const Comparison kToJpegAvi(ConversionRow("DV to JPEG AVI, 4 s",
                                          {"--video jpeg", "-c:v mjpeg -q:v 4" + kAviSound, ".avi"}, 0.7));

}  // namespace
}  // namespace kv::bench
