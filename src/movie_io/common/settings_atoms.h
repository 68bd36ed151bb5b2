// What the exporters' settings containers have in common. Each has a tree for each kind of media, which a
// standard compression component writes and reads, and a mark for each kind that is to be exported.
#pragma once

#include <initializer_list>

#include "host/atom_containers.h"
#include "host/component_call.h"

namespace kv {

struct SettingsKind {
  FourCC tree;
  FourCC enabledMark;
};

inline constexpr SettingsKind kVideoSettingsAtoms{"vide"_4cc, "envi"_4cc};
inline constexpr SettingsKind kSoundSettingsAtoms{"soun"_4cc, "enso"_4cc};

Result<OwnedAtomContainer> SettingsAtomsOf(ComponentInstance settings);

// Adds the settings instance's tree.
Status AddSettingsAtomsOf(ComponentInstance settings, AtomRef root);

Status MarkEnabled(AtomRef root, SettingsKind kind, bool enabled);

// Whether both the kind's tree and its mark are there.
bool IsEnabled(AtomRef root, SettingsKind kind);

// A new container with copies of the atom's children at its root, but for those of the types left out.
Result<OwnedAtomContainer> CopySettingsAtoms(AtomRef parent, std::initializer_list<FourCC> leftOut = {});

}  // namespace kv
