/*
 * Answers the host's calls on user data, which is an ordered list of typed byte items. Look-ups
 * and text replacement go through FindItem, while whole lists are read from and written to a
 * handle as a row of atoms. A list is either part of a movie or made by NewFromHandle, and only
 * the latter is the caller's to dispose of.
 */
#include <algorithm>

#include "base/atoms.h"
#include "base/byte_writer.h"
#include "standin/core/services.h"
#include "standin/movies/movie.h"

namespace kv::standin {
namespace {

// The index counts from 1 among items of this type alone: in a list of types A, B, A, index 2 of A
// is the third item. The pointer leads into the list, so use it before the list changes.
Bytes* FindItem(UserData list, FourCC type, int32_t index) {
  if (!list || index < 1) return nullptr;
  for (auto& [itemType, bytes] : list->items) {
    if (itemType == type && --index == 0) return &bytes;
  }
  return nullptr;
}

int16_t CountItems(UserData list, FourCC type) {
  if (!list) return 0;
  return static_cast<int16_t>(std::ranges::count(list->items, type, &std::pair<FourCC, Bytes>::first));
}

Status AddItem(UserData list, Handle item, FourCC type) {
  if (!list || !item) return Status::BadParameter;
  const ByteSpan bytes = BytesOf(item);
  list->items.emplace_back(type, Bytes(bytes.begin(), bytes.end()));
  return Status::Ok;
}

Status AddText(UserData list, Handle text, FourCC type, int32_t index, int16_t language) {
  const ByteSpan characters = BytesOf(text);
  // The length in front of the characters has 16 bits.
  if (!list || !text || characters.size() > UINT16_MAX) return Status::BadParameter;
  ByteBuilder item;
  item.big<uint16_t>(static_cast<uint16_t>(characters.size())).big<int16_t>(language).bytes(characters);
  // Replaces the item at `index`, or else appends, whatever the index was: index 5 among two items
  // makes a third.
  Bytes* old = FindItem(list, type, index);
  (old ? *old : list->items.emplace_back(type, Bytes()).second) = item.take();
  return Status::Ok;
}

Status GetItemAsHandle(UserData list, Handle item, FourCC type, int32_t index) {
  const Bytes* bytes = FindItem(list, type, index);
  return bytes ? SetHandleContents(item, *bytes) : Status::AtomNotFound;
}

Status GetItem(UserData list, void* item, size_t size, FourCC type, int32_t index) {
  const Bytes* bytes = FindItem(list, type, index);
  if (!bytes) return Status::AtomNotFound;
  // A 3-byte item in an 8-byte buffer is followed by 5 zeros; an item longer than the buffer is
  // cut short without an error.
  std::fill_n(static_cast<uint8_t*>(item), size, 0);
  std::copy_n(bytes->begin(), std::min(size, bytes->size()), static_cast<uint8_t*>(item));
  return Status::Ok;
}

struct LooseUserData : UserDataRecord {
  Counted counted{"user data"};
};

Status NewFromHandle(Handle flattened, UserData* made) {
  auto list = std::make_unique<LooseUserData>();
  for (AtomWalker atoms(BytesOf(flattened)); const auto atom = atoms.next();)
    list->items.emplace_back(atom->type, Bytes(atom->payload.begin(), atom->payload.end()));
  *made = list.release();
  return Status::Ok;
}

// Atoms keep the order of the list, on which the index of each item within its type depends.
Status PutIntoHandle(UserData list, Handle flattened) {
  if (!list) return Status::BadParameter;
  ByteBuilder out;
  for (const auto& item : list->items) WriteFlatAtom(out, item.first, [&] { out.bytes(item.second); });
  return SetHandleContents(flattened, out.written());
}

const Services kServices{
    Serve(HostGetMovieUserData, [](Movie movie) { return movie ? &movie->userData : nullptr; }),
    Serve(HostCountUserDataType, CountItems),
    Serve(HostAddUserData, AddItem),
    Serve(HostAddUserDataText, AddText),
    Serve(HostGetUserData, GetItemAsHandle),
    Serve(HostGetUserDataItem, GetItem),
    Serve(HostNewUserDataFromHandle, NewFromHandle),
    Serve(HostPutUserDataIntoHandle, PutIntoHandle),
    Serve(HostDisposeUserData, [](UserData list) { delete static_cast<LooseUserData*>(list); }),
};

}  // namespace
}  // namespace kv::standin
