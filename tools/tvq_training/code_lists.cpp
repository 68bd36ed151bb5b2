#include "tvq_training/code_lists.h"

#include <algorithm>
#include <bit>

namespace kv::tvq::training {
namespace {

// Code space is counted in codes of the greatest length.
uint32_t SpaceOf(const ListOutline& outline, int length) {
  return 1u << (outline.maxLength - length);
}

// Gives the `open` symbols the longest codes, then shortens whichever gains most for the space it takes.
// Answers the space that is left over.
uint32_t ShareOutSpace(const ListOutline& outline, std::span<const double> weights, std::span<const int> open,
                       std::vector<Code>& codes) {
  for (const int i : open) codes[i].length = outline.maxLength;
  uint32_t space = SpaceOf(outline, 0) - outline.unusedCodes;
  for (const Code code : codes) space -= SpaceOf(outline, code.length);
  for (;;) {
    Code* best = nullptr;
    double bestGain = 0;
    for (const int i : open) {
      const uint32_t price = SpaceOf(outline, codes[i].length);
      if (price > space || codes[i].length == outline.minLength || weights[i] / price <= bestGain) continue;
      best = &codes[i];
      bestGain = weights[i] / price;
    }
    if (!best) return space;
    space -= SpaceOf(outline, best->length--);
  }
}

// From the bottom of the code space, the shortest first.
void AssignBits(const ListOutline& outline, std::vector<Code>& codes) {
  uint32_t next = 0;
  for (int length = 1; length <= outline.maxLength; ++length, next *= 2) {
    for (int i = 0; i < outline.symbolCount; ++i) {
      if (codes[i].length == length && !outline.fixedCodes.contains(outline.lowestSymbol + i)) {
        codes[i].bits = next++;
      }
    }
  }
}

}  // namespace

std::vector<Code> CompleteList(const ListOutline& outline, std::span<const double> weights) {
  std::vector<Code> codes(outline.symbolCount);
  for (const auto& [symbol, code] : outline.fixedCodes) codes[symbol - outline.lowestSymbol] = code;
  codes[outline.longestSymbol - outline.lowestSymbol].length = outline.maxLength;

  std::vector<int> open;
  for (int i = 0; i < outline.symbolCount; ++i) {
    if (codes[i].length == 0) open.push_back(i);
  }
  std::ranges::stable_sort(open, std::greater{}, [&](int i) { return weights[i]; });

  // A crumb of space that no symbol can use goes to the rarest one as its whole code.
  while (const uint32_t left = ShareOutSpace(outline, weights, open, codes)) {
    codes[open.back()].length = outline.maxLength - std::countr_zero(left);
    open.pop_back();
  }
  AssignBits(outline, codes);
  return codes;
}

}  // namespace kv::tvq::training
