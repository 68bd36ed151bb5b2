// Completes a prefix code of which the format fixes the shortest codes and the range of lengths.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "vq_transform/tvq/tables.h"

namespace kv::tvq::training {

struct ListOutline {
  int lowestSymbol;
  int symbolCount;
  std::map<int, Code> fixedCodes;  // they fill the top of the code space
  int minLength;                   // of the other codes
  int maxLength;
  int longestSymbol;    // has a code of the greatest length
  int unusedCodes = 0;  // of that length
};

// One weight for each symbol, from the lowest.
std::vector<Code> CompleteList(const ListOutline& outline, std::span<const double> weights);

}  // namespace kv::tvq::training
