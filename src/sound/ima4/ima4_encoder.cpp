#include "sound/ima4/ima4_encoder.h"

#include <cstdlib>

#include "base/byte_order.h"

namespace kv::sound {
namespace {

// The head keeps the top nine bits of the predictor; the step index takes the other seven.
constexpr int kHeadPredictorMask = 0xFF80;

// Written with masks, as branches on these comparisons cannot be predicted.
inline unsigned EncodeSample(ImaPredictor& predictor, int sample) {
  const int difference = sample - predictor.value;
  const int step = kImaSteps[predictor.stepIndex];
  unsigned code = difference < 0 ? kImaSignBit : 0;
  int rest = std::abs(difference);
  for (int shift = 0; shift < 3; ++shift) {
    const int reached = -static_cast<int>(rest >= step >> shift);
    code |= reached & 4 >> shift;
    rest -= reached & step >> shift;
  }
  predictor.advance(code);
  return code;
}

// The channels advance together, so that their chains of dependent steps overlap.
template <size_t Channels>
void EncodePackets(ImaPredictor* kept, const uint8_t* samples, size_t frames, uint8_t* packets) {
  constexpr size_t kPacketBytes = Ima4Encoder::kPacketBytes;
  std::array<ImaPredictor, Channels> predictors;
  std::copy_n(kept, Channels, predictors.begin());
  for (size_t done = 0; done < frames; done += Ima4Encoder::kPacketFrames) {
    for (size_t c = 0; c < Channels; ++c) {
      const int head = (predictors[c].value & kHeadPredictorMask) | predictors[c].stepIndex;
      StoreBig<uint16_t>(packets + c * kPacketBytes, static_cast<uint16_t>(head));
    }
    for (size_t byte = 2; byte < kPacketBytes; ++byte, samples += 4 * Channels) {
      for (size_t c = 0; c < Channels; ++c) {
        const unsigned earlier = EncodeSample(predictors[c], LoadWord(samples, c));
        const unsigned later = EncodeSample(predictors[c], LoadWord(samples, Channels + c));
        packets[c * kPacketBytes + byte] = static_cast<uint8_t>(later << 4 | earlier);
      }
    }
    packets += Channels * kPacketBytes;
  }
  std::copy_n(predictors.begin(), Channels, kept);
}

}  // namespace

void Ima4Encoder::encode(const uint8_t* samples, size_t frames, size_t channels, uint8_t* packets) {
  (channels == 1 ? EncodePackets<1> : EncodePackets<2>)(predictors_.data(), samples, frames, packets);
}

}  // namespace kv::sound
