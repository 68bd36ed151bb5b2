// The most memory that kvexport holds while it writes an AVI file of 30 minutes, against that of 1 minute of
// the same footage: what grows with the length should be no more than the file's index.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

#include "platform/platform.h"
#include "support/comparison.h"
#include "support/outside_tools.h"

extern char** environ;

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

// The peak resident size of one run of kvexport, in KiB; 0 when it fails.
long PeakOfExport(const std::string& input, const std::string& output) {
  const std::string program = std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string();
  std::string arguments[] = {program, "--input", input, output};
  char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                  nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return 0;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return usage.ru_maxrss;
}

// Reports the peak as if it were a time, in seconds of a thousandth of a KiB, so that the table shows it in
// thousands of KiB.
Work PeakOf(int minutes) {
  return [minutes](benchmark::State& state) {
    static std::map<int, std::string> footage;
    if (!footage.contains(minutes)) footage[minutes] = Footage(minutes);
    for (auto _ : state) {
      const long peak = PeakOfExport(footage[minutes], Folder().file("out.avi"));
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
