#include "movie_io/image_sequence_exporter/sequence_names.h"

#include <algorithm>

#include "host/graphics_exporter.h"

namespace kv {
namespace {

constexpr size_t kLongestNameWithoutDot = 62;

Result<OwnedObject> LeadingCharacters(FoundationObject string, size_t count) {
  OwnedObject part(
      HostCreateSubstring(DefaultAllocator(), string, 0, std::min(count, HostGetStringLength(string))));
  if (!part) return Status::OutOfMemory;
  return part;
}

// A source that runs beyond the count gets wider numbers, so that no file is written twice.
std::string NumberText(const SequenceNaming& naming, uint32_t number) {
  if (naming.frameCount == 1 && number == 1) return {};
  std::string text = std::to_string(number);
  const size_t width = std::to_string(naming.frameCount).size();
  text.insert(0, width - std::min(width, text.size()), '0');
  return naming.spaceBeforeNumber ? ' ' + text : text;
}

}  // namespace

Result<SequenceFileName> SplitSequenceFileName(Handle dataRef, FourCC type) {
  OwnedObject name;
  KV_TRY(HostGetDataRefFileName(dataRef, type, name.out()));
  size_t baseLength = HostGetStringLength(name);
  HostFindString(name, HostMakeConstantString("."), kSearchBackwards, &baseLength);

  SequenceFileName parts;
  KV_TRY_ASSIGN(parts.base, LeadingCharacters(name, baseLength));
  KV_TRY(HostGetParentDataRef(dataRef, type, 0, parts.folder.handle.out(), &parts.folder.type));
  return parts;
}

std::string GraphicsExporterExtension(ComponentInstance exporter) {
  FourCC code = 0;
  if (GraphicsExporterGetDefaultExtension(exporter, &code) != Status::Ok) return {};
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>(code >> shift);
    text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

Result<DataRef> MakeFrameDataRef(const SequenceNaming& naming, uint32_t number) {
  std::string ending = NumberText(naming, number);
  const size_t room = kLongestNameWithoutDot - ending.size() - naming.extension.size();
  if (!naming.extension.empty()) ending += '.' + naming.extension;
  KV_TRY_ASSIGN(const OwnedObject base, LeadingCharacters(naming.file.base, room));

  // Both parts are arguments, so a percent sign in either is just a character.
  const Slot parts[] = {ToWord<FoundationObject>(base), ToWord<const char*>(ending.c_str())};
  const OwnedObject name(HostCreateStringWithFormat(DefaultAllocator(), "%@%s", parts));
  if (!name) return Status::OutOfMemory;
  const DataRef& folder = naming.file.folder;
  DataRef frame;
  KV_TRY(HostNewDataRefForChildName(folder.handle, folder.type, name, 0, frame.handle.out(), &frame.type));
  return frame;
}

}  // namespace kv
