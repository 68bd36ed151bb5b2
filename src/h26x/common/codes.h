// Variable-length codes, written in the source as the standards print them, and the codes both share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bit_writer.h"

namespace kv::h26x {

struct Code {
  // The code followed by the sign bit of `number`.
  constexpr Code withSign(int number) const {
    return {static_cast<uint16_t>(value << 1 | (number < 0)), static_cast<uint8_t>(length + 1)};
  }

  uint16_t value = 0;
  uint8_t length = 0;  // 0: there is no code
};

inline void Put(BitWriter& bits, Code code) {
  bits.put(code.value, code.length);
}

// Reads words of binary digits with one space between them. Entries past the last word have no code.
template <size_t kCount>
constexpr std::array<Code, kCount> CodeList(std::string_view words) {
  std::array<Code, kCount> codes{};
  size_t index = 0;
  for (const char digit : words) {
    if (digit == ' ') {
      ++index;
    } else {
      codes[index].value = static_cast<uint16_t>(codes[index].value << 1 | (digit == '1'));
      ++codes[index].length;
    }
  }
  return codes;
}

// The codes of (run, level) events, without their sign bits.
class RunLevelTable {
 public:
  // One list for each run from 0, with the codes of the levels from 1.
  constexpr RunLevelTable(std::initializer_list<std::string_view> runs) {
    size_t run = 0;
    for (const std::string_view levels : runs) codes_[run++] = CodeList<kLevels>(levels);
  }

  // Has no length where the event needs the escape code.
  constexpr Code find(int run, int level) const {
    const int magnitude = level < 0 ? -level : level;
    return magnitude <= kLevels ? codes_[run][magnitude - 1] : Code{};
  }

 private:
  static constexpr int kLevels = 16;

  std::array<std::array<Code, kLevels>, 64> codes_{};
};

inline constexpr auto kMagnitudeCodes = CodeList<33>(
    "1 01 001 0001 000011 0000101 0000100 0000011 000001011 000001010 000001001 0000010001 0000010000 "
    "0000001111 0000001110 0000001101 0000001100 0000001011 0000001010 0000001001 0000001000 0000000111 "
    "0000000110 0000000101 0000000100 00000000111 00000000110 00000000101 00000000100 00000000011 "
    "00000000010 000000000011 000000000010");

// H.263's MVD code of -32 to 31. H.261 uses its middle half.
constexpr Code SignedCode(int number) {
  return number == 0 ? kMagnitudeCodes[0] : kMagnitudeCodes[number < 0 ? -number : number].withSign(number);
}

// A vector difference is sent modulo `kModulus`, as the value of -kModulus / 2 or more that is nearest 0.
template <int kModulus>
void PutVectorDifference(BitWriter& bits, int difference) {
  Put(bits, SignedCode(((difference + kModulus / 2) & (kModulus - 1)) - kModulus / 2));
}

// 1000 0000 could help to imitate a start code, so 1111 1111 stands for it.
inline void PutIntraDc(BitWriter& bits, int level) {
  bits.put(level == 128 ? 255 : static_cast<uint32_t>(level), 8);
}

}  // namespace kv::h26x
