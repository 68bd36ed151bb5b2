// Atom containers. A container is 12 reserved bytes and then the root atom, of type 'sean'. An atom is
//
//   u32 size, u32 type, i32 id, u16 0, u16 child count, u32 0, and then its data or its children,
//
// all big-endian, and it is known by its offset from the root. Containers come from files, so every access
// descends from the root and believes only atoms that lie wholly inside their parent.
#include "host/atom_containers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

constexpr size_t kPreambleSize = 12;
constexpr uint32_t kHeadSize = 20;
// Size, type and id take twelve bytes and the zero u16 two more.
constexpr size_t kChildCountOffset = 14;
constexpr FourCC kRootType = "sean"_4cc;

// A copy of an atom's head in host byte order. `size` includes the head, so `end()` is the offset
// of the next sibling. The copy goes stale once Rewrite changes the container.
struct Node {
  Atom atom;
  uint32_t size;
  FourCC type;
  int32_t id;
  uint16_t childCount;

  uint32_t end() const { return atom + size; }
};

// From the root down to one atom.
using Path = std::vector<Node>;

// The pointer holds only until the handle is resized, because the block may then move. Keep
// offsets across a change and ask again.
uint8_t* Address(AtomContainer container, Atom atom) {
  return *container + kPreambleSize + atom;
}

// For a parent atom the body is its children laid end to end; for a leaf it is the data.
ByteSpan BodyOf(AtomContainer container, const Node& node) {
  return {Address(container, node.atom) + kHeadSize, node.size - kHeadSize};
}

// `limit` is the offset where the parent ends, and `atom` must not exceed it.
std::optional<Node> ReadNode(AtomContainer container, Atom atom, size_t limit) {
  ByteReader reader({Address(container, atom), limit - atom});
  Node node{atom, reader.big<uint32_t>(), reader.big<FourCC>(), reader.big<int32_t>()};
  reader.seek(kChildCountOffset);
  node.childCount = reader.big<uint16_t>();
  // Comparing with limit - atom avoids adding an untrusted size, which could wrap. The lower bound
  // makes each atom at least twenty bytes long, so a walk over siblings moves forward.
  if (node.size < kHeadSize || node.size > limit - atom) return std::nullopt;
  return node;
}

// Stops at the first atom that does not fit, so the list can be shorter than the stored child
// count. A leaf has a count of zero, and its data is never read as atoms.
std::vector<Node> ChildrenOf(AtomContainer container, const Node& parent) {
  std::vector<Node> children;
  for (Atom next = parent.atom + kHeadSize; children.size() < parent.childCount;
       next = children.back().end()) {
    const auto child = ReadNode(container, next, parent.end());
    if (!child) break;
    children.push_back(*child);
  }
  return children;
}

// Finds an offset by going down through the child whose range contains it. With a child at 20 of
// size 60 and its own child at 40, offset 40 leads from 0 to 20 to 40. An offset inside a head or
// in a leaf's data ends in AtomNotFound, since no child there holds it.
Result<Path> PathTo(AtomContainer container, Atom atom) {
  // The subtraction would wrap for a handle of under twelve bytes, so it waits for IsAtomContainer
  // to agree.
  const auto root = IsAtomContainer(container)
                        ? ReadNode(container, 0, BytesOf(container).size() - kPreambleSize)
                        : std::nullopt;
  if (!root) return Status::BadAtomContainer;

  Path path{*root};
  while (path.back().atom != atom) {
    const std::vector<Node> children = ChildrenOf(container, path.back());
    const auto holder =
        std::ranges::find_if(children, [&](const Node& n) { return atom >= n.atom && atom < n.end(); });
    if (holder == children.end()) return Status::AtomNotFound;
    path.push_back(*holder);
  }
  return path;
}

// Errors become an empty list, which is why the find functions below answer 0 for a bad container
// as well as for no match.
std::vector<Node> ChildrenOf(AtomContainer container, Atom parent) {
  const Result<Path> path = PathTo(container, parent);
  return path ? ChildrenOf(container, path->back()) : std::vector<Node>();
}

// The stored size counts head and body: thirty bytes of data give 50.
void WriteAtom(ByteBuilder& out, FourCC type, int32_t id, uint16_t childCount, ByteSpan body) {
  out.big<uint32_t>(kHeadSize + static_cast<uint32_t>(body.size())).big<FourCC>(type).big<int32_t>(id);
  out.fill(2).big<uint16_t>(childCount).fill(4).bytes(body);
}

