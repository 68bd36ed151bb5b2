// Eight 16-bit numbers in an SSE2 register, so that a transform reads like its formulas and does a block's
// eight columns at once. Sums wrap; the transforms of any real picture stay within 16 bits. PortableLanes
// does the same one number at a time, for the portable twin of each transform.
#pragma once

#include <emmintrin.h>

#include <algorithm>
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

// The low 16 bits of a * b, shifted right as unsigned numbers.
inline Lanes LowProductShifted(Lanes a, Lanes b, int count) {
  return {_mm_srli_epi16(_mm_mullo_epi16(a.v, b.v), count)};
}

// Each two neighbours change places.
inline Lanes WithNeighboursExchanged(Lanes x) {
  return {_mm_or_si128(_mm_slli_epi32(x.v, 16), _mm_srli_epi32(x.v, 16))};
}

inline int DotProduct(Lanes a, Lanes b) {
  __m128i sums = _mm_madd_epi16(a.v, b.v);
  sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 8));
  return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 4)));
}

// Row r of `in` from rows r and r + 4 of `out`, interleaved: three such shuffles transpose eight rows.
inline void Interleave(const std::array<Lanes, 8>& in, std::array<Lanes, 8>& out) {
  for (int r = 0; r < 4; ++r) {
    out[2 * r] = {_mm_unpacklo_epi16(in[r].v, in[r + 4].v)};
    out[2 * r + 1] = {_mm_unpackhi_epi16(in[r].v, in[r + 4].v)};
  }
}

struct PortableLanes {
  template <class Op>
  static PortableLanes Each(Op op) {
    PortableLanes result;
    for (int i = 0; i < 8; ++i) result.v[i] = static_cast<int16_t>(op(i));
    return result;
  }

  static PortableLanes All(int16_t value) {
    return Each([&](int) { return value; });
  }
  static PortableLanes Load(const int16_t* values) {
    return Each([&](int i) { return values[i]; });
  }
  void store(int16_t* values) const { std::copy(v.begin(), v.end(), values); }

  friend PortableLanes operator+(PortableLanes a, PortableLanes b) {
    return Each([&](int i) { return a.v[i] + b.v[i]; });
  }
  friend PortableLanes operator-(PortableLanes a, PortableLanes b) {
    return Each([&](int i) { return a.v[i] - b.v[i]; });
  }
  friend PortableLanes operator^(PortableLanes a, PortableLanes b) {
    return Each([&](int i) { return a.v[i] ^ b.v[i]; });
  }
  friend PortableLanes operator<<(PortableLanes a, int count) {
    return Each([&](int i) { return static_cast<uint16_t>(a.v[i]) << count; });
  }
  friend PortableLanes operator>>(PortableLanes a, int count) {
    return Each([&](int i) { return a.v[i] >> count; });
  }

  std::array<int16_t, 8> v;
};

inline PortableLanes Min(PortableLanes a, PortableLanes b) {
  return PortableLanes::Each([&](int i) { return std::min(a.v[i], b.v[i]); });
}

inline PortableLanes Max(PortableLanes a, PortableLanes b) {
  return PortableLanes::Each([&](int i) { return std::max(a.v[i], b.v[i]); });
}

inline PortableLanes AddSaturating(PortableLanes a, PortableLanes b) {
  return PortableLanes::Each([&](int i) { return std::clamp(a.v[i] + b.v[i], INT16_MIN, INT16_MAX); });
}

inline PortableLanes HighProduct(PortableLanes a, PortableLanes b) {
  return PortableLanes::Each([&](int i) { return a.v[i] * b.v[i] >> 16; });
}

inline PortableLanes LowProductShifted(PortableLanes a, PortableLanes b, int count) {
  return PortableLanes::Each([&](int i) { return static_cast<uint16_t>(a.v[i] * b.v[i]) >> count; });
}

inline PortableLanes WithNeighboursExchanged(PortableLanes x) {
  return PortableLanes::Each([&](int i) { return x.v[i ^ 1]; });
}

inline int DotProduct(PortableLanes a, PortableLanes b) {
  int sum = 0;
  for (int i = 0; i < 8; ++i) sum += a.v[i] * b.v[i];
  return sum;
}

inline void Interleave(const std::array<PortableLanes, 8>& in, std::array<PortableLanes, 8>& out) {
  for (int r = 0; r < 8; ++r) {
    const int from = r / 2, half = r % 2 * 4;
    out[r] = PortableLanes::Each([&](int i) { return in[from + i % 2 * 4].v[half + i / 2]; });
  }
}

// The rotations of the DCT in its tangent form, in units of 2^-15.
inline constexpr int kTan1 = 6518;   // tan(pi/16)
inline constexpr int kTan2 = 13573;  // tan(2 pi/16)
inline constexpr int kTan3 = 21895;  // tan(3 pi/16)
inline constexpr int kCos4 = 23170;  // cos(4 pi/16)

// Exactly (x * Factor + 16384) >> 15: the high half of the product with twice the factor, rounded by the top
// bit of the low half. Where the doubled factor wraps, the product is off by a whole x.
template <int Factor, class L>
inline L Times(L x) {
  const L doubled = L::All(static_cast<int16_t>(2 * Factor));
  const L product = HighProduct(x, doubled) + LowProductShifted(x, doubled, 15);
  if constexpr (2 * Factor > INT16_MAX) return product + x;
  if constexpr (2 * Factor < INT16_MIN) return product - x;
  return product;
}

template <class L>
using RowsOf = std::array<L, 8>;
using BlockRows = RowsOf<Lanes>;

template <class L = Lanes>
inline RowsOf<L> LoadRows(const int16_t* values) {
  RowsOf<L> rows;
  for (int r = 0; r < 8; ++r) rows[r] = L::Load(values + 8 * r);
  return rows;
}

template <class L>
inline void StoreRows(const RowsOf<L>& rows, int16_t* values) {
  for (int r = 0; r < 8; ++r) rows[r].store(values + 8 * r);
}

template <class L>
inline RowsOf<L> Transposed(const RowsOf<L>& rows) {
  // Three perfect shuffles exchange the three bits of the row with those of the column.
  RowsOf<L> once, twice, thrice;
  Interleave(rows, once);
  Interleave(once, twice);
  Interleave(twice, thrice);
  return thrice;
}

}  // namespace kv::dv
