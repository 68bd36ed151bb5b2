// Four-character codes: 32-bit values compared as numbers, with the first character in the top byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

using FourCC = uint32_t;

// The code of the first four characters of `text`, padded with blanks.
constexpr FourCC MakeFourCC(std::string_view text) {
  FourCC code = 0;
  for (size_t i = 0; i < 4; ++i) code = code << 8 | static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  return code;
}

consteval FourCC operator""_4cc(const char* text, size_t length) {
  if (length != 4) throw "a four-character code has four characters";
  return MakeFourCC({text, length});
}

std::string FourCCText(FourCC code);

}  // namespace kv