// Replaces what follows the first `keep` bytes of the last atom's body, and mends the sizes along the path.
Status Rewrite(AtomContainer container, const Path& path, size_t keep, ByteSpan bytes, size_t childCount) {
  // The count field has sixteen bits; checking first leaves the container unchanged on failure.
  if (childCount > UINT16_MAX) return Status::BadParameter;
  const Node& node = path.back();
  const size_t dropped = node.size - kHeadSize - keep;
  // The bytes are replaced before any size is written, so a failed resize leaves the old sizes
  // standing. `bytes` must lie outside this container, as the call may move its block; both
  // callers pass a copy.
  KV_TRY(HostMemReplaceInHandle(container, kPreambleSize + node.atom + kHeadSize + keep, dropped,
                                bytes.data(), bytes.size()));
  // Every atom on the path encloses the change and shifts by the same amount: with 10 bytes
  // dropped and 30 added, a size of 200 becomes 220. Address is worked out afresh for each, after
  // the possible move.
  for (const Node& outer : path) {
    StoreBig<uint32_t>(Address(container, outer.atom),
                       static_cast<uint32_t>(outer.size - dropped + bytes.size()));
  }
  StoreBig<uint16_t>(Address(container, node.atom) + kChildCountOffset, static_cast<uint16_t>(childCount));
  return Status::Ok;
}

// Appends one child, with a copy of `body` taken before the container can move.
Result<Atom> Append(AtomContainer container, Atom parent, FourCC type, int32_t id, uint16_t childCount,
                    ByteSpan body) {
  KV_TRY_ASSIGN(const Path path, PathTo(container, parent));
  const Node& node = path.back();
  // An atom holds either data or children, so one with data cannot become a parent.
  if (node.childCount == 0 && node.size > kHeadSize) return Status::BadAtom;

  const std::vector<Node> siblings = ChildrenOf(container, node);
  const auto taken = [&] {
    return std::ranges::any_of(siblings, [&](const Node& n) { return n.type == type && n.id == id; });
  };
  // Id 0 asks for the lowest free id from 1 among siblings of the same type: with 1, 2 and 4 in
  // use it gives 3.
  if (id == 0) {
    for (id = 1; taken();) ++id;
  }
  if (taken()) return Status::DuplicateAtom;

  ByteBuilder atom;
  WriteAtom(atom, type, id, childCount, body);
  // The new atom goes after the last sibling that could be read. Rewrite drops whatever followed
  // that one, and the new count covers just the readable siblings and this atom.
  const Atom place = siblings.empty() ? node.atom + kHeadSize : siblings.back().end();
  KV_TRY(Rewrite(container, path, place - node.atom - kHeadSize, atom.written(), siblings.size() + 1));
  // The offset stays right only until something before it in the container grows or shrinks.
  return place;
}

// Copying the body takes the whole subtree along, because atoms store sizes and no offsets. A node
// whose id is 0 gets a new id from Append.
Status AppendCopy(AtomContainer container, Atom parent, AtomContainer source, const Node& node) {
  return Append(container, parent, node.type, node.id, node.childCount, BodyOf(source, node)).status();
}

// Makes 32 bytes: the preamble and a root without children.
Status NewContainer(AtomContainer* container) {
  ByteBuilder bytes;
  bytes.fill(kPreambleSize);
  WriteAtom(bytes, kRootType, 1, 0, {});
  return HostMemCopyBytesToNewHandle(bytes.written().data(), container, bytes.size());
}

Status InsertChild(AtomContainer container, Atom parent, FourCC type, int32_t id, const void* data,
                   size_t size, Atom* child) {
  KV_TRY_ASSIGN(const Atom atom,
                Append(container, parent, type, id, 0, {static_cast<const uint8_t*>(data), size}));
  // The offset is written only on success, and the caller may pass null when it does not need it.
  if (child) *child = atom;
  return Status::Ok;
}

Status InsertChildren(AtomContainer container, Atom parent, AtomContainer source) {
  // Unlike the find functions, this reports a bad source as an error instead of treating it as
  // empty. Children appended before a later failure stay in the container.
  KV_TRY_ASSIGN(const Path root, PathTo(source, kRootAtom));
  for (const Node& child : ChildrenOf(source, root.back()))
    KV_TRY(AppendCopy(container, parent, source, child));
  return Status::Ok;
}

template <class Predicate>
Atom FindChild(AtomContainer container, Atom parent, Predicate matches) {
  for (const Node& child : ChildrenOf(container, parent)) {
    if (matches(child)) return child.atom;
  }
  // Zero can mean "none" because the root sits at offset 0 and is nobody's child.
  return 0;
}

