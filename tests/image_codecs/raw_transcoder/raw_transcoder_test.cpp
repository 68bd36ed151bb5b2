/*
 * Raw frames go through the host's transcoding sequence between kRawImageType and "WRAW", which
 * turns the rows upside down and, at 24 bits, reverses the bytes of each pixel. Transcode runs a
 * whole sequence for one frame and returns a copy of the result or the first failing status.
 * CopyReversingTriples is also called directly and held against its portable counterpart.
 */
#include "host/image_compression.h"
#include "image_codecs/raw_transcoder/reversed_pixels.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/random.h"

namespace kv::test {
namespace {

using Bytes = std::vector<uint8_t>;
using RawTranscoder = HostTest;

Result<Bytes> Transcode(const ImageFormatDescription& image, FourCC codecType, const Bytes& frame) {
  KV_TRY_ASSIGN(const OwnedHandle source, NewImageDescription(image));
  OwnedHandle description;
  OwnedTranscodeSequence sequence;
  KV_TRY(HostBeginImageTranscodeSequence(sequence.out(), source, codecType, description.out(), nullptr, 0));
  EXPECT_EQ(ImageDescriptionOf(description).codecType, codecType);

  uint8_t* data = nullptr;
  int32_t size = 0;
  KV_TRY(HostTranscodeFrame(sequence, frame.data(), frame.size(), &data, &size));
  // The block is given back through the sequence just below, so its bytes are copied first.
  const Bytes result(data, data + size);
  KV_TRY(HostDisposeTranscodedFrameData(sequence, data));
  return result;
}

TEST_F(RawTranscoder, FlipsRowsAndReversesPixelsButNotPadding) {
  const ImageFormatDescription image{.codecType = kRawImageType, .width = 1, .height = 2, .depth = 24};
  // Each row is 3 bytes of pixel and 1 of padding. The second row, 5 6 7 8, comes out first as 7 6
  // 5 8, with its padding still last.
  const Bytes frame{1, 2, 3, 4, 5, 6, 7, 8}, flipped{7, 6, 5, 8, 3, 2, 1, 4};
  EXPECT_EQ(Must(Transcode(image, "WRAW"_4cc, frame)), flipped);

  // The frame's block comes from the system heap when the application heap has none; every other
  // allocation that fails is answered.
  const OwnedHandle source = Must(NewImageDescription(image));
  OwnedHandle description;
  OwnedTranscodeSequence sequence;
  ASSERT_OK(
      HostBeginImageTranscodeSequence(sequence.out(), source, "WRAW"_4cc, description.out(), nullptr, 0));
  // The sequence is set up before this, so the allocation that fails is the frame's block.
  standin::StandInFailAfter(standin::Fallible::Allocation, 0);
  HostCallLog log;
  uint8_t* data = nullptr;
  int32_t size = 0;
  ASSERT_OK(HostTranscodeFrame(sequence, frame.data(), frame.size(), &data, &size));
  log.stop();
  EXPECT_TRUE(standin::StandInStopFailing(standin::Fallible::Allocation));
  EXPECT_EQ(Bytes(data, data + size), flipped);
  EXPECT_EQ(log.order(HostAllocatePointer, HostAllocatePointerInSystemHeap), (std::vector{0, 1}));
  ASSERT_OK(HostDisposeTranscodedFrameData(sequence, data));

  int servedOtherwise = 0;
  FailEachInTurn(
      standin::Fallible::Allocation, [&] { return Transcode(image, "WRAW"_4cc, frame).status(); },
      [&](Status status) {
        // Ok comes from the one failure that the system heap makes good.
        if (status == Status::Ok) return void(++servedOtherwise);
        EXPECT_EQ(status, Status::OutOfMemory);
      });
  EXPECT_EQ(servedOtherwise, 1);
}

TEST_F(RawTranscoder, TwiceIsTheIdentity) {
  // These 171 bytes are 7 rows of 24 with 3 over. Five pixels take at most 20 bytes of a row, so
  // padding and the bytes left over have to come back too.
  const Bytes frame = Random().bytes(24 * 7 + 3);
  for (const int16_t depth : {8, 16, 24, 32}) {
    const Bytes flipped = Must(
        Transcode({.codecType = kRawImageType, .width = 5, .height = 7, .depth = depth}, "WRAW"_4cc, frame));
    // A transcoder that merely copied would pass the round trip, so the first result has to
    // differ.
    EXPECT_NE(flipped, frame);
    EXPECT_EQ(Must(Transcode({.codecType = "WRAW"_4cc, .width = 5, .height = 7, .depth = depth},
                             kRawImageType, flipped)),
              frame);
  }
}

TEST_F(RawTranscoder, RefusesRowsThatAreTooShort) {
  // Five pixels of 32 bits need 20 bytes. Over 2 rows, 39 bytes give 19 each and 1 byte gives
  // none, and a height of 0 leaves nothing to divide by.
  for (const auto& [height, size] : {std::pair<int16_t, size_t>{0, 40}, {2, 1}, {2, 39}}) {
    const ImageFormatDescription image{.codecType = kRawImageType, .width = 5, .height = height, .depth = 32};
    const HostCallLog log;
    EXPECT_EQ(Transcode(image, "WRAW"_4cc, Bytes(size)).status(), Status::BadCodecData);
    // The frame's block is made before its rows are measured, and freed.
    const size_t made = log.find(
        HostAllocatePointer, [&](const std::vector<uint64_t>& arguments) { return arguments.at(0) == size; });
    EXPECT_NE(made, HostCallLog::npos) << size;
    EXPECT_NE(log.find(HostDisposePointer, made), HostCallLog::npos) << size;
  }
}

// Rows of exactly their width, so that a read beyond either end shows under the address checker.
TEST(ReversedPixels, LanesGiveThePortableBytes) {
  Random random(26);
  // Each width up to 40 is tried, then steps of 13 up to 118. Width 0 hands over empty vectors,
  // whose data pointer may be null.
  for (int width = 0; width < 120; width += width < 40 ? 1 : 13) {
    SCOPED_TRACE(width);
    const Bytes row = random.bytes(size_t{3} * width);
    Bytes portable(row.size()), lanes(row.size());
    CopyReversingTriplesPortable(row.data(), width, portable.data());
    CopyReversingTriples(row.data(), width, lanes.data());
    EXPECT_EQ(lanes, portable);
    // The portable bytes are checked against the row itself, since an error shared by both
    // versions would pass the comparison above.
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(Bytes(portable.begin() + 3 * x, portable.begin() + 3 * x + 3),
                (Bytes{row[3 * x + 2], row[3 * x + 1], row[3 * x]}));
  }
}

}  // namespace
}  // namespace kv::test
