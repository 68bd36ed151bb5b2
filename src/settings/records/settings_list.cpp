/*
 * Turns a stored state into image settings records in native order, and back. Reading first
 * decides whether the state is native or big-endian, then walks it, converts the records that need
 * it and keeps the first of each type. Writing converts copies, so the list itself stays native.
 * Lookup is a linear search by type, on which the adding members rely to keep types unique.
 */
#include "settings/records/settings_list.h"

#include <algorithm>

#include "base/atoms.h"
#include "settings/records/record_types.h"

namespace kv {
namespace {

// Null for a type that no image list is meant to hold.
const RecordType* FindListType(FourCC type) {
  const RecordType* known = FindRecordType(type);
  return known && known->group != RecordGroup::Sound ? known : nullptr;
}

// Any other record keeps its type and data in native order, even in a state.
bool IsStoredBigEndian(FourCC type) {
  return FindListType(type) && type != kEndsSetting;
}

// Counts the bytes that can be walked as records when sizes are read in this order. The order that
// gets further is taken as the state's own, and a tie goes to big-endian.
size_t IntactLength(ByteSpan state, std::endian order) {
  AtomWalker walker(state, order);
  while (walker.next()) {
  }
  return state.size() - walker.rest().size();
}

}  // namespace

Result<CompressionSettingsList> CompressionSettingsList::FromState(ByteSpan state) {
  const bool isNative = IntactLength(state, std::endian::native) > IntactLength(state, std::endian::big);
  CompressionSettingsList list;
  AtomWalker walker(state, isNative ? std::endian::native : std::endian::big);
  while (const std::optional<FlatAtom> stored = walker.next()) {
    const bool isConverted = !isNative && IsStoredBigEndian(stored->type);
    // The walker read this type as big-endian, so swapping it restores a type that was stored
    // native.
    const FourCC type = isNative || isConverted ? stored->type : SwapBytes(stored->type);
    std::vector<uint8_t> data(stored->payload.begin(), stored->payload.end());

    const RecordType* known = FindListType(type);
    // A size of 0 in the type table allows data of varying length.
    if (known && known->size() != 0 && known->size() != data.size()) return Status::BadParameter;
    if (isConverted && !SwapSettingsRecord(data, type, std::endian::native)) break;
    if (!list.find(type)) list.records_.push_back({type, std::move(data)});
  }

  // An empty state, or one that starts with a zero size, is a valid empty list rather than a
  // damaged one.
  const ByteSpan firstSize = state.first(std::min(state.size(), sizeof(uint32_t)));
  const bool isMeantEmpty = std::ranges::all_of(firstSize, [](uint8_t byte) { return byte == 0; });
  if (list.records_.empty() && !isMeantEmpty) return Status::BadParameter;
  return list;
}

std::vector<uint8_t> CompressionSettingsList::state() const {
  ByteBuilder out;
  // Taken by value because the swaps below work in place.
  for (CompressionSettingsRecord record : records_) {
    if (!IsStoredBigEndian(record.type)) {
      record.type = SwapBytes(record.type);
    } else if (!SwapSettingsRecord(record.data, record.type, std::endian::big)) {
      continue;
    }
    WriteFlatAtom(out, record.type, [&] { out.bytes(record.data); });
  }
  return out.big<uint32_t>(0).take();
}

const CompressionSettingsRecord* CompressionSettingsList::find(FourCC type) const {
  const auto found = std::ranges::find(records_, type, &CompressionSettingsRecord::type);
  return found != records_.end() ? &*found : nullptr;
}

void CompressionSettingsList::set(FourCC type, ByteSpan data) {
  // Makes sure that the search below finds a record; assign then gives it the new length.
  ensure(type, data.size());
  std::ranges::find(records_, type, &CompressionSettingsRecord::type)->data.assign(data.begin(), data.end());
}

void CompressionSettingsList::ensure(FourCC type, size_t size) {
  // A record that exists keeps its data, even at another size.
  if (!find(type)) records_.push_back({type, std::vector<uint8_t>(size)});
}

void CompressionSettingsList::remove(FourCC type) {
  std::erase_if(records_, [type](const CompressionSettingsRecord& record) { return record.type == type; });
}

}  // namespace kv
