// The most memory that kvexport holds while it writes an AVI file of 30 minutes, against that of 1 minute of
// the same footage: what grows with the length should be no more than the file's index.
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>

#include "platform/platform.h"
#include "support/comparison.h"
#include "support/outside_tools.h"

namespace kv::bench {
namespace {

const test::ScratchFolder& Folder() {
  static const test::ScratchFolder folder;
  return folder;
}

// Small pictures at 29.97 a second and 48 kHz stereo, as ffmpeg interleaves them in a movie file.
std::string Footage(int minutes) {
  const test::ScratchFolder& folder = Folder();
  const std::string path = folder.file("footage" + std::to_string(minutes) + ".mov");
  const std::string seconds = std::to_string(60 * minutes);
  const test::ProgramRun run = test::RunFfmpeg(
      "-f lavfi -i testsrc=s=32x24:r=30000/1001:d=" + seconds + " -f lavfi -i sine=r=48000:d=" + seconds +
      " -ac 2 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16le -f mov " + path);
  if (!run.clean()) std::fprintf(stderr, "the footage cannot be made: %s\n", run.errors.c_str());
  return path;
}

// The peak resident size of one run of kvexport, in KiB; 0 when it fails. kvpeak runs it, so that the
// benchmark's own memory does not count.
int64_t PeakOfExport(const std::string& input, const std::string& output) {
  const std::filesystem::path folder = std::filesystem::path(ExecutablePath()).parent_path();
  std::string command;
  for (const std::string& argument :
       {(folder / "kvpeak").string(), (folder / "kvexport").string(), std::string("--input"), input, output})
    command.append("'").append(argument).append("' ");
  const test::ProgramRun run = test::RunProgram(command);
  const std::string text = run.text();
  int64_t peak = 0;
  if (!run.succeeded || std::from_chars(text.data(), text.data() + text.size(), peak).ec != std::errc())
    return 0;
  return peak;
}

// Reports the peak as if it were a time, in seconds of a thousandth of a KiB, so that the table shows it in
// thousands of KiB.
Work PeakOf(int minutes) {
  return [minutes](benchmark::State& state) {
    static std::map<int, std::string> footage;
    if (!footage.contains(minutes)) footage[minutes] = Footage(minutes);
    for (auto _ : state) {
      const int64_t peak = PeakOfExport(footage[minutes], Folder().file("out.avi"));
      if (peak == 0) state.SkipWithError("kvexport failed");
      state.SetIterationTime(static_cast<double>(peak) * 1e-6);
      state.SetLabel(std::to_string(peak) + " KiB");
    }
  };
}

const Comparison kAviMemory({.subject = "AVI export's peak memory, 30 min against 1 min",
                             .ours = PeakOf(30),
                             .peer = {"1 min", PeakOf(1), true},
                             .atMost = 1.2,
                             .oursTimesItself = true});

}  // namespace
}  // namespace kv::bench
