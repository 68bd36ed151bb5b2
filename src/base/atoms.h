// Flat atom lists: {u32 size, u32 type, payload} back to back, where the size counts the 8-byte head.
#pragma once

#include <bit>
#include <cstddef>
#include <optional>

#include "base/byte_order.h"
#include "base/byte_writer.h"
#include "base/four_cc.h"

namespace kv {

inline constexpr size_t kAtomHeadSize = 8;

struct FlatAtom {
  FourCC type;
  ByteSpan payload;
};

// Walks a list without ever leaving it: an atom that does not lie wholly inside the data ends the walk.
class AtomWalker {
 public:
  explicit AtomWalker(ByteSpan data, std::endian order = std::endian::big) : rest_(data), order_(order) {}

  std::optional<FlatAtom> next();

  // What next() has not consumed. Once it answers nothing, this is empty unless the list is damaged.
  ByteSpan rest() const { return rest_; }

 private:
  ByteSpan rest_;
  std::endian order_;
};

// The payload of the first atom of `type` in a big-endian list.
std::optional<ByteSpan> FindFlatAtom(ByteSpan list, FourCC type);

// Writes a big-endian atom whose payload is whatever `writePayload()` writes to `out`.
template <class Writer, class WritePayload>
void WriteFlatAtom(Writer& out, FourCC type, WritePayload&& writePayload) {
  const size_t start = out.size();
  out.template big<uint32_t>(0).template big<FourCC>(type);
  writePayload();
  out.template patchBig<uint32_t>(start, static_cast<uint32_t>(out.size() - start));
}

}  // namespace kv
