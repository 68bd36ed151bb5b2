/*
 * Steps through a flat atom list one head at a time, and finds an atom by scanning from the front.
 */
#include "base/atoms.h"

namespace kv {

std::optional<FlatAtom> AtomWalker::next() {
  if (rest_.size() < kAtomHeadSize) return std::nullopt;
  const auto load = order_ == std::endian::big ? LoadBig<uint32_t> : LoadLittle<uint32_t>;
  const uint32_t size = load(rest_.data());
  // A size under 8 would wrap the payload length, and a size of 0 would never advance the walk.
  if (size < kAtomHeadSize || size > rest_.size()) return std::nullopt;

  const FlatAtom atom{load(rest_.data() + 4), rest_.subspan(kAtomHeadSize, size - kAtomHeadSize)};
  rest_ = rest_.subspan(size);
  return atom;
}

std::optional<ByteSpan> FindFlatAtom(ByteSpan list, FourCC type) {
  AtomWalker walker(list);
  while (const auto atom = walker.next()) {
    if (atom->type == type) return atom->payload;
  }
  return std::nullopt;
}

}  // namespace kv
