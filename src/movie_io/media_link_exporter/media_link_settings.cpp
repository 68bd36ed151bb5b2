// Where a link's settings come from: the movie itself, or an atom container.
#include <algorithm>
#include <variant>

#include "base/byte_writer.h"
#include "host/data_references.h"
#include "host/user_data.h"
#include "movie_io/media_link_exporter/media_link.h"

namespace kv {
namespace {

// Ties an atom type to a member of the link. The type of the member pointer picks the overload of
// Store and Load, and so also the size of the atom: one byte for a switch, two for a number.
struct StoredField {
  FourCC atom;
  std::variant<uint8_t MediaLink::*, int16_t MediaLink::*, std::string MediaLink::*> member;
};

// The atom 'Allf' is not spelt like the user data 'AllF', and stored settings rely on that.
constexpr StoredField kStoredFields[] = {
    {"play"_4cc, &MediaLink::autoplay},       {"ctyp"_4cc, &MediaLink::controller},
    {"ptv "_4cc, &MediaLink::fullscreen},     {"href"_4cc, &MediaLink::href},
    {"nsav"_4cc, &MediaLink::kioskMode},      {"LOOP"_4cc, &MediaLink::loop},
    {"mvid"_4cc, &MediaLink::movieId},        {"mvnm"_4cc, &MediaLink::movieName},
    {"Allf"_4cc, &MediaLink::playEveryFrame}, {"next"_4cc, &MediaLink::nextMovie},
    {"aqui"_4cc, &MediaLink::quitWhenDone},   {"src "_4cc, &MediaLink::src},
    {"type"_4cc, &MediaLink::mimeType},       {"volu"_4cc, &MediaLink::volume},
    {"outd"_4cc, &MediaLink::writeAll}};

// Stored texts may or may not end in a zero.
std::string TextIn(ByteSpan bytes) {
  // Stops at the first zero, or takes all bytes when there is none: the bytes 'a', 'b', 0, 'c'
  // give "ab".
  return {bytes.begin(), std::ranges::find(bytes, 0)};
}

template <Scalar T>
Status Store(AtomRef root, FourCC type, T value) {
  return root.addValue<T>(type, value);
}

Status Store(AtomRef root, FourCC type, const std::string& text) {
  // An empty text gets no atom, which is how a reader learns that it is not set. Numbers are
  // stored whatever their value.
  return text.empty() ? Status::Ok : root.addData(type, ByteBuilder().text(text).written());
}

template <Scalar T>
void Load(AtomRef root, FourCC type, T& value) {
  value = root.value<T>(type).value_or(value);
}

void Load(AtomRef root, FourCC type, std::string& text) {
  const std::optional<AtomRef> atom = root.child(type);
  // As empty texts are not stored, a missing atom has to clear the member. Keeping the old text
  // would bring back one that had been emptied before the settings were saved.
  text = atom ? TextIn(atom->data()) : "";
}

template <Scalar T>
std::optional<T> NumberItem(UserData list, FourCC type) {
  uint8_t bytes[sizeof(T)];
  // Reads the first item of the type. Any failure counts as a missing item, and the caller picks
  // the default.
  if (HostGetUserDataItem(list, bytes, sizeof bytes, type, 1) != Status::Ok) return std::nullopt;
  return LoadBig<T>(bytes);
}

Result<std::string> TextItem(UserData list, FourCC type, int index = 1) {
  // Items count from 1. A missing one is an empty text and no error, so what fails below is a real
  // failure.
  if (index > HostCountUserDataType(list, type)) return std::string();
  KV_TRY_ASSIGN(const OwnedHandle item, NewHandle());
  KV_TRY(HostGetUserData(list, item, type, index));
  return TextIn(BytesOf(item));
}

Status ReadPlugInItems(UserData list, MediaLink& link) {
  constexpr FourCC kPlugInItem = "plug"_4cc;
  constexpr std::string_view kNameKey = "moviename=";
  constexpr std::string_view kIdKey = "movieid=";
  const int count = HostCountUserDataType(list, kPlugInItem);
  for (int index = 1; index <= count; ++index) {
    KV_TRY_ASSIGN(const std::string item, TextItem(list, kPlugInItem, index));
    // The key must match exactly and stand at the start: "movieid=42" sets the id to "42". When
    // several items have the same key, the last one wins, and items with other keys are passed
    // over.
    if (item.starts_with(kNameKey)) link.movieName = item.substr(kNameKey.size());
    if (item.starts_with(kIdKey)) link.movieId = item.substr(kIdKey.size());
  }
  return Status::Ok;
}

Status ReadUserData(UserData list, MediaLink& link) {
  link.autoplay = NumberItem<uint8_t>(list, "play"_4cc).value_or(0);
  link.kioskMode = NumberItem<uint8_t>(list, "nsav"_4cc).value_or(0);
  link.playEveryFrame = NumberItem<uint8_t>(list, "AllF"_4cc).value_or(0);
  link.quitWhenDone = NumberItem<uint8_t>(list, "aqui"_4cc).value_or(0);
  // A movie without this item has a controller, because an empty optional also differs from
  // 'none'.
  link.controller = NumberItem<FourCC>(list, "ctyp"_4cc) != "none"_4cc;
  // The user data holds 32 bits and the link 16, hence the narrowing.
  link.loop = static_cast<int16_t>(NumberItem<int32_t>(list, "LOOP"_4cc).value_or(MediaLink::kNoLoop));
  // The user data counts from 0, but 0 in the link means not set. A stored 1 therefore becomes 2,
  // double size, and without an item the member stays 0.
  if (const auto screen = NumberItem<uint16_t>(list, "ptv "_4cc))
    link.fullscreen = static_cast<int16_t>(*screen + 1);
  KV_TRY_ASSIGN(link.href, TextItem(list, "href"_4cc));
  KV_TRY_ASSIGN(link.nextMovie, TextItem(list, "next"_4cc));
  return ReadPlugInItems(list, link);
}

Status ReadLocation(Movie movie, MediaLink& link) {
  DataRef location;
  KV_TRY(HostGetMovieDataRef(movie, location.handle.out(), &location.type));
  KV_TRY_ASSIGN(const OwnedComponent handler,
                OpenDataHandler(location.handle, location.type, kDataHandlerReads));
  OwnedHandle text;
  // A location that its handler cannot express as a URL ends the whole read, for a link is of no
  // use without one.
  KV_TRY(DataHandlerGetDataRefAsType(handler, kUrlDataRef, text.out()));
  link.src = TextIn(BytesOf(text));

  // A handler need not know the type.
  const Status status = DataHandlerGetInfo(handler, kMimeTypeInfo, text.out());
  if (status == Status::Ok) link.mimeType = TextIn(BytesOf(text));
  // Lacking a MIME type is no failure, so the member then stays empty and the attribute is left
  // out. Only a lack of memory is passed on.
  return status == Status::OutOfMemory ? status : Status::Ok;
}

}  // namespace

Result<MediaLink> MediaLinkOfMovie(Movie movie) {
  MediaLink link;
  KV_TRY(ReadUserData(HostGetMovieUserData(movie), link));
  // A negative volume counts as silence.
  const int volume = std::max<int>(HostGetMovieVolume(movie), 0);
  // Scales the host's volume to percent: half of kFullVolume gives 50. The product is formed as an
  // int, so it does not overflow 16 bits before the division.
  link.volume = static_cast<int16_t>(DivideRounded(volume * MediaLink::kDefaultVolume, kFullVolume));
  KV_TRY(ReadLocation(movie, link));
  return link;
}

Result<OwnedAtomContainer> MediaLinkAtoms(const MediaLink& link) {
  // The container has an owner from the start, so a failed Store below frees it together with the
  // atoms already added.
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  for (const StoredField& field : kStoredFields)
    KV_TRY(std::visit([&](auto member) { return Store(AtomRef(atoms), field.atom, link.*member); },
                      field.member));
  return atoms;
}

void ReadMediaLinkAtoms(AtomRef root, MediaLink& link) {
  // Walks the same table as the writing side, so a field added there is both stored and loaded.
  for (const StoredField& field : kStoredFields)
    std::visit([&](auto member) { Load(root, field.atom, link.*member); }, field.member);
}

}  // namespace kv
