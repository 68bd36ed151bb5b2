/*
 * Turns time code settings and source references into the bytes a movie stores, and back. The
 * media info record is big-endian throughout and is written and read field by field in the same
 * order. A source reference is flattened user data that follows the fixed part of a sample
 * description. Both readers compare the stored sizes with the bytes really present before they
 * hand out a result.
 */
#include "sound/time_code/time_code_records.h"

#include <algorithm>

#include "base/atoms.h"
#include "base/byte_reader.h"

namespace kv {
namespace {

// Size and type take 8 bytes, the flags 4, the four option fields 8 and the two colors 12.
constexpr size_t kMediaInfoSizeWithoutName = 32;

void WriteColor(ByteWriter& out, const RgbColor& color) {
  out.big<uint16_t>(color.red).big<uint16_t>(color.green).big<uint16_t>(color.blue);
}

RgbColor ReadColor(ByteReader& in) {
  // Braces evaluate their items from left to right, so the reads follow the stored order.
  // Arguments of an ordinary function call would not promise that.
  return {in.big<uint16_t>(), in.big<uint16_t>(), in.big<uint16_t>()};
}

}  // namespace

std::vector<uint8_t> StoredMediaInfo(const TimeCodeMediaInfo& info) {
  // Room for the longest name. The record is cut to what was really written at the end, which is
  // 32 bytes without a name.
  std::vector<uint8_t> record(kMediaInfoSizeWithoutName + sizeof(PString));
  ByteWriter out(record);
  WriteFlatAtom(out, kTimeCodeMediaInfoType, [&] {
    const TimeCodeDisplayOptions& options = info.options;
    out.big<uint32_t>(info.displayFlags);
    for (const int16_t field : {options.font, options.face, options.size, options.reserved})
      out.big<int16_t>(field);
    WriteColor(out, options.textColor);
    WriteColor(out, options.backgroundColor);
    if (!info.fontName.empty()) out.byte(info.fontName.length).text(info.fontName.view());
  });
  record.resize(out.size());
  return record;
}

Result<std::optional<TimeCodeMediaInfo>> ReadMediaInfo(ByteSpan record) {
  ByteReader in(record);
  const size_t size = in.big<uint32_t>();
  const FourCC type = in.big<FourCC>();
  if (!in.ok()) return Status::BadParameter;
  if (type != kTimeCodeMediaInfoType) return std::optional<TimeCodeMediaInfo>();

  TimeCodeMediaInfo info{.displayFlags = in.big<uint32_t>(),
                         .options = {in.big<int16_t>(), in.big<int16_t>(), in.big<int16_t>(),
                                     in.big<int16_t>(), ReadColor(in), ReadColor(in)}};
  // The position is 32 here, so a declared size of 32 means that no name was stored.
  if (size > in.position()) {
    const ByteSpan name = in.bytes(in.byte());
    info.fontName = PString({reinterpret_cast<const char*>(name.data()), name.size()});
  }
  // One check covers all the reads above, the name included. A declared size below that of the
  // record is accepted, and the bytes after the name are ignored.
  if (!in.ok() || size > record.size()) return Status::BadParameter;
  return std::optional(info);
}

Status TimeCodeGetSourceReference(Handle description, UserData* source) {
  if (!description || !source) return Status::BadParameter;
  *source = nullptr;
  const ByteSpan whole = BytesOf(description);
  // A description with nothing after its fixed part is no error: the caller gets Ok and a null
  // source.
  if (whole.size() <= sizeof(TimeCodeDescription)) return Status::Ok;

  // The leading size is that of the first item, and further ones may follow it.
  const ByteSpan items = whole.subspan(sizeof(TimeCodeDescription));
  if (items.size() < sizeof(uint32_t) || LoadBig<uint32_t>(items.data()) > items.size())
    return Status::BadParameter;
  KV_TRY_ASSIGN(const OwnedHandle flattened, NewHandleFrom(items));
  return HostNewUserDataFromHandle(flattened, source);
}

// Replaces whatever followed the fixed part. The source is flattened into a handle of its own
// first, so a failure there leaves the description as it was.
Status TimeCodeSetSourceReference(Handle description, UserData source) {
  if (!CheckedRecordOf<TimeCodeDescription>(description) || !source) return Status::BadParameter;
  KV_TRY_ASSIGN(const OwnedHandle flattened, NewHandle());
  KV_TRY(HostPutUserDataIntoHandle(source, flattened));
  const size_t size = sizeof(TimeCodeDescription) + BytesOf(flattened).size();
  KV_TRY(HostMemSetHandleSize(description, size));
  // The handle is dereferenced only now, and the record is looked up anew below, because resizing
  // may have moved the block.
  std::ranges::copy(BytesOf(flattened), *description + sizeof(TimeCodeDescription));
  RecordOf<TimeCodeDescription>(description).size = static_cast<uint32_t>(size);
  return Status::Ok;
}

Status SwapTimeCodeDescription(Handle description) {
  auto* record = CheckedRecordOf<TimeCodeDescription>(description);
  if (!record) return Status::BadParameter;
  record->reserved2 = SwapBytes(record->reserved2);
  record->format.flags = SwapBytes(record->format.flags);
  record->format.timeScale = SwapBytes(record->format.timeScale);
  record->format.frameDuration = SwapBytes(record->format.frameDuration);
  return Status::Ok;
}

}  // namespace kv
