// Changes the sample rate of one channel with a windowed-sinc filter, in pieces of any size.
//
// The output is not delayed, and does not depend on how the input is cut. Frequencies up to 0.41 of the
// lower rate pass; those that would alias are about 90 dB down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::standin {

class Resampler {
 public:
  static constexpr uint32_t kMaxRatio = 256;
  static constexpr uint32_t kNormalFilterLength = 64;  // in frames of the lower rate

  // The rates are in any one unit.
  static bool CanConvert(uint32_t inputRate, uint32_t outputRate);
  // A shorter filter is faster, and lets less of the treble pass.
  Resampler(uint32_t inputRate, uint32_t outputRate, uint32_t filterLength = kNormalFilterLength);

  // Appends the output that the input so far determines.
  void process(std::span<const float> input, std::vector<float>& output);

  // Appends the rest, so that input and output last equally long, and starts afresh.
  void finish(std::vector<float>& output);

  // The input frames by which the output lags until finish().
  size_t lookAhead() const { return taps_ / 2; }

  // The most frames that process() and finish() together append for so many input frames.
  uint64_t mostFramesFor(uint64_t inputFrames) const {
    return static_cast<uint64_t>(static_cast<double>(inputFrames + lookAhead()) * outputRate_ / inputRate_) +
           2;
  }

 private:
  void restart();
  void produce(std::vector<float>& output);

  uint32_t inputRate_;
  uint32_t outputRate_;
  size_t taps_;
  size_t phases_;
  std::vector<float> filters_;  // phases_ + 1 rows of taps_
  std::vector<float> history_;  // opens with the first tap of the next output
  uint64_t fraction_ = 0;       // how far the next output lies past an input frame, in 1 / outputRate_
};

}  // namespace kv::standin
