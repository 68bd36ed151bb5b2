// Length-prefixed strings, as host records hold them: a length byte, then the characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv {

// Text that does not fit is cut, and a length byte beyond the capacity is not believed.
template <size_t Capacity>
struct BasicPString {
  static_assert(Capacity <= 255);

  constexpr BasicPString() = default;
  constexpr explicit BasicPString(std::string_view text) { append(text); }

  constexpr size_t size() const { return std::min<size_t>(length, Capacity); }
  constexpr bool empty() const { return length == 0; }
  constexpr std::string_view view() const { return {characters, size()}; }

  constexpr void append(std::string_view text) {
    const size_t count = std::min(text.size(), Capacity - size());
    std::copy_n(text.begin(), count, characters + size());
    length = static_cast<uint8_t>(size() + count);
  }

  constexpr bool operator==(const BasicPString& other) const { return view() == other.view(); }

  uint8_t length = 0;
  char characters[Capacity] = {};
};

using PString = BasicPString<255>;
using PString31 = BasicPString<31>;

}  // namespace kv
