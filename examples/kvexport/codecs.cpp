/*
 * Answers which codecs and file extensions can be used by asking the registered components anew on
 * each call. Every walk starts from an empty component and passes the last one found back in until
 * none is left. Codes become text through CodeName and LowerCase, so that sorting and lookup by
 * name ignore case and trailing spaces.
 */
#include "codecs.h"

#include <algorithm>
#include <cctype>

#include "base/byte_reader.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "host/image_codec.h"
#include "host/movie_exporter.h"
#include "host/movie_importer.h"
#include "host/sound_components.h"

namespace kv::example {
namespace {

std::vector<FourCC> SubtypesOf(FourCC componentType) {
  std::vector<FourCC> codes;
  for (Component found = HostFindNextComponent({}, {componentType}); found;
       found = HostFindNextComponent(found, {componentType})) {
    codes.push_back(DescribeComponent(found).subtype);
  }
  std::ranges::sort(codes, {}, [](FourCC code) { return LowerCase(CodeName(code)); });
  // unique compares neighbours only, so the sort has to come first. Several components may share a
  // subtype.
  const auto [end, last] = std::ranges::unique(codes);
  codes.erase(end, last);
  return codes;
}

std::vector<FourCC> ExtensionsOf(Component importer) {
  std::vector<FourCC> extensions;
  OwnedHandle list;
  // The status is ignored, so an importer without this resource counts as one that names no
  // extensions, not as an error.
  Ignore(HostGetComponentPublicResource(importer, kFileExtensionsResource, 1, list.out()));
  // Only whole codes are read: a list of 10 bytes gives two, and the last 2 bytes are left.
  for (ByteReader reader(BytesOf(list)); reader.remaining() >= sizeof(FourCC);)
    extensions.push_back(reader.big<FourCC>());
  return extensions;
}

}  // namespace

std::string LowerCase(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string CodeName(FourCC code) {
  std::string name = FourCCText(code);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::vector<FourCC> VideoCodecs() {
  return SubtypesOf(kImageCompressorType);
}

std::vector<FourCC> SoundCodecs() {
  std::vector<FourCC> codes = SubtypesOf(kSoundCompressorType);
  // Added after the sort, so it leads the list whatever compressors are registered.
  codes.insert(codes.begin(), "raw "_4cc);
  return codes;
}

// Answers the code as registered, not as typed. If two codes differ only in case, the first in the
// list wins.
std::optional<FourCC> FindCodec(const std::vector<FourCC>& codecs, const std::string& name) {
  const auto found =
      std::ranges::find(codecs, LowerCase(name), [](FourCC code) { return LowerCase(CodeName(code)); });
  return found == codecs.end() ? std::nullopt : std::optional(*found);
}

std::string ListOf(const std::vector<std::string>& names, const char* lastJoin) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names give "a, b or c", two give "a or b", and a single name gets no join.
    if (i > 0) list += i + 1 == names.size() ? lastJoin : ", ";
    list += names[i];
  }
  return list;
}

std::string ListOfCodes(const std::vector<FourCC>& codes, const char* lastJoin) {
  std::vector<std::string> names;
  names.reserve(codes.size());
  for (const FourCC code : codes) names.push_back(CodeName(code));
  return ListOf(names, lastJoin);
}

std::vector<std::string> ReadableExtensions() {
  std::vector<std::string> names{".mov"};
  for (Component found = HostFindNextComponent({}, {kMovieImporterType}); found;
       found = HostFindNextComponent(found, {kMovieImporterType})) {
    for (const FourCC extension : ExtensionsOf(found)) {
      std::string name(1, '.');
      name.append(LowerCase(CodeName(extension)));
      // The search keeps the order in which extensions are first met, where sorting would move
      // .mov from the front.
      if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> WritableExtensions() {
  std::vector<std::string> names;
  const auto add = [&](FourCC extension) {
    // The image sequence exporter names no extension of its own.
    std::string name(1, '.');
    name.append(LowerCase(CodeName(extension)));
    // Zero bytes that fill a short extension are removed; a code of nothing else shrinks to a lone
    // dot, which the size check then drops.
    std::erase(name, '\0');
    if (name.size() > 1 && std::ranges::find(names, name) == names.end()) names.push_back(name);
  };
  for (Component found = HostFindNextComponent({}, {kMovieExporterType}); found;
       found = HostFindNextComponent(found, {kMovieExporterType})) {
    FourCC extension = 0;
    // An exporter that cannot answer is skipped, and the rest are still listed.
    if (MovieExporterGetFileNameExtension(found, &extension) == Status::Ok) add(extension);
  }
  for (Component found = HostFindNextComponent({}, {kGraphicsExporterType}); found;
       found = HostFindNextComponent(found, {kGraphicsExporterType})) {
    FourCC extension = 0;
    if (GraphicsExporterGetDefaultExtension(found, &extension) == Status::Ok) add(extension);
  }
  return names;
}

bool ImporterReads(Component importer, FourCC extension) {
  // Whole codes are compared, so case and padding must match the importer's own list, unlike in
  // FindCodec.
  return std::ranges::count(ExtensionsOf(importer), extension) != 0;
}

}  // namespace kv::example
