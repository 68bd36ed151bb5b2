#include "h26x/common/quantiser.h"

#include "base/numeric.h"

namespace kv::h26x {

void Quantise(const Block& coefficients, int quantiser, bool intra, QuantisedBlock& block) {
  // The division by twice the quantiser is the upper half of a 16-bit product, which vectorises. That is
  // exact for every even dividend up to 2048.
  const auto reciprocal = static_cast<uint16_t>(DivideRoundingUp(0x8000, quantiser));
  const auto deadZone = static_cast<int16_t>(quantiser - (quantiser % 2 == 0));
  Block levels;
  for (int i = 0; i < kBlockSize; ++i) {
    const int16_t value = coefficients[i];
    const int16_t magnitude = std::max(value, static_cast<int16_t>(-value));
    const auto dividend = static_cast<uint16_t>((std::max(magnitude, deadZone) - deadZone) & ~1);
    const auto level =
        std::min<int16_t>(static_cast<int16_t>(uint32_t{dividend} * reciprocal >> 16), kMaxLevel);
    levels[i] = value < 0 ? static_cast<int16_t>(-level) : level;
  }
  if (intra) levels[0] = 0;

  int16_t remaining = 0;
  for (const int16_t level : levels) remaining += level != 0;
  uint64_t sent = 0;
  for (int position = 0; remaining > 0; ++position) {
    const bool isSent = levels[kZigzag[position]] != 0;
    sent |= uint64_t{isSent} << position;
    remaining -= isSent;
  }

  if (intra) levels[0] = static_cast<int16_t>(std::clamp((coefficients[0] + 4) / 8, 1, 254));
  block = {levels, sent};
}

}  // namespace kv::h26x
