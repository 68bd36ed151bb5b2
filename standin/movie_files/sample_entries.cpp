/*
 * Converts a sample description between the little-endian record in memory and the big-endian
 * entry in a file. Both directions copy the bytes, reverse the fields of the fixed part by a list
 * of widths, and leave what follows as it is. Pictures with colors of their own also have their
 * table moved, and version 2 sound has some fields set to fixed values. A description too short
 * for its fixed part is refused with BadSampleDescription.
 */
#include "standin/movie_files/sample_entries.h"

#include <algorithm>
#include <string>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "host/image_description.h"
#include "host/sound_description.h"

namespace kv::standin {
namespace {

constexpr size_t kDataReferenceAt = offsetof(ImageFormatDescription, dataReferenceIndex);
constexpr size_t kSoundVersionAt = offsetof(SoundFormatDescription, version);
constexpr size_t kImageSize = sizeof(ImageFormatDescription);

// The width in bytes of each field of the fixed part, as a digit. Extensions are big-endian in memory too.
std::string FieldWidths(FourCC mediaType, ByteSpan record, std::endian order) {
  // These widths add up to 16 bytes. A media that is neither video nor sound has no further fields
  // swapped.
  std::string head = "44422";
  if (mediaType == kVideoMedia) return head + "22444224442" + std::string(sizeof(PString31), '1') + "22";
  if (mediaType != kSoundMedia) return head;

  // The version decides how many fields follow, so it is read in the order that the record has
  // now. A record too short to hold it is refused by WithFieldsSwapped, whose walk needs at least
  // 36 bytes of sound.
  ByteReader reader(record);
  reader.seek(kSoundVersionAt);
  const auto version = order == std::endian::big ? reader.big<int16_t>() : reader.little<int16_t>();
  return head + "22422224" + (version == 1 ? "4444" : version == 2 ? "48444444" : "");
}

// Reversing is its own inverse, so one function serves both directions. `order` is that of the
// input and matters just for finding a sound's version.
Result<Bytes> WithFieldsSwapped(FourCC mediaType, ByteSpan record, std::endian order) {
  Bytes swapped(record.begin(), record.end());
  auto field = swapped.begin();
  for (const char digit : FieldWidths(mediaType, record, order)) {
    const int width = digit - '0';
    if (swapped.end() - field < width) return Status::BadSampleDescription;
    std::reverse(field, field + width);
    field += width;
  }
  return swapped;
}

bool IsVersion2Sound(FourCC mediaType, ByteSpan entry, std::endian order) {
  // The size check keeps the offsets in kFixedVersion2Fields within the entry.
  if (mediaType != kSoundMedia || entry.size() < sizeof(SoundFormatDescriptionV2)) return false;
  const uint8_t* version = &entry[kSoundVersionAt];
  return (order == std::endian::big ? LoadBig<int16_t>(version) : LoadLittle<int16_t>(version)) == 2;
}

// The fields of a version 2 sound entry that stand where the older versions have theirs. The file format
// gives them fixed values, which readers may check: 3 channels, 16 bits, packets of any size, no packet
// size, a rate of 1.0, and a marker in place of the channel count's neighbour. In memory they are zero,
// which files of other writers may have as well.
struct FixedVersion2Field {
  size_t offset;
  int width;
  uint32_t value;
};
constexpr FixedVersion2Field kFixedVersion2Fields[] = {
    {offsetof(SoundFormatDescription, channels), 2, 3},
    {offsetof(SoundFormatDescription, sampleSize), 2, 16},
    {offsetof(SoundFormatDescription, compressionId), 2, 0xFFFE},
    {offsetof(SoundFormatDescription, packetSize), 2, 0},
    {offsetof(SoundFormatDescription, sampleRate), 4, 0x10000},
    {offsetof(SoundFormatDescriptionV2, reserved), 4, 0x7F000000}};

void SetFixedVersion2Fields(Bytes& entry, bool stored) {
  for (const auto& [offset, width, value] : kFixedVersion2Fields) {
    // Zero has the same bytes in either order, so the big-endian stores below also suit the record
    // in memory.
    const uint32_t written = stored ? value : 0;
    if (width == 2) {
      StoreBig<uint16_t>(&entry[offset], static_cast<uint16_t>(written));
    } else {
      StoreBig<uint32_t>(&entry[offset], written);
    }
  }
}

bool HasOwnColors(const ImageFormatDescription& image) {
  return image.colorTableId == 0 && image.depth <= 8;
}

// Readers expect a table of the description's own right behind the fixed part.
Result<Bytes> StoredImageEntry(ByteSpan native) {
  KV_TRY_ASSIGN(const OwnedHandle description, NewHandleFrom(native));
  if (!CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadSampleDescription;
  ImageDescriptionOf(description).dataSize = 0;
  ByteBuilder table;
  if (HasOwnColors(ImageDescriptionOf(description))) {
    OwnedColorTable colors;
    KV_TRY(HostGetImageDescriptionColorTable(description, colors.out()));
    KV_TRY(HostSetImageDescriptionColorTable(description, nullptr));
    // An id of 0 tells a reader that a table follows, so it has to hold after the call that takes
    // the table away.
    ImageDescriptionOf(description).colorTableId = 0;
    // The head holds the index of the last color, not the count: 256 colors give 255.
    table.big<uint32_t>(0).big<uint16_t>(0x8000).big<int16_t>(
        static_cast<int16_t>(ColorsOf(colors).size() - 1));
    for (const auto& [value, rgb] : ColorsOf(colors)) {
      table.big<uint16_t>(0).big<uint16_t>(rgb.red).big<uint16_t>(rgb.green).big<uint16_t>(rgb.blue);
    }
  }
  KV_TRY_ASSIGN(Bytes entry, WithFieldsSwapped(kVideoMedia, BytesOf(description), std::endian::little));
  // Extensions move back behind the table. StoredSampleEntry writes the size afterwards, so that
  // it counts the table too.
  entry.insert(entry.begin() + kImageSize, table.written().begin(), table.written().end());
  return entry;
}

// The fixed part of `native` is swapped already, while the table and the extensions behind it are
// still big-endian.
Result<Bytes> WithColorsAsExtension(const Bytes& native) {
  KV_TRY_ASSIGN(const OwnedHandle description, NewHandleFrom(ByteSpan(native).first(kImageSize)));
  if (!HasOwnColors(ImageDescriptionOf(description))) return native;

  ByteReader in(ByteSpan(native).subspan(kImageSize));
  in.skip(offsetof(ColorTableHead, lastIndex));
  // The sum is an int and cannot overflow: a last index of 255 gives 256 colors, and -1 gives
  // none.
  std::vector<RgbColor> colors(std::clamp(in.big<int16_t>() + 1, 0, 256));
  for (RgbColor& color : colors) {
    in.skip(sizeof(uint16_t));
    // A braced list is evaluated from left to right, which keeps the reads in the order red,
    // green, blue.
    color = {in.big<uint16_t>(), in.big<uint16_t>(), in.big<uint16_t>()};
  }
  if (!in.ok()) return Status::BadSampleDescription;
  KV_TRY(AppendToHandle(description, in.rest()));
  // The size from the file still counts the table that was left out.
  ImageDescriptionOf(description).size = static_cast<uint32_t>(BytesOf(description).size());
  KV_TRY_ASSIGN(const OwnedColorTable table, NewColorTable(colors));
  KV_TRY(HostSetImageDescriptionColorTable(description, table));
  return Bytes(BytesOf(description).begin(), BytesOf(description).end());
}

}  // namespace

Result<Bytes> StoredSampleEntry(FourCC mediaType, ByteSpan description) {
  KV_TRY_ASSIGN(Bytes entry, mediaType == kVideoMedia
                                 ? StoredImageEntry(description)
                                 : WithFieldsSwapped(mediaType, description, std::endian::little));
  // A successful swap proves that there are at least 16 bytes, so this store and the next stay
  // within the entry.
  StoreBig<uint32_t>(entry.data(), static_cast<uint32_t>(entry.size()));
  StoreBig<uint16_t>(&entry[kDataReferenceAt], 1);
  if (IsVersion2Sound(mediaType, entry, std::endian::big)) SetFixedVersion2Fields(entry, true);
  return entry;
}

Result<Bytes> DescriptionOfEntry(FourCC mediaType, ByteSpan entry) {
  KV_TRY_ASSIGN(Bytes description, WithFieldsSwapped(mediaType, entry, std::endian::big));
  StoreLittle<uint16_t>(&description[kDataReferenceAt], 0);
  if (IsVersion2Sound(mediaType, description, std::endian::little))
    SetFixedVersion2Fields(description, false);
  return mediaType == kVideoMedia ? WithColorsAsExtension(description) : description;
}

}  // namespace kv::standin
