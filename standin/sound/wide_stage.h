// The middle of a conversion of sound wider than 16 bits, or of floats: its samples are read as floats,
// brought to the output's channels as the linear stage brings them, resampled, and written at the output's
// own size, so that a change of rate or channels costs them none of their bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "host/sound_description.h"
#include "standin/sound/resampler.h"

namespace kv::standin {

// 'in24', 'in32', 'fl32' and 'fl64'.
bool IsWideLinearFormat(FourCC format);

// How samples of a linear or wide format lie in bytes, for the float readers and writers; none for a coded
// format. The order is that of the wide formats; the others have their own.
std::optional<AudioStreamFormat> FloatSideOf(FourCC format, uint16_t sampleSize, size_t channels,
                                             std::endian order);

class WideStage {
 public:
  // Floats of the input are taken as `offset` plus `fullScale` times the sample.
  WideStage(const AudioStreamFormat& from, UnsignedFixed fromRate, const AudioStreamFormat& to,
            UnsignedFixed toRate, double fullScale = 1, double offset = 0);

  // Takes whole frames. What these two answer lasts until the next call.
  ByteSpan process(ByteSpan input);
  ByteSpan finish();

  // The most frames that process() and finish() together make of so many.
  uint64_t mostFramesFor(uint64_t inputFrames) const;

 private:
  void readChannel(size_t channel, const uint8_t* frames, size_t count);
  void writeChannel(size_t channel, bool last);

  AudioStreamFormat from_;
  AudioStreamFormat to_;
  double gain_;
  double offset_;
  size_t workChannels_;                // the smaller count, which is what gets resampled
  bool averages_;                      // into mono
  std::vector<Resampler> resamplers_;  // none when the rate stays
  std::vector<double> samples_;
  std::vector<double> spare_;
  std::vector<float> resampleIn_;
  std::vector<float> resampleOut_;
  std::vector<uint8_t> output_;
};

}  // namespace kv::standin
