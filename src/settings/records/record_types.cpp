/*
 * Looks up record types and reverses the bytes of their numbers in place. Most records go by the
 * field widths in the table; colour tables have a variable length and get a routine of their own.
 */
#include "settings/records/record_types.h"

#include <algorithm>

namespace kv {
namespace {

// Widths "4111124" reverse bytes 0 to 3, leave four single bytes, then reverse two and four: 14 in
// all.
void SwapFields(MutableByteSpan data, std::string_view fields) {
  for (const char field : fields) {
    const auto width = static_cast<size_t>(field - '0');
    std::ranges::reverse(data.first(width));
    data = data.subspan(width);
  }
}

bool SwapColorTable(MutableByteSpan table, std::endian to) {
  if (table.size() < sizeof(ColorTableHead)) return false;
  const uint8_t* lastIndex = &table[offsetof(ColorTableHead, lastIndex)];
  // The count must be read in the order the data has now, the opposite of `to`. A last index of
  // 255 means 256 entries.
  const size_t count =
      1 + (to == std::endian::big ? LoadLittle<uint16_t>(lastIndex) : LoadBig<uint16_t>(lastIndex));
  const size_t size = sizeof(ColorTableHead) + count * sizeof(ColorSpec);
  if (table.size() < size) return false;

  // Only the low half of the seed is stored, in the place of the high one. The rest is 16-bit numbers.
  table[2] = table[3] = 0;
  for (size_t i = 0; i < size; i += 2) std::swap(table[i], table[i + 1]);
  return true;
}

}  // namespace

const RecordType* FindRecordType(FourCC type) {
  const RecordType* found = std::ranges::find(kRecordTypes, type, &RecordType::type);
  return found != std::end(kRecordTypes) ? found : nullptr;
}

bool SwapSettingsRecord(MutableByteSpan data, FourCC type, std::endian to) {
  if (type == kColorTableSetting) return SwapColorTable(data, to);
  const RecordType* known = FindRecordType(type);
  if (!known) return true;
  if (data.size() < known->size()) return false;
  SwapFields(data, known->fields);
  return true;
}

}  // namespace kv
