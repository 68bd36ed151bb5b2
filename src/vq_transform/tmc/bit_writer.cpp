#include "vq_transform/tmc/bit_writer.h"

namespace kv::tmc {
namespace {

constexpr size_t kSafetyMarginBits = 24;
constexpr size_t kSegmentHeadBytes = 2;  // the type and one byte of length
constexpr size_t kMaxSegmentLength = 0xFFFFFF;
constexpr int kLengthSizeShift = 5;
constexpr uint8_t kEndOfFrame = 255;

}  // namespace

bool TmcBitWriter::fits() const {
  return bits_.bitCount() + kSafetyMarginBits <= buffer_.size() * 8;
}

void TmcBitWriter::openSegment(SegmentType type) {
  segmentStart_ = bits_.flush();
  bits_.put(static_cast<uint32_t>(type), 8);
  bits_.put(0, 8);
}

// Only one byte was reserved for the length. A longer one takes the place of the first bytes of the payload,
// which move to its end.
void TmcBitWriter::closeSegment() {
  const size_t length = bits_.flush() - segmentStart_ - kSegmentHeadBytes;
  segmentTooLong_ |= length > kMaxSegmentLength;
  if (segmentTooLong_ || !fits()) return;

  const MutableByteSpan segment = buffer_.subspan(segmentStart_);
  const size_t lengthSize = length < 0x100 ? 1 : length < 0x10000 ? 2 : 3;
  for (size_t i = 1; i < lengthSize; ++i) bits_.put(segment[1 + i], 8);
  segment[0] |= static_cast<uint8_t>(lengthSize << kLengthSizeShift);
  for (size_t i = 1; i <= lengthSize; ++i) segment[i] = static_cast<uint8_t>(length >> 8 * (lengthSize - i));
}

Result<size_t> TmcBitWriter::finishFrame() {
  bits_.put(kEndOfFrame, 8);
  // The format's own padding: the remainder itself, which does not always reach a multiple of 4.
  bits_.put(0, 8 * static_cast<unsigned>(bits_.flush() % 4));
  if (segmentTooLong_ || !fits()) return Status::BadParameter;
  return bits_.flush();
}

}  // namespace kv::tmc
