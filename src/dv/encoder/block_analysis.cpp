/*
 * Turns a transformed block into levels that are cheap to quantise, and prices each step in bits.
 * Everything starts with analyse, which fills the levels and forgets earlier bit counts; quantized
 * derives a step's amplitudes from them, and countBits adds up their code lengths from a table
 * built at compile time. The same table tells dropLast what the dropped coefficient had cost. The
 * DC is kept apart, and its place among the amplitudes stays zero.
 */
#include "dv/encoder/block_analysis.h"

#include <algorithm>

#include "dv/common/lanes.h"

namespace kv::dv {
namespace {

constexpr int kLargeMagnitude = 480;
constexpr int kMaxMagnitude = 990;

// A pair without a word of its own is written as a run that ends in a zero, and then the amplitude alone.
constexpr RunAmplitudeCodes BuildRunAmplitudeCodes() {
  AcCode zeros[64]{}, alone[256]{};
  for (int run = 0; run < 64; ++run) zeros[run] = RunEscape(run);
  for (int amplitude = 0; amplitude < 256; ++amplitude) alone[amplitude] = AmplitudeEscape(amplitude);
  for (const AcCode& code : kAcCodes) {
    if (code.amplitude == 0) zeros[code.run] = code;
    if (code.run == 0) alone[code.amplitude] = code;
  }

  RunAmplitudeCodes table{};
  const auto set = [&](int run, int amplitude, uint32_t bits, int length) {
    table.bits[run][amplitude] = bits << 1;
    table.lengths[run][amplitude] = static_cast<uint8_t>(length + 1);
  };
  for (int run = 0; run < 64; ++run) {
    // A word with run r and amplitude 0 covers r + 1 zeros, so a run of 5 is led by zeros[4]. Run
    // 0 needs no lead.
    const AcCode lead = run > 0 ? zeros[run - 1] : AcCode{};
    for (int amplitude = 1; amplitude < 256; ++amplitude) {
      const AcCode& last = alone[amplitude];
      set(run, amplitude, lead.bits << last.length | last.bits, lead.length + last.length);
    }
  }
  // Must come last: pairs with a word of their own replace the two-part form.
  for (const AcCode& code : kAcCodes) set(code.run, code.amplitude, code.bits, code.length);
  return table;
}

// SSE2 cannot shift each lane by its own count; the unsigned high product of a level with one of these is its
// magnitude, shifted as the step has it.
constexpr auto kStepFactors = [] {
  std::array<std::array<int16_t, 64>, kQuantSteps> factors{};
  for (int step = 0; step < kQuantSteps; ++step) {
    // Index 0 keeps the factor 0, so bit 0 of `coded` is never set.
    for (int i = 1; i < 64; ++i)
      factors[step][i] = static_cast<int16_t>(0x8000 >> kStepShifts[step][QuantAreaOf(i)]);
  }
  return factors;
}();

// Rounds to nearest, half up.
__m128i Amplitudes(const int16_t* levels, const int16_t* factors) {
  // Magnitude 5 at a shift of 0: level 10 times 0x8000 has the high half 5, and the average with 0
  // makes it 3. The cap lets 990, shifted once, end as 248, within a byte.
  const Lanes capped = Min(Lanes::Load(levels), Lanes::All(2 * kMaxMagnitude));
  return _mm_avg_epu16(_mm_mulhi_epu16(capped.v, Lanes::Load(factors).v), _mm_setzero_si128());
}

}  // namespace

constexpr RunAmplitudeCodes kRunAmplitudeCodes = BuildRunAmplitudeCodes();

int QuantizedBlock::dropLast() {
  const int last = 63 - std::countl_zero(coded);
  coded ^= uint64_t{1} << last;  // NOLINT(clang-analyzer-core.BitwiseShift): a coded block has a last bit
  // With bits 3 and 7 set the run is 3. With bit 7 alone, the `| 1` puts `before` at the DC and
  // the run is 6, as forEachCoded counts it.
  const int before = 63 - std::countl_zero(coded | 1);
  return kRunAmplitudeCodes.lengths[last - before - 1][amplitudes[last]];
}

void AnalysedBlock::analyse(const DvBlock& block, int codedEnd) {
  dc_ = block.values[0];
  mode_ = block.mode;
  bitCounts_.fill(kNotCounted);

  const Lanes end = Lanes::All(static_cast<int16_t>(codedEnd));
  Lanes indices{_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)};
  Lanes largest = Lanes::All(0);
  for (int r = 0; r < 8; ++r, indices = indices + Lanes::All(8)) {
    Lanes values{_mm_and_si128(Lanes::Load(block.row(r)).v, _mm_cmplt_epi16(indices.v, end.v))};
    if (r == 0) values = {_mm_insert_epi16(values.v, 0, 0)};
    // For -3 this is -6 ^ -1 = 5: magnitude 2, sign 1.
    const Lanes levels = (values << 1) ^ (values >> 15);
    levels.store(&levels_[8 * r]);
    largest = Max(largest, levels);
  }
  large_ = _mm_movemask_epi8(_mm_cmpgt_epi16(largest.v, Lanes::All(2 * kLargeMagnitude - 1).v)) != 0;
}

unsigned AnalysedBlock::amplitudeBitsIn(int area) const {
  uint16_t bits = 0;
  // Rounds as Amplitudes does at a shift of 0: level 11, magnitude 5, gives 13 >> 2 = 3.
  for (int i = kQuantAreaStarts[area]; i < kQuantAreaStarts[area + 1]; ++i)
    bits |= static_cast<uint16_t>(levels_[i] + 2);
  return bits >> 2;
}

QuantizedBlock AnalysedBlock::quantized(int step) const {
  const int16_t* factors = kStepFactors[step].data();
  QuantizedBlock result;
  uint64_t zeros = 0;
  for (int i = 0; i < 64; i += 16) {
    const __m128i bytes =
        _mm_packus_epi16(Amplitudes(&levels_[i], factors + i), Amplitudes(&levels_[i + 8], factors + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&result.amplitudes[i]), bytes);
    zeros |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) << i;
  }
  result.coded = ~zeros;
  return result;
}

int AnalysedBlock::countBits(int step) const {
  const QuantizedBlock block = quantized(step);
  int bits = 0;
  block.forEachCoded(
      [&](size_t run, size_t index) { bits += kRunAmplitudeCodes.lengths[run][block.amplitudes[index]]; });
  return bits;
}

}  // namespace kv::dv