Atom FindById(AtomContainer container, Atom parent, FourCC type, int32_t id) {
  return FindChild(container, parent,
                   [&](const Node& child) { return child.type == type && child.id == id; });
}

// Indexes count from 1 and only among children of the type. The type test must come first, or
// other children would advance the count. An index of zero or less finds nothing.
Atom FindByIndex(AtomContainer container, Atom parent, FourCC type, int32_t index) {
  int32_t count = 0;
  return FindChild(container, parent,
                   [&](const Node& child) { return child.type == type && ++count == index; });
}

// Siblings lie at rising offsets, so the first one beyond `previous` is the next. Passing 0 starts
// the walk, and an answer of 0 ends it.
Atom NextChild(AtomContainer container, Atom parent, Atom previous) {
  return FindChild(container, parent, [&](const Node& child) { return child.atom > previous; });
}

Status GetTypeAndId(AtomContainer container, Atom atom, FourCC* type, int32_t* id) {
  KV_TRY_ASSIGN(const Path path, PathTo(container, atom));
  if (type) *type = path.back().type;
  if (id) *id = path.back().id;
  return Status::Ok;
}

// Refuses an atom with children, whose body is not data. The span points into the container and
// must be used before the container changes.
Result<ByteSpan> DataOf(AtomContainer container, Atom atom) {
  KV_TRY_ASSIGN(const Path path, PathTo(container, atom));
  if (path.back().childCount != 0) return Status::BadAtom;
  return BodyOf(container, path.back());
}

Status CopyToBuffer(AtomContainer container, Atom atom, void* buffer, size_t capacity, size_t* size) {
  KV_TRY_ASSIGN(const ByteSpan data, DataOf(container, atom));
  // Copies what fits but reports the full size: with room for 10 of 30 bytes, ten are copied and
  // `size` is 30, so the caller can tell.
  std::copy_n(data.data(), std::min(capacity, data.size()), static_cast<uint8_t*>(buffer));
  if (size) *size = data.size();
  return Status::Ok;
}

Status CopyToHandle(AtomContainer container, Atom atom, Handle destination) {
  KV_TRY_ASSIGN(const ByteSpan data, DataOf(container, atom));
  return SetHandleContents(destination, data);
}

Status CopyAtom(AtomContainer container, Atom atom, AtomContainer* copy) {
  *copy = nullptr;
  KV_TRY_ASSIGN(const Path path, PathTo(container, atom));
  // `made` owns the new container until the release below, so a failed copy disposes of it and
  // leaves the caller with null.
  KV_TRY_ASSIGN(OwnedAtomContainer made, NewAtomContainer());
  // The root's children are moved over one by one, since appending the root itself would nest it
  // under the new root. Any other atom becomes the new root's single child.
  KV_TRY(atom == kRootAtom ? InsertChildren(made, kRootAtom, container)
                           : AppendCopy(made, kRootAtom, container, path.back()));
  *copy = made.release();
  return Status::Ok;
}

Status ReplaceContents(AtomContainer container, Atom atom, AtomContainer source, Atom sourceAtom) {
  KV_TRY_ASSIGN(const Path path, PathTo(container, atom));
  KV_TRY_ASSIGN(const Path sourcePath, PathTo(source, sourceAtom));
  const ByteSpan body = BodyOf(source, sourcePath.back());
  // The vector is needed because `source` may be the same container, whose block can move during
  // the replacement. The atom keeps its type and id; body and child count come from the source.
  return Rewrite(container, path, 0, std::vector(body.begin(), body.end()), sourcePath.back().childCount);
}

// Disposal frees a single handle, as the whole tree lies in that one block.
const Services kServices{
    Serve(HostNewAtomContainer, NewContainer),
    Serve(HostDisposeAtomContainer, [](AtomContainer container) { HostMemDisposeHandle(container); }),
    Serve(HostInsertChildAtom, InsertChild),
    Serve(HostInsertChildAtoms, InsertChildren),
    Serve(HostFindChildAtomById, FindById),
    Serve(HostFindChildAtomByIndex, FindByIndex),
    Serve(HostGetNextChildAtom, NextChild),
    Serve(HostGetAtomTypeAndId, GetTypeAndId),
    Serve(HostCopyAtomDataToBuffer, CopyToBuffer),
    Serve(HostCopyAtomDataToHandle, CopyToHandle),
    Serve(HostCopyAtom, CopyAtom),
    Serve(HostReplaceAtomContents, ReplaceContents),
};

}  // namespace
}  // namespace kv::standin
