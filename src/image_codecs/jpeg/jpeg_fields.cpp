// Makes a Motion-JPEG frame out of the fields of others, without decoding them.
#include <algorithm>

#include "image_codecs/jpeg/jpeg_compressor.h"

namespace kv::jpeg {
namespace {

// The flags that choose the first field of the output; those for the second lie one bit higher.
constexpr uint32_t kFirstOfInput1 = 0x01;
constexpr uint32_t kSecondOfInput1 = 0x04;
constexpr uint32_t kFirstOfInput2 = 0x10;
constexpr uint32_t kSecondOfInput2 = 0x40;
constexpr uint32_t kAnyOfInput2 = 0xF0;

// `bytes` runs from the start of the field to the end of the input, which may include later
// fields; `headerPlace` counts from its start.
struct Field {
  ByteSpan bytes;
  size_t headerPlace;
  MjpegFieldHeader header;
};

// In format B the header can only be at the very start. Format A is searched byte by byte for an
// APP1 marker and a length that can hold the header, which take up the four bytes before `place`;
// an APP1 segment without the tag, such as Exif data, does not end the search.
std::optional<Field> FindMjpegHeader(ByteSpan data, bool isFormatB) {
  for (size_t place = isFormatB ? 0 : 4; place < (isFormatB ? 1 : data.size()); ++place) {
    if (!isFormatB && (data[place - 4] != kMarkerPrefix || data[place - 3] != kApp1 ||
                       LoadBig<uint16_t>(&data[place - 2]) < MjpegFieldHeader::kSize))
      continue;
    if (const auto header = MjpegFieldHeader::Read(data.subspan(place))) return Field{data, place, *header};
  }
  return std::nullopt;
}

// Answers the bytes copied.
Result<size_t> CopyMjpegField(ByteSpan frame, bool takesSecond, bool isFormatB, bool becomesFirst,
                              uint8_t* out) {
  std::optional<Field> field = FindMjpegHeader(frame, isFormatB);
  // The first field's header tells where the second begins. An offset past the end is cut to the
  // end, where no header is found.
  if (field && takesSecond)
    field =
        FindMjpegHeader(frame.subspan(std::min<size_t>(field->header.nextField, frame.size())), isFormatB);
  if (!field) return Status::BadCodecData;
  // The padded size has to lie within the input and reach past the header, because the header is
  // rewritten in the copy below.
  const size_t size = field->header.paddedSize;
  if (size > field->bytes.size() || size < field->headerPlace + MjpegFieldHeader::kSize)
    return Status::BadCodecData;

  std::copy_n(field->bytes.data(), size, out);
  // The second field is placed right after the padded first one, so a first field padded to 1008
  // bytes gets 1008 here, whatever its old offset was.
  field->header.nextField = becomesFirst ? field->header.paddedSize : 0;
  field->header.store({out + field->headerPlace, MjpegFieldHeader::kSize});
  return size;
}

ByteSpan InputOf(const uint8_t* data, int32_t size) {
  return data && size > 0 ? ByteSpan(data, size) : ByteSpan();
}

}  // namespace

Status JpegExtractAndCombineFields(JpegCompressorGlobals& globals, uint32_t flags, const uint8_t* data1,
                                   int32_t size1, Handle description1, const uint8_t* data2, int32_t size2,
                                   Handle description2, uint8_t* data, int32_t* size, Handle description) {
  if (!globals.hasFields()) return Status::BadSelector;
  const auto* first = CheckedRecordOf<ImageFormatDescription>(description1);
  if (!first || !data || !size) return Status::BadParameter;
  const auto matches = [&](Handle other) {
    const auto* image = CheckedRecordOf<ImageFormatDescription>(other);
    return image && image->codecType == globals.subtype && image->bounds() == first->bounds();
  };
  // The second description is only looked at when a flag takes a field from input 2.
  if (first->height % 2 != 0 || !matches(description1) || !matches(description) ||
      ((flags & kAnyOfInput2) && !matches(description2))) {
    return Status::CodecCannotDo;
  }

  size_t total = 0;
  for (const int field : {0, 1}) {
    // Answers the bytes copied, none when the field is not there.
    const auto copy = [&](uint32_t flag) -> std::optional<size_t> {
      const ByteSpan input = flag & kAnyOfInput2 ? InputOf(data2, size2) : InputOf(data1, size1);
      const Result<size_t> copied = CopyMjpegField(input, flag & (kSecondOfInput1 | kSecondOfInput2),
                                                   globals.subtype == kFormatB, field == 0, data + total);
      return copied ? std::optional(*copied) : std::nullopt;
    };
    // The first field asked for, and then the second of input 2 in the same place.
    std::optional<size_t> copied;
    for (const uint32_t flag : {kFirstOfInput1, kSecondOfInput1, kFirstOfInput2}) {
      // The shift turns a flag for the first output field into the one for the second. Flags of
      // 0x21 thus take the first field of input 1, and then, as 0x10 << 1 is 0x20, the first field
      // of input 2.
      if (flags & flag << field) {
        copied = copy(flag);
        break;
      }
    }
    if (flags & kSecondOfInput2 << field) {
      // CopyMjpegField() checks everything before it writes, so when this copy fails the field
      // chosen above is still whole and stays.
      if (const std::optional<size_t> replaced = copy(kSecondOfInput2)) copied = replaced;
    }
    // Both output fields are required, and `size` is set only when both were copied.
    if (!copied) return Status::BadCodecData;
    total += *copied;
  }
  *size = static_cast<int32_t>(total);
  return Status::Ok;
}

}  // namespace kv::jpeg
