#include "h26x/common/quantiser.h"

#include <emmintrin.h>

#include "base/numeric.h"

namespace kv::h26x {
namespace {

// For each row-major index, its place in the scan.
constexpr auto kScanPlace = [] {
  std::array<uint8_t, kBlockSize> places{};
  for (int place = 0; place < kBlockSize; ++place) places[kZigzag[place]] = static_cast<uint8_t>(place);
  return places;
}();

uint8_t IntraMean(int16_t dc) {
  return static_cast<uint8_t>(std::clamp((dc + 4) / 8, 1, 254));
}

}  // namespace

// As the portable form, eight coefficients at a time: the quotient is the upper half of the same 16-bit
// product, and the sign is put back as (level ^ mask) - mask.
void Quantise(const Block& coefficients, int quantiser, bool intra, QuantisedBlock& block) {
  const __m128i reciprocal = _mm_set1_epi16(static_cast<int16_t>(DivideRoundingUp(0x8000, quantiser)));
  const __m128i deadZone = _mm_set1_epi16(static_cast<int16_t>(quantiser - (quantiser % 2 == 0)));
  const __m128i even = _mm_set1_epi16(~1);
  const __m128i largest = _mm_set1_epi16(kMaxLevel);
  uint64_t zero = 0;
  for (int i = 0; i < kBlockSize; i += 16) {
    __m128i levels[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&coefficients[i + 8 * half]));
      const __m128i sign = _mm_srai_epi16(value, 15);
      const __m128i magnitude = _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
      const __m128i dividend =
          _mm_and_si128(_mm_sub_epi16(_mm_max_epi16(magnitude, deadZone), deadZone), even);
      const __m128i level = _mm_min_epi16(_mm_mulhi_epu16(dividend, reciprocal), largest);
      levels[half] = _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&block.levels[i + 8 * half]), levels[half]);
    }
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(levels[0], _mm_setzero_si128()),
                                          _mm_cmpeq_epi16(levels[1], _mm_setzero_si128()));
    zero |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(zeros))} << i;
  }
  uint64_t sent = 0;
  for (uint64_t rest = ~zero & ~uint64_t{intra}; rest != 0; rest &= rest - 1) {
    sent |= uint64_t{1} << kScanPlace[std::countr_zero(rest)];
  }
  block.sent = sent;
  if (intra) block.levels[0] = IntraMean(coefficients[0]);
}

void QuantisePortable(const Block& coefficients, int quantiser, bool intra, QuantisedBlock& block) {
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

  if (intra) levels[0] = IntraMean(coefficients[0]);
  block = {levels, sent};
}

}  // namespace kv::h26x
