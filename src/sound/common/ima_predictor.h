// One channel of IMA ADPCM: the reconstruction that the 'ima4' compressor and the DVI decompressor share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/numeric.h"
#include "sound/common/ima_tables.h"

namespace kv::sound {

inline constexpr unsigned kImaSignBit = 8;

// What a code does at a step index.
struct ImaTransition {
  int32_t difference;
  int32_t nextIndex;
};

inline constexpr auto kImaTransitions = [] {
  std::array<std::array<ImaTransition, 16>, kImaSteps.size()> table{};
  for (int index = 0; index <= kImaMaxStepIndex; ++index) {
    const int step = kImaSteps[index];
    for (unsigned code = 0; code < 16; ++code) {
      const int magnitude =
          (step >> 3) + (code & 4 ? step : 0) + (code & 2 ? step >> 1 : 0) + (code & 1 ? step >> 2 : 0);
      table[index][code] = {code & kImaSignBit ? -magnitude : magnitude,
                            std::clamp(index + kImaIndexAdjustments[code & 7], 0, kImaMaxStepIndex)};
    }
  }
  return table;
}();

struct ImaPredictor {
  // Takes in a four-bit code and answers the sample it stands for.
  int advance(unsigned code) {
    const ImaTransition& transition = kImaTransitions[stepIndex][code];
    stepIndex = transition.nextIndex;
    return value = ClampToInt16(value + transition.difference);
  }

  int value = 0;
  int stepIndex = 0;
};

}  // namespace kv::sound
