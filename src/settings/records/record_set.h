// Records of fixed size on their way between a settings component and the atoms that store them.
#pragma once

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "settings/records/record_types.h"
#include "settings/records/settings_list.h"

namespace kv {

class RecordSet {
 public:
  using Types = std::vector<RecordType>;

  // The fixed-size types of these groups, in the order of their atoms.
  static Types TypesOf(std::initializer_list<RecordGroup> groups);

  // Those that the component answers.
  static RecordSet OfComponent(ComponentInstance component, const Types& types);

  // Those among the children of `parent`, converted from big-endian. A child that is too short is refused.
  static Result<RecordSet> OfAtoms(const AtomRef& parent, const Types& types);

  template <class Value>
  std::optional<Value> get(Setting<Value> setting) const {
    const CompressionSettingsRecord* record = records_.find(setting);
    if (!record) return std::nullopt;
    Value value;
    std::memcpy(&value, record->data.data(), sizeof value);
    return value;
  }

  template <class Value>
  void set(Setting<Value> setting, const std::type_identity_t<Value>& value) {
    records_.set(setting, {reinterpret_cast<const uint8_t*>(&value), sizeof value});
  }

  void remove(FourCC type) { records_.remove(type); }

  // Turns a record, if it is there, into the other byte order.
  void swap(FourCC type);

  Status addAtomsTo(const AtomRef& parent) const;

  // In the order of the types, but `first`, when it is given, before all others. Stops at the first refusal.
  Status applyTo(ComponentInstance component, FourCC first = 0) const;

 private:
  explicit RecordSet(Types types) : types_(std::move(types)) {}

  Types types_;
  CompressionSettingsList records_;
};

// The atom that closes a settings atom: the version of the component that wrote it.
inline constexpr FourCC kSettingsVersionAtom = "vers"_4cc;
Status AddSettingsVersionAtom(const AtomRef& parent, uint32_t componentVersion);

}  // namespace kv
