/*
 * Fetches a compression component's settings as atoms, adds them to an exporter's container, and
 * marks, tests or copies what such a container holds.
 */
#include "movie_io/common/settings_atoms.h"

#include <algorithm>

#include "host/std_compression.h"

namespace kv {

Result<OwnedAtomContainer> SettingsAtomsOf(ComponentInstance settings) {
  OwnedAtomContainer atoms;
  KV_TRY(StdCompressionGetSettingsAsAtomContainer(settings, atoms.out()));
  return atoms;
}

Status AddSettingsAtomsOf(ComponentInstance settings, AtomRef root) {
  KV_TRY_ASSIGN(const OwnedAtomContainer atoms, SettingsAtomsOf(settings));
  return root.addChildrenOf(atoms);
}

Status MarkEnabled(AtomRef root, SettingsKind kind, bool enabled) {
  // A disabled kind gets no mark at all, because IsEnabled() looks for the mark and does not read
  // its value.
  return enabled ? root.addValue<uint8_t>(kind.enabledMark, 1) : Status::Ok;
}

bool IsEnabled(AtomRef root, SettingsKind kind) {
  return root.child(kind.tree) && root.child(kind.enabledMark);
}

Result<OwnedAtomContainer> CopySettingsAtoms(AtomRef parent, std::initializer_list<FourCC> leftOut) {
  KV_TRY_ASSIGN(OwnedAtomContainer copy, NewAtomContainer());
  for (const AtomRef& child : parent.children()) {
    // Only the parent's direct children are compared with the list.
    if (std::ranges::count(leftOut, child.type()) != 0) continue;
    // The twin keeps the child's type and ID, and must exist before its contents can be replaced.
    KV_TRY_ASSIGN(const AtomRef twin, AtomRef(copy).addChild(child.type(), {}, child.id()));
    KV_TRY(HostReplaceAtomContents(copy, twin.atom(), child.container(), child.atom()));
  }
  return copy;
}

}  // namespace kv
