/*
 * Builds the names of the image files and the references to them. The chosen file is split into
 * its folder and base name, SequenceNaming::Of makes a format string from the base, and nameFrame
 * fills in a number. Names thus pass through formatting twice, so percent signs in the base and
 * the extension are doubled to come out single at the end. frameDataRef() gives the frame named
 * last, so nameFrame has to come first.
 */
#include "movie_io/image_sequence_exporter/sequence_names.h"

#include <algorithm>
#include <span>

#include "host/graphics_exporter.h"

namespace kv {
namespace {

constexpr size_t kLongestNameWithoutDot = 62;

Result<OwnedObject> Substring(FoundationObject string, size_t first, size_t length) {
  OwnedObject part(HostCreateSubstring(DefaultAllocator(), string, first, length));
  if (!part) return Status::OutOfMemory;
  return part;
}

Result<OwnedObject> Formatted(const char* format, std::span<const Slot> arguments) {
  // The number of arguments is not passed on, so the span must hold what the format's placeholders
  // take, in their order.
  OwnedObject text(HostCreateStringWithFormat(DefaultAllocator(), nullptr, HostMakeConstantString(format),
                                              arguments.data()));
  if (!text) return Status::OutOfMemory;
  return text;
}

// For a pattern, in which a percent sign stands for itself only when it is doubled.
Result<OwnedObject> WithPercentsDoubled(FoundationObject text) {
  size_t at = 0;
  if (!HostFindString(text, HostMakeConstantString("%"), 0, &at)) return OwnedObject(HostRetainObject(text));
  KV_TRY_ASSIGN(const OwnedObject before, Substring(text, 0, at));
  KV_TRY_ASSIGN(const OwnedObject after, Substring(text, at + 1, HostGetStringLength(text) - at - 1));
  KV_TRY_ASSIGN(const OwnedObject rest, WithPercentsDoubled(after));
  const Slot parts[] = {ToWord<FoundationObject>(before), ToWord<FoundationObject>(rest)};
  // Four percent signs come out as two: "a%b%" is split into "a" and "b%", the rest becomes "b%%",
  // and the whole "a%%b%%".
  return Formatted("%@%%%%%@", parts);
}

std::string WithPercentsDoubled(const std::string& text) {
  std::string doubled;
  for (const char c : text) doubled += c == '%' ? std::string("%%") : std::string(1, c);
  return doubled;
}

}  // namespace

Result<SequenceFileName> SplitSequenceFileName(Handle dataRef, FourCC type) {
  OwnedObject name;
  KV_TRY(HostGetDataRefFileName(dataRef, type, name.out()));
  // The whole length stands in case there is no dot. Searching backwards, "a.b.mov" gives the base
  // "a.b".
  size_t baseLength = HostGetStringLength(name);
  HostFindString(name, HostMakeConstantString("."), kSearchBackwards, &baseLength);

  SequenceFileName parts;
  KV_TRY_ASSIGN(parts.base, Substring(name, 0, baseLength));
  KV_TRY(HostGetParentDataRef(dataRef, type, 0, parts.folder.handle.out(), &parts.folder.type));
  return parts;
}

std::string GraphicsExporterExtension(ComponentInstance exporter) {
  FourCC code = 0;
  if (GraphicsExporterGetDefaultExtension(exporter, &code) != Status::Ok) return {};
  std::string text;
  // The code's four bytes are read from the highest down: "TIF " becomes "tif " and then loses its
  // blank.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>(code >> shift);
    text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

uint32_t SequenceNumberDigits(uint32_t frameCount) {
  return frameCount == 1 ? 0 : static_cast<uint32_t>(std::to_string(frameCount).size());
}

Result<OwnedObject> BuildSequenceFileName(FoundationObject base, uint32_t digits, bool blank,
                                          const std::string& extension) {
  // With a blank, three digits and "png", 55 characters are left for the base: 55 + 1 + 3 + 1 + 3
  // = 63. The base is measured before its percent signs are doubled, as they are single again in
  // the final name.
  const size_t room = kLongestNameWithoutDot - (blank ? 1 : 0) - digits - extension.size();
  OwnedObject cut;
  if (HostGetStringLength(base) > room) {
    KV_TRY_ASSIGN(cut, Substring(base, 0, room));
  } else {
    cut.reset(HostRetainObject(base));
  }
  KV_TRY_ASSIGN(OwnedObject escaped, WithPercentsDoubled(cut));
  const std::string ending = WithPercentsDoubled(extension);
  const Slot arguments[] = {ToWord<FoundationObject>(escaped), ToWord<int32_t>(static_cast<int32_t>(digits)),
                            ToWord<int32_t>(static_cast<int32_t>(ending.size())),
                            ToWord<const char*>(ending.data())};
  if (digits > 0) {
    // The doubled percent sign leaves a single one for the second pass: "clip" with 3 digits gives
    // "clip %03d", which number 7 turns into "clip 007".
    if (ending.empty()) return Formatted(blank ? "%@ %%0%dd" : "%@%%0%dd", std::span(arguments).first(2));
    return Formatted(blank ? "%@ %%0%dd.%.*s" : "%@%%0%dd.%.*s", arguments);
  }
  if (ending.empty()) return escaped;
  const Slot withoutNumber[] = {arguments[0], arguments[2], arguments[3]};
  return Formatted("%@.%.*s", withoutNumber);
}

Result<SequenceNaming> SequenceNaming::Of(SequenceFileName file, std::string extension, uint32_t frameCount,
                                          bool spaceBeforeNumber) {
  SequenceNaming naming;
  naming.base_ = std::move(file.base);
  naming.folder_ = std::move(file.folder);
  naming.extension_ = std::move(extension);
  naming.frameCount_ = frameCount;
  naming.spaceBeforeNumber_ = spaceBeforeNumber;
  // patternFor reads the base, the extension and the blank, so these have to be set first.
  KV_TRY_ASSIGN(naming.pattern_, naming.patternFor(SequenceNumberDigits(frameCount)));
  return naming;
}

Status SequenceNaming::nameFrame(uint32_t number) {
  frame_ = {};
  // The pattern's own number widens as it must, but its base was cut for the narrower one.
  OwnedObject wider;
  // With a count of 99, number 100 gets a wider pattern. The test against the count matters for a
  // single frame: its number 1 has more digits than the 0 reserved, yet must keep the name without
  // a number.
  if (const auto digits = static_cast<uint32_t>(std::to_string(number).size());
      number > frameCount_ && digits > SequenceNumberDigits(frameCount_)) {
    KV_TRY_ASSIGN(wider, patternFor(digits));
  }
  const Slot arguments[] = {ToWord<int32_t>(static_cast<int32_t>(number))};
  const OwnedObject name(HostCreateStringWithFormat(DefaultAllocator(), nullptr,
                                                    wider ? wider.get() : pattern_.get(), arguments));
  if (!name) return Status::OutOfMemory;
  return HostNewDataRefForChildName(folder_.handle, folder_.type, name, 0, frame_.handle.out(), &frame_.type);
}

}  // namespace kv
