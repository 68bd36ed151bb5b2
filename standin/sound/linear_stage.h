// The middle of a conversion: changes the sample form, the channel count and the rate of linear sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/byte_order.h"
#include "base/fixed.h"
#include "base/four_cc.h"
#include "standin/sound/resampler.h"

namespace kv::standin {

enum class LinearForm { Unsigned8, Signed8, Little16, Big16 };

bool IsLinearFormat(FourCC format);

// None for a coded format, or a sample size other than 8 and 16.
std::optional<LinearForm> LinearFormOf(FourCC format, uint16_t sampleSize);

struct LinearSound {
  size_t sampleBytes() const { return form == LinearForm::Unsigned8 || form == LinearForm::Signed8 ? 1 : 2; }
  size_t frameBytes() const { return sampleBytes() * channels; }
  uint8_t silence() const { return form == LinearForm::Unsigned8 ? 0x80 : 0; }

  bool operator==(const LinearSound&) const = default;

  LinearForm form = LinearForm::Little16;
  size_t channels = 0;
  UnsignedFixed rate = 0;
};

// Mono is the mean of all channels, and is copied to all channels. Otherwise channels keep their places,
// and added ones are silent.
class LinearStage {
 public:
  LinearStage(const LinearSound& from, const LinearSound& to);

  // Takes whole frames. What these two answer lasts until the next call, and may be the input itself.
  ByteSpan process(ByteSpan input);
  ByteSpan finish();

  // The most frames that process() and finish() together make of so many.
  uint64_t mostFramesFor(uint64_t inputFrames) const;

 private:
  void widen(ByteSpan input);
  void remix(size_t fromChannels, size_t toChannels);
  void resample(bool last);
  ByteSpan deliver();

  LinearSound from_;
  LinearSound to_;
  size_t workChannels_;                // the smaller count, which is what gets resampled
  std::vector<Resampler> resamplers_;  // none when the rate stays
  std::vector<int16_t> samples_;
  std::vector<int16_t> spare_;
  std::vector<float> channelIn_;
  std::vector<float> channelOut_;
  std::vector<uint8_t> output_;
};

}  // namespace kv::standin
