// Atom containers: a tree of typed, numbered atoms in a handle, which is how settings are stored. An atom
// holds either data or children. The handle's bytes may come from anywhere; the host reads only what is
// sound.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/byte_order.h"
#include "base/four_cc.h"
#include "host/memory.h"

namespace kv {

using AtomContainer = Handle;

// An atom's place in its container, valid until something is inserted in front of it. As a parent, 0 is the
// root; as a result, 0 is none.
using Atom = uint32_t;
inline constexpr Atom kRootAtom = 0;

template <uint16_t Index, class Signature>
using MovieRoutine = HostRoutine<HostGroup::Movies, Index, Signature>;

// clang-format off
inline constexpr MovieRoutine<0x700, Status(AtomContainer*)> HostNewAtomContainer;
inline constexpr MovieRoutine<0x701, void(AtomContainer)> HostDisposeAtomContainer;
// Appends a child. Id 0 asks for an unused id; an id that its type already has answers DuplicateAtom.
inline constexpr MovieRoutine<0x702, Status(AtomContainer, Atom parent, FourCC type, int32_t id, const void* data, size_t size, Atom* child)> HostInsertChildAtom;
inline constexpr MovieRoutine<0x703, Status(AtomContainer, Atom parent, AtomContainer children)> HostInsertChildAtoms;
inline constexpr MovieRoutine<0x704, Atom(AtomContainer, Atom parent, FourCC type, int32_t id)> HostFindChildAtomById;
inline constexpr MovieRoutine<0x705, Atom(AtomContainer, Atom parent, FourCC type, int32_t indexFromOne)> HostFindChildAtomByIndex;
inline constexpr MovieRoutine<0x706, Atom(AtomContainer, Atom parent, Atom previous)> HostGetNextChildAtom;
inline constexpr MovieRoutine<0x707, Status(AtomContainer, Atom, FourCC* type, int32_t* id)> HostGetAtomTypeAndId;
// Copies at most `capacity` bytes; `size` receives the whole size.
inline constexpr MovieRoutine<0x708, Status(AtomContainer, Atom, void* buffer, size_t capacity, size_t* size)> HostCopyAtomDataToBuffer;
inline constexpr MovieRoutine<0x709, Status(AtomContainer, Atom, Handle destination)> HostCopyAtomDataToHandle;
// A new container with a copy of the atom at its root; for the root, a copy of the container.
inline constexpr MovieRoutine<0x70A, Status(AtomContainer, Atom, AtomContainer* copy)> HostCopyAtom;
inline constexpr MovieRoutine<0x70B, Status(AtomContainer, Atom, AtomContainer source, Atom sourceAtom)> HostReplaceAtomContents;
// clang-format on

using OwnedAtomContainer = Owned<AtomContainer, HostDisposeAtomContainer>;

Result<OwnedAtomContainer> NewAtomContainer();
Result<OwnedAtomContainer> CopyOf(AtomContainer container);  // of none: none

// Whether the handle is long enough to be a container and carries the root's type.
bool IsAtomContainer(Handle handle);

// An atom together with its container. Numbers in atoms are big-endian.
class AtomRef {
 public:
  explicit AtomRef(AtomContainer container, Atom atom = kRootAtom) : container_(container), atom_(atom) {}

  AtomContainer container() const { return container_; }
  Atom atom() const { return atom_; }
  FourCC type() const;
  int32_t id() const;

  std::optional<AtomRef> child(FourCC type, int32_t id = 1) const;
  std::optional<AtomRef> firstChild(FourCC type) const;
  std::vector<AtomRef> children() const;

  // Empty for an atom that has children.
  std::vector<uint8_t> data() const;
  Result<OwnedHandle> dataAsHandle() const;

  // The number at the start of the first child of `type`; none when that is missing or too short.
  template <Scalar T>
  std::optional<T> value(FourCC type) const {
    const std::optional<AtomRef> holder = firstChild(type);
    const std::vector<uint8_t> bytes = holder ? holder->data() : std::vector<uint8_t>();
    if (bytes.size() < sizeof(T)) return std::nullopt;
    return LoadBig<T>(bytes.data());
  }

  Result<AtomRef> addChild(FourCC type, ByteSpan data = {}, int32_t id = 1) const;
  Status addData(FourCC type, ByteSpan data, int32_t id = 1) const {
    return addChild(type, data, id).status();
  }
  Status addChildrenOf(AtomContainer source) const { return HostInsertChildAtoms(container_, atom_, source); }

  template <Scalar T>
  Status addValue(FourCC type, std::type_identity_t<T> value, int32_t id = 1) const {
    uint8_t bytes[sizeof(T)];
    StoreBig<T>(bytes, value);
    return addData(type, bytes, id);
  }

 private:
  std::optional<AtomRef> found(Atom atom) const;

  AtomContainer container_;
  Atom atom_;
};

}  // namespace kv
