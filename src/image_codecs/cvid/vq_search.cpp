#include "image_codecs/cvid/vq_search.h"

#include <emmintrin.h>

#include <algorithm>

#include "base/numeric.h"

namespace kv {
namespace {

// A key is a distance with an index below it, so that the smallest key is the first of the nearest entries.
constexpr int kIndexBits = 8;

constexpr int32_t MakeKey(int distance, size_t index) {
  return distance << kIndexBits | static_cast<int32_t>(index);
}

constexpr VQMatch MatchOf(int32_t key) {
  return {key >> kIndexBits, static_cast<uint8_t>(key)};
}

// SSE2 has no minimum of 32-bit integers, but those from here up compare as the floats with the same bits.
constexpr int32_t kKeyBias = 0x20000000;

}  // namespace

VQMatch NearestVQEntry(std::span<const VQCodeword> entries, const VQCodeword& vector) {
  int32_t best = INT32_MAX;
  for (size_t i = 0; i < entries.size(); ++i)
    best = std::min(best, MakeKey(VQDistance(vector, entries[i]), i));
  return MatchOf(best);
}

// |x - c|^2 = |x|^2 + |c|^2 - 2 x.c, of which only the last term needs both. Its factor, -2 << kIndexBits, is
// split between the two sides so that both stay within 16 bits.
VQFullSearch::VQFullSearch(std::span<const VQCodeword> entries)
    : groupCount_(DivideRoundingUp(entries.size(), 4)) {
  for (size_t slot = 0; slot < 4 * groupCount_; ++slot) {
    const size_t index = std::min(slot, entries.size() - 1);
    const VQCodeword& entry = entries[index];
    FourEntries& group = groups_[slot / 4];
    for (int i = 0; i < 6; ++i)
      group.pairs[i / 2][slot % 4 * 2 + i % 2] = static_cast<int16_t>(entry[i] * (i < kVQLumas ? 32 : 128));
    group.keys[slot % 4] = kKeyBias + MakeKey(VQDistance(entry, {}), index);
  }
}

VQMatch VQFullSearch::nearest(const VQCodeword& vector) const {
  const auto pair = [&](int i) {
    return _mm_mullo_epi16(_mm_set1_epi32(vector[2 * i] | vector[2 * i + 1] << 16), _mm_set1_epi16(-16));
  };
  const __m128i pairs[3] = {pair(0), pair(1), pair(2)};

  __m128 best = _mm_castsi128_ps(_mm_set1_epi32(2 * kKeyBias));
  for (size_t g = 0; g < groupCount_; ++g) {
    __m128i keys = _mm_load_si128(reinterpret_cast<const __m128i*>(groups_[g].keys));
    for (int i = 0; i < 3; ++i) {
      keys = _mm_add_epi32(
          keys,
          _mm_madd_epi16(pairs[i], _mm_load_si128(reinterpret_cast<const __m128i*>(groups_[g].pairs[i]))));
    }
    best = _mm_min_ps(best, _mm_castsi128_ps(keys));
  }
  best = _mm_min_ps(best, _mm_movehl_ps(best, best));
  best = _mm_min_ss(best, _mm_shuffle_ps(best, best, 1));
  return MatchOf(_mm_cvtsi128_si32(_mm_castps_si128(best)) - kKeyBias + MakeKey(VQDistance(vector, {}), 0));
}

void VQNeighbourTable::build(std::span<const VQCodeword> entries) {
  constexpr int kWeightOfV = 2;
  std::array<int32_t, kVQMaxEntries> keys;
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = 0; j < entries.size(); ++j)
      keys[j] = MakeKey(VQDistance(entries[i], entries[j], kWeightOfV), j);
    keys[i] = INT32_MAX;
    std::partial_sort_copy(keys.begin(), keys.begin() + std::ssize(entries), neighbours_[i].begin(),
                           neighbours_[i].end());
  }
}

VQMatch VQNeighbourTable::nearest(std::span<const VQCodeword> entries, const VQFullSearch& fullSearch,
                                  const VQVector& vector) const {
  constexpr int kMaxUsefulBound = 16384;
  VQMatch best{VQDistance(vector.value, entries[vector.index]), vector.index};
  // An entry more than twice as far from the last entry as the vector is cannot be nearer to the vector.
  const int bound = 4 * best.distance;
  if (bound <= kMaxUsefulBound) {
    const auto& neighbours = neighbours_[vector.index];
    for (size_t n = 0; n < kNeighbours; ++n) {
      const VQMatch neighbour = MatchOf(neighbours[n]);
      if (neighbour.distance > bound) return best;
      if (n + 1 == kNeighbours) break;
      const int distance = VQDistance(vector.value, entries[neighbour.index]);
      if (distance < best.distance) best = {distance, neighbour.index};
    }
  }
  const VQMatch anywhere = fullSearch.nearest(vector.value);
  return anywhere.distance < best.distance ? anywhere : best;
}

}  // namespace kv
