// The image settings as a list of typed records, and the list as the state that clients store: records
// {u32 size with this head, u32 type, data} back to back, big-endian, ended by a zero size.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_order.h"
#include "base/four_cc.h"
#include "base/status.h"

namespace kv {

struct CompressionSettingsRecord {
  FourCC type;
  std::vector<uint8_t> data;  // native
};

// A type occurs at most once, and a record of a type with a fixed size has that size.
class CompressionSettingsList {
 public:
  // Takes a native list too. A damaged state is cut at the damage; one that is damaged from its start, or has
  // a record of the wrong size, is refused.
  static Result<CompressionSettingsList> FromState(ByteSpan state);
  std::vector<uint8_t> state() const;

  // Null when the type is absent.
  const CompressionSettingsRecord* find(FourCC type) const;

  // A record keeps its place in the list, and a new one goes last.
  void set(FourCC type, ByteSpan data);
  void ensure(FourCC type, size_t size);
  void remove(FourCC type);

 private:
  std::vector<CompressionSettingsRecord> records_;
};

}  // namespace kv
