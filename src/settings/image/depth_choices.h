// The pixel depths that a compressor accepts, as a menu offers them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/pstring.h"
#include "host/component_call.h"

namespace kv {

inline constexpr int16_t kDepthStrings = -19071;  // the list that a name index refers to

struct DepthChoice {
  int16_t depth;  // 0 is the best depth
  int16_t nameIndex;

  bool operator==(const DepthChoice&) const = default;
};

using DepthChoices = std::vector<DepthChoice>;

// In menu order. The best depth, offered only where there is a choice, takes two items: it and a separator.
// Where at most one colour depth and one other are offered, their items are named by kind, unless the caller
// knows of a third depth that the flags cannot show.
DepthChoices ListDepths(uint32_t formatFlags, bool offerBestDepth, bool mayNameByKind = true);

Result<PString> DepthName(ComponentInstance imageComponent, const DepthChoice& choice);

// The index of the item that stands for `depth` or, where none does, comes closest. None in an empty list.
std::optional<size_t> ChooseDepth(const DepthChoices& choices, int16_t depth);

}  // namespace kv
