/*
 * Builds the peers that rows are measured against: libjpeg-turbo in this process, ffmpeg as a
 * child process, and a fixed playing time. Each peer's work captures its arguments by value,
 * because it runs long after the row was made. The last two set their own iteration time, and say
 * so in the peer's third field so that the run is registered with manual time.
 */
#include <turbojpeg.h>

#include <cstdlib>
#include <utility>

#include "support/comparison.h"
#include "support/outside_tools.h"

namespace kv::bench {

Peer Yardstick(const test::Clip& clip, int frameCount) {
  return {"yardstick", [clip, frameCount](benchmark::State& state) {
            const std::vector<test::Picture> frames = clip.frames(frameCount);
            // This is the worst-case size for a picture of these dimensions; TJFLAG_NOREALLOC
            // forbids the library to grow the buffer, so it must suffice from the start.
            std::vector<uint8_t> buffer(tjBufSize(clip.width, clip.height, TJSAMP_420));
            const tjhandle compressor = tjInitCompress();
            for (auto _ : state) {
              for (const test::Picture& frame : frames) {
                uint8_t* output = buffer.data();
                unsigned long size = buffer.size();
                tjCompress2(compressor, frame.argb.data(), frame.width, frame.rowBytes(), frame.height,
                            TJPF_XRGB, &output, &size, TJSAMP_420, 75, TJFLAG_NOREALLOC);
              }
            }
            tjDestroy(compressor);
          }};
}

Peer Ffmpeg(std::function<std::vector<uint8_t>()> makeInput, std::string inputOptions,
            std::string outputOptions, int rounds) {
  const auto work = [=](benchmark::State& state) {
    const test::ScratchFolder folder;
    test::WriteFile(folder.file("input"), makeInput());
    // -stream_loop counts the extra passes, so 10 rounds ask for 9.
    const std::string command = "ffmpeg -nostdin -benchmark -threads 1 -filter_threads 1 -stream_loop " +
                                std::to_string(rounds - 1) + " " + inputOptions + " -i " +
                                folder.file("input") + " -threads 1 " + outputOptions + " -f null -";
    for (auto _ : state) {
      const test::ProgramRun run = test::RunProgram(command);
      const std::string marker = "bench: utime=";
      const size_t report = run.errors.find(marker);
      if (!run.succeeded || report == std::string::npos) return state.SkipWithError(run.errors.c_str());
      // atof stops at the unit after the number: "utime=1.50s" over 10 rounds sets 0.15 seconds.
      state.SetIterationTime(std::atof(run.errors.c_str() + report + marker.size()) / rounds);
    }
  };
  return {"ffmpeg", work, true};
}

Peer RealTime(double seconds) {
  const auto work = [seconds](benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(seconds);
  };
  return {"real time", work, true};
}

}  // namespace kv::bench
