// Eight 16-bit numbers in an SSE2 register, so that a transform reads like its formulas and does a block's
// eight columns at once. Sums wrap; the transforms of any real picture stay within 16 bits.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

namespace kv::dv {

struct Lanes {
  static Lanes All(int16_t value) { return {_mm_set1_epi16(value)}; }
  static Lanes Load(const int16_t* values) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(values))};
  }
  void store(int16_t* values) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(values), v); }

  friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_epi16(a.v, b.v)}; }
  friend Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_epi16(a.v, b.v)}; }
  friend Lanes operator^(Lanes a, Lanes b) { return {_mm_xor_si128(a.v, b.v)}; }
  friend Lanes operator<<(Lanes a, int count) { return {_mm_slli_epi16(a.v, count)}; }
  friend Lanes operator>>(Lanes a, int count) { return {_mm_srai_epi16(a.v, count)}; }

  __m128i v;
};

inline Lanes Min(Lanes a, Lanes b) {
  return {_mm_min_epi16(a.v, b.v)};
}

inline Lanes Max(Lanes a, Lanes b) {
  return {_mm_max_epi16(a.v, b.v)};
}

inline Lanes AddSaturating(Lanes a, Lanes b) {
  return {_mm_adds_epi16(a.v, b.v)};
}

// (a * b) >> 16
inline Lanes HighProduct(Lanes a, Lanes b) {
  return {_mm_mulhi_epi16(a.v, b.v)};
}

// The rotations of the DCT in its tangent form, in units of 2^-15.
inline constexpr int kTan1 = 6518;   // tan(pi/16)
inline constexpr int kTan2 = 13573;  // tan(2 pi/16)
inline constexpr int kTan3 = 21895;  // tan(3 pi/16)
inline constexpr int kCos4 = 23170;  // cos(4 pi/16)

// Exactly (x * Factor + 16384) >> 15: the high half of the product with twice the factor, rounded by the top
// bit of the low half. Where the doubled factor wraps, the product is off by a whole x.
template <int Factor>
inline Lanes Times(Lanes x) {
  const Lanes doubled = Lanes::All(static_cast<int16_t>(2 * Factor));
  const Lanes product = HighProduct(x, doubled) + Lanes{_mm_srli_epi16(_mm_mullo_epi16(x.v, doubled.v), 15)};
  if constexpr (2 * Factor > INT16_MAX) return product + x;
  if constexpr (2 * Factor < INT16_MIN) return product - x;
  return product;
}

using BlockRows = std::array<Lanes, 8>;

inline BlockRows LoadRows(const int16_t* values) {
  BlockRows rows;
  for (int r = 0; r < 8; ++r) rows[r] = Lanes::Load(values + 8 * r);
  return rows;
}

inline void StoreRows(const BlockRows& rows, int16_t* values) {
  for (int r = 0; r < 8; ++r) rows[r].store(values + 8 * r);
}

inline BlockRows Transposed(const BlockRows& rows) {
  // Three perfect shuffles exchange the three bits of the row with those of the column.
  const auto shuffled = [](const BlockRows& in) {
    BlockRows out;
    for (int r = 0; r < 4; ++r) {
      out[2 * r] = {_mm_unpacklo_epi16(in[r].v, in[r + 4].v)};
      out[2 * r + 1] = {_mm_unpackhi_epi16(in[r].v, in[r + 4].v)};
    }
    return out;
  };
  return shuffled(shuffled(shuffled(rows)));
}

}  // namespace kv::dv
