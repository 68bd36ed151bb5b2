/*
 * Turns a sequence header into the picture's size and options, and then frames into planes. A
 * frame is cut into segments, each of which goes to one SliceDecoder that works with the current
 * picture and the one being built. Only when every segment has been accepted and the slices are
 * complete do the two pictures change places, so a refused frame never shows. The picture shown is
 * also what the next frame is given to build on, so frames must come in order.
 */
#include "standin/components/tmc/decoder.h"

#include <algorithm>

#include "base/bit_reader.h"
#include "base/numeric.h"
#include "standin/components/tmc/slice_decoder.h"
#include "vq_transform/tmc/tables.h"

namespace kv::standin::tmc {
namespace {

constexpr uint8_t kEndOfFrame = 255;

struct Segment {
  bool isSlice = false;
  std::vector<uint8_t> payload;
};

// Takes a segment off the front of `frame`.
std::optional<Segment> TakeSegment(ByteSpan& frame) {
  BitReader bits(frame);
  const uint32_t head = bits.get(8);
  // Two bits in the middle of the head give the size of the length field, and the others the type:
  // 0x42 is type 2 with a length of two bytes.
  const uint32_t type = head & 0x9F, lengthSize = head >> 5 & 3;
  const size_t length = bits.get(8 * lengthSize);
  // The length must be at least the size of its own field, or the rotation below would start
  // before the payload. The last test keeps both subspans inside the frame.
  if ((type != 1 && type != 2) || length < lengthSize || lengthSize == 0 || length > bits.remaining() / 8)
    return {};

  const ByteSpan stored = frame.subspan(1 + lengthSize, length);
  frame = frame.subspan(1 + lengthSize + length);
  // The payload is copied because its bytes have to be put in order. After a three-byte length,
  // the stored bytes C D E A B become A B C D E.
  Segment segment{type == 2, {stored.begin(), stored.end()}};
  // A long length field has pushed the first bytes to the end.
  std::ranges::rotate(segment.payload, segment.payload.end() - (lengthSize - 1));
  return segment;
}

// The sides are rounded up to whole macroblocks: 180 by 130 gives luma of 192 by 144 and chroma of
// 96 by 72. The value 128 is neutral in the chroma planes, so the first picture is plain grey.
Planes GreyPlanes(const SequenceInfo& sequence) {
  const int width = RoundUp(sequence.width, 16), height = RoundUp(sequence.height, 16);
  Planes planes = {{{width, height}, {width / 2, height / 2}, {width / 2, height / 2}}};
  for (Plane<uint8_t>& plane : planes) plane.fill(128);
  return planes;
}

}  // namespace

std::optional<SequenceInfo> ReadSequenceHeader(ByteSpan header) {
  BitReader bits(header);
  SequenceInfo sequence;
  // A code within the table names a standard size; the codes past its end mean that both sides
  // follow in 12 bits each.
  if (const size_t code = bits.get(3); code < kv::tmc::kStandardSizes.size()) {
    sequence.width = kv::tmc::kStandardSizes[code].width;
    sequence.height = kv::tmc::kStandardSizes[code].height;
  } else {
    sequence.width = static_cast<int>(bits.get(12));
    sequence.height = static_cast<int>(bits.get(12));
  }
  const bool halfSamples = bits.getBit();
  sequence.thirdSamples = bits.getBit();
  bits.skip(1);
  const bool masking = bits.getBit();
  bits.skip(6);
  // One test after all the reads catches a header that was too short. Streams without half samples
  // or with masking are refused here, so the decoder never has to deal with them.
  if (!bits.ok() || !halfSamples || masking || sequence.width == 0 || sequence.height == 0) return {};
  return sequence;
}

Decoder::Decoder(const SequenceInfo& sequence)
    : sequence_(sequence), picture_(GreyPlanes(sequence)), next_(picture_) {}

std::optional<FrameInfo> Decoder::decode(ByteSpan frame) {
  SliceDecoder slices(sequence_, picture_, next_);
  ByteSpan rest = frame;
  // Running out of bytes also ends the loop, but the size test below then fails, since it requires
  // at least the end marker to be left.
  while (!rest.empty() && rest[0] != kEndOfFrame) {
    const std::optional<Segment> segment = TakeSegment(rest);
    if (!segment || !slices.decodeSegment(segment->payload, segment->isSlice)) return {};
  }
  const size_t padding = (frame.size() - rest.size() + 1) % 4;
  if (!slices.complete() || rest.size() != 1 + padding) return {};

  const FrameInfo& info = slices.info();
  // Only key frames are filtered, and before the swap, so that later frames build on the filtered
  // picture. Luma takes its strength straight from the frame's quantizer, the two chroma planes by
  // way of the chroma table.
  for (size_t i = 0; info.isKey && i < next_.size(); ++i) {
    FilterEdges(next_[i],
                kv::tmc::kEdgeStrength[i == 0 ? info.quantizer : kv::tmc::kChromaQuantizer[info.quantizer]]);
  }
  std::swap(picture_, next_);
  return info;
}

}  // namespace kv::standin::tmc
