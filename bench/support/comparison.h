// A row of the benchmark table: this library and a peer doing the same work, measured in the same run.
//
//   const Comparison kRow({.subject = "zlib, 4 MiB of text",
//                          .ours = CompressThroughComponent,
//                          .peer = {"zlib", CompressDirectly},
//                          .atMost = 1.05});
//
// One iteration of each side does the same work. A label set on either side's state (sizes, PSNR) is printed
// with the row, and SkipWithError fails the run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_pictures.h"

namespace kv::bench {

using Work = std::function<void(benchmark::State&)>;

struct Peer {
  std::string name;
  Work work;
  bool timesItself = false;  // with SetIterationTime, for work done by another process
};

struct Row {
  std::string subject;
  Work ours;
  Peer peer;
  double atMost = 0;             // the target for our time over the peer's; 0 for none
  bool oursTimesItself = false;  // as a peer's may
};

// Adds a row to the table.
struct Comparison {
  explicit Comparison(Row row);
};

// libjpeg-turbo compressing the first `frameCount` frames of `clip` at 4:2:0, quality 75.
Peer Yardstick(const test::Clip& clip, int frameCount);

// The processor time that ffmpeg takes on one thread to turn `makeInput()` into nothing, less its start-up.
// The input is read with `inputOptions`, and coded with `outputOptions`. Its clock is coarse, so the input is
// run `rounds` times over, and the time divided.
Peer Ffmpeg(std::function<std::vector<uint8_t>()> makeInput, std::string inputOptions,
            std::string outputOptions, int rounds = 10);

// A peer that takes exactly the playing time of the media.
Peer RealTime(double seconds);

}  // namespace kv::bench
