/*
 * Parses the nested descriptors of an 'esds' in one forward pass, filling `info` on the way.
 * Before the fields of a level are read, a helper checks its tag and decodes its length. The entry
 * point for image descriptions fetches the extension, drops its version and flags, and hands the
 * rest to the parser.
 */
#include "movie_io/engine/es_descriptor.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "host/image_description.h"

namespace kv {
namespace {

enum class Tag : uint8_t { Stream = 3, DecoderConfig = 4, DecoderSpecificInfo = 5, SyncLayerConfig = 6 };

constexpr uint8_t kDependsOnStream = 0x80;
constexpr uint8_t kHasUrl = 0x40;
constexpr uint8_t kHasClockStream = 0x20;

// The tag, and then a length of up to four bytes with seven bits each.
Result<uint32_t> ReadDescriptorLength(ByteReader& in, Tag expected) {
  if (in.byte() != static_cast<uint8_t>(expected)) return Status::Failed;
  uint32_t length = 0;
  for (int count = 0; count < 4; ++count) {
    const uint8_t byte = in.byte();
    // Bytes 0x81 0x00 give 1 << 7 | 0 = 128. A fourth byte with its top bit still set fails.
    length = length << 7 | (byte & 0x7F);
    if (in.ok() && !(byte & 0x80)) return length;
  }
  return Status::Failed;
}

}  // namespace

Status ParseEsDescriptor(ByteSpan data, EsDescriptorInfo& info) {
  ByteReader head(data);
  KV_TRY_ASSIGN(const uint32_t length, ReadDescriptorLength(head, Tag::Stream));
  // A declared length of 200 with 50 bytes left reads 50, and bytes beyond the declared length
  // stay out of reach.
  ByteReader in(head.rest().first(std::min<size_t>(length, head.remaining())));
  info.esId = in.big<uint16_t>();
  info.esFlags = in.byte();
  if (info.esFlags & kDependsOnStream) in.skip(2);
  if (info.esFlags & kHasUrl) in.skip(in.byte());
  if (info.esFlags & kHasClockStream) in.skip(2);

  // This length is dropped, so the specific info has to follow the 13 bytes of fixed fields
  // directly.
  KV_TRY(ReadDescriptorLength(in, Tag::DecoderConfig).status());
  info.objectType = in.byte();
  // One word holds two fields: 0x15001000 splits into 0x15 and a buffer size of 0x1000.
  const auto typeAndSize = in.big<uint32_t>();
  info.streamTypeByte = static_cast<uint8_t>(typeAndSize >> 24);
  info.bufferSize = typeAndSize & 0xFFFFFF;
  info.maxBitrate = in.big<uint32_t>();
  info.avgBitrate = in.big<uint32_t>();

  KV_TRY_ASSIGN(const uint32_t specificLength, ReadDescriptorLength(in, Tag::DecoderSpecificInfo));
  const ByteSpan specific = in.bytes(specificLength);
  info.decoderSpecificInfo.assign(specific.begin(), specific.end());

  KV_TRY(ReadDescriptorLength(in, Tag::SyncLayerConfig).status());
  info.slPredefined = in.byte();
  return in.ok() ? Status::Ok : Status::Failed;
}

Status ReadEsdsDecoderConfig(Handle description, EsDescriptorInfo& info) {
  constexpr size_t kVersionAndFlagsSize = 4;
  KV_TRY_ASSIGN(const std::vector<uint8_t> extension, ImageExtension(description, "esds"_4cc));
  return ParseEsDescriptor(ByteSpan(extension).subspan(std::min(extension.size(), kVersionAndFlagsSize)),
                           info);
}

}  // namespace kv
