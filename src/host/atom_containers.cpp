/*
 * Puts typed results and ownership around the host's atom routines. Lookups turn atom 0 into an
 * empty optional, while creating, copying and inserting pass a host error on. An AtomRef owns
 * nothing, so its container must outlive it.
 */
#include "host/atom_containers.h"

#include "base/byte_reader.h"

namespace kv {

Result<OwnedAtomContainer> NewAtomContainer() {
  OwnedAtomContainer container;
  KV_TRY(HostNewAtomContainer(container.out()));
  return container;
}

Result<OwnedAtomContainer> CopyOf(AtomContainer container) {
  KV_TRY_ASSIGN(OwnedHandle copy, DuplicateHandle(container));
  // release() gives the handle up to the new owner, which disposes of it as a container; otherwise
  // both would free it.
  return OwnedAtomContainer(copy.release());
}

bool IsAtomContainer(Handle handle) {
  constexpr size_t kRootTypeOffset = 16;
  ByteReader reader(BytesOf(handle));
  reader.skip(kRootTypeOffset);
  // The type fills bytes 16 to 19. Nothing else in the tree is checked.
  return reader.big<FourCC>() == "sean"_4cc;
}

FourCC AtomRef::type() const {
  FourCC type = 0;
  Ignore(HostGetAtomTypeAndId(container_, atom_, &type, nullptr));
  return type;
}

int32_t AtomRef::id() const {
  int32_t id = 0;
  Ignore(HostGetAtomTypeAndId(container_, atom_, nullptr, &id));
  return id;
}

std::optional<AtomRef> AtomRef::found(Atom atom) const {
  return atom ? std::optional(AtomRef(container_, atom)) : std::nullopt;
}

std::optional<AtomRef> AtomRef::child(FourCC type, int32_t id) const {
  return found(HostFindChildAtomById(container_, atom_, type, id));
}

std::optional<AtomRef> AtomRef::firstChild(FourCC type) const {
  return found(HostFindChildAtomByIndex(container_, atom_, type, 1));
}

std::vector<AtomRef> AtomRef::children() const {
  std::vector<AtomRef> all;
  // Passing 0 asks for the first child, and getting 0 back ends the loop.
  for (Atom atom = 0; (atom = HostGetNextChildAtom(container_, atom_, atom));)
    all.emplace_back(container_, atom);
  return all;
}

std::vector<uint8_t> AtomRef::data() const {
  size_t size = 0;
  // The first call asks only for the size, the second fills the buffer. A failure here looks the
  // same as an atom without data; dataAsHandle reports it instead.
  if (HostCopyAtomDataToBuffer(container_, atom_, nullptr, 0, &size) != Status::Ok) return {};
  std::vector<uint8_t> bytes(size);
  Ignore(HostCopyAtomDataToBuffer(container_, atom_, bytes.data(), size, nullptr));
  return bytes;
}

Result<OwnedHandle> AtomRef::dataAsHandle() const {
  KV_TRY_ASSIGN(OwnedHandle handle, NewHandle());
  KV_TRY(HostCopyAtomDataToHandle(container_, atom_, handle));
  return handle;
}

Result<AtomRef> AtomRef::addChild(FourCC type, ByteSpan data, int32_t id) const {
  Atom atom = 0;
  KV_TRY(HostInsertChildAtom(container_, atom_, type, id, data.data(), data.size(), &atom));
  return AtomRef(container_, atom);
}

}  // namespace kv
