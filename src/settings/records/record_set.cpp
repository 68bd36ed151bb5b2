/*
 * Carries settings records between a component and atoms. Saving goes from OfComponent to
 * addAtomsTo, loading from OfAtoms to applyTo. In between, the records are held in native byte
 * order, and conversion to or from big-endian happens at the atoms. The list of types given at the
 * start decides which records are moved and in what order.
 */
#include "settings/records/record_set.h"

#include <algorithm>

#include "base/byte_writer.h"

namespace kv {
namespace {

// Works on a copy, so that saving leaves the set itself in native order.
std::vector<uint8_t> Swapped(const CompressionSettingsRecord& record) {
  std::vector<uint8_t> data = record.data;
  // Cannot fail, and has no direction, for a whole record of fixed size.
  static_cast<void>(SwapSettingsRecord(data, record.type, std::endian::big));
  return data;
}

}  // namespace

RecordSet::Types RecordSet::TypesOf(std::initializer_list<RecordGroup> groups) {
  Types types;
  for (const RecordType& type : kRecordTypes) {
    // Types of size 0, such as the colour table, are left out: OfComponent allocates each buffer
    // from this size.
    if (type.size() != 0 && std::ranges::count(groups, type.group) != 0) types.push_back(type);
  }
  return types;
}

RecordSet RecordSet::OfComponent(ComponentInstance component, const Types& types) {
  RecordSet set(types);
  for (const RecordType& type : types) {
    std::vector<uint8_t> data(type.size());
    // A type that the component refuses is simply missing from the set, not an error.
    if (StdCompressionGetInfo(component, type.type, data.data()) == Status::Ok)
      set.records_.set(type.type, data);
  }
  return set;
}

Result<RecordSet> RecordSet::OfAtoms(const AtomRef& parent, const Types& types) {
  RecordSet set(types);
  for (const RecordType& type : types) {
    const std::optional<AtomRef> atom = parent.child(type.type);
    if (!atom) continue;
    std::vector<uint8_t> data = atom->data();
    if (!SwapSettingsRecord(data, type.type, std::endian::native)) return Status::BadParameter;
    // Data beyond the known size is cut off, so that a longer atom is still accepted.
    set.records_.set(type.type, ByteSpan(data).first(type.size()));
  }
  return set;
}

void RecordSet::swap(FourCC type) {
  if (const CompressionSettingsRecord* record = records_.find(type)) records_.set(type, Swapped(*record));
}

Status RecordSet::addAtomsTo(const AtomRef& parent) const {
  for (const RecordType& type : types_) {
    if (const auto* record = records_.find(type.type)) KV_TRY(parent.addData(type.type, Swapped(*record)));
  }
  return Status::Ok;
}

// Records applied before a refusal stay applied; nothing is rolled back.
Status RecordSet::applyTo(ComponentInstance component, FourCC first) const {
  const auto apply = [&](FourCC type) {
    const CompressionSettingsRecord* record = records_.find(type);
    return record ? StdCompressionSetInfo(component, type, record->data.data()) : Status::Ok;
  };
  if (first != 0) KV_TRY(apply(first));
  for (const RecordType& type : types_) {
    if (type.type != first) KV_TRY(apply(type.type));
  }
  return Status::Ok;
}

Status AddSettingsVersionAtom(const AtomRef& parent, uint32_t componentVersion) {
  ByteBuilder version;
  version.big<uint32_t>(componentVersion).big<uint16_t>(1).big<uint16_t>(0);
  return parent.addData(kSettingsVersionAtom, version.written());
}

}  // namespace kv
