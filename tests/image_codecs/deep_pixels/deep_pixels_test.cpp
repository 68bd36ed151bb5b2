// The 16-bit-per-component decompressor and the 'r408'/'v408' decompressor.

#include "image_codecs/sixteen_deep/row_kernels.h"
#include "standin/image_compression/codecs.h"
#include "support/guarded_drawing.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/test_pictures.h"

namespace kv::test {
namespace {

using namespace pixel_format;
using Bytes = std::vector<uint8_t>;
using DeepPixels = HostTest;

// The tests draw small frames through the decompressors and compare the destination bytes with
// values computed here from the same source bytes. Most frames are random, and some have padded
// rows, so that a wrong stride or component order can't go unnoticed. Other tests open the
// component and call it directly to check short data, loader answers, image buffers, the order of
// host calls and the formats on offer. A picture of 70 by 9 is the usual size, and Image builds
// its description.
constexpr int16_t kWidth = 70;
constexpr int16_t kHeight = 9;

// The data size stays zero here, and the depth is 32 whatever the type; a test that depends on the
// size sets it afterwards.
ImageFormatDescription Image(FourCC type, int16_t width = kWidth, int16_t height = kHeight) {
  return {.codecType = type, .width = width, .height = height, .depth = 32};
}

TEST_F(DeepPixels, EachDestinationGetsTheTopBytesInItsOrder) {
  // A digit is a source component; '#' is opaque and '~' inverted gray.
  const std::tuple<FourCC, int, PixelFormat, std::string> kCases[] = {
      {kGray16, 1, kGray8, "~"},   {kAlphaGray32, 2, kArgb, "0111"}, {kAlphaGray32, 2, kRgba, "1110"},
      {kRgb48, 3, kArgb, "#012"},  {kRgb48, 3, kBgra, "210#"},       {kRgb48, 3, kAbgr, "#210"},
      {kRgb48, 3, kRgba, "012#"},  {kArgb64, 4, kArgb, "0123"},      {kArgb64, 4, kBgra, "3210"},
      {kArgb64, 4, kAbgr, "0321"}, {kArgb64, 4, kRgba, "1230"}};
  for (const auto& [source, components, destination, order] : kCases) {
    SCOPED_TRACE(FourCCText(source) + " " + order);
    // Six bytes of padding follow each row, so a decompressor that assumes packed rows would drift
    // further off with every row.
    const size_t rowBytes = 2 * components * kWidth + 6;
    const Bytes frame = Random().bytes(rowBytes * kHeight);
    Bytes expected;
    Bytes unpadded;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const uint8_t* pixel = &frame[i / kWidth * rowBytes + i % kWidth * 2 * components];
      // Components are 16-bit big-endian, so component c has its high byte at 2 * c. For the order
      // "1230", the bytes at 2, 4, 6 and 0 are taken, which moves alpha from the front to the end.
      for (const char c : order)
        expected.push_back(c == '#' ? 255 : c == '~' ? 255 - pixel[0] : pixel[2 * (c - '0')]);
      unpadded.insert(unpadded.end(), pixel, pixel + 2 * components);
    }
    EXPECT_EQ(Must(DrawFrame(Image(source), frame, {.format = destination})), expected);
    // The difference must be exactly 1: dithering may move a byte by one level at most, and it has
    // to move at least one, or it did nothing.
    EXPECT_EQ(MaxDifference(
                  Must(DrawFrame(Image(source), frame, {.format = destination, .transferMode = kDitherMode})),
                  expected),
              1);
    // When source and destination formats are equal, nothing is reduced to eight bits, so
    // dithering must not touch the samples. Only the row padding disappears.
    EXPECT_EQ(Must(DrawFrame(Image(source), frame, {.format = source, .transferMode = kDitherMode})),
              unpadded);
  }
}

TEST_F(DeepPixels, TheDitherMatrixHoldsEveryRankOnce) {
  std::vector<int> cells;
  for (const DitherRow& row : kSixteenDeepDitherMatrix) cells.insert(cells.end(), row.begin(), row.end());
  // These two checks pin cells to their places, the second in row 1, column 7. They have to come
  // before the sort, which destroys the order.
  EXPECT_EQ(cells[0], -116);
  EXPECT_EQ(cells[kDitherSide + 7], -113);
  std::ranges::sort(cells);
  // The ranks are spread evenly over -127 to 127: rank 0 gives -127, and rank 4095 gives 254 - 127
  // = 127. Each value therefore occurs 16 or 17 times.
  for (int rank = 0; rank < 4096; ++rank) ASSERT_EQ(cells[rank], rank * 255 / 4096 - 127);
}

TEST_F(DeepPixels, ScalingInterpolates) {
  // A plane, which interpolation reproduces.
  const auto level = [](double x, double y) { return 300 * x + 4000 * y; };
  Bytes frame(2 * kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) StoreBig<uint16_t>(&frame[2 * i], level(i % kWidth, i / kWidth));
  // Enlarging, reducing, and reducing to a single pixel, which must show the top left sample.
  for (const auto& [width, height] : {std::pair{200, 31}, {13, 4}, {1, 1}}) {
    const Bytes scaled =
        Must(DrawFrame(Image(kGray16), frame, {.format = kGray16, .width = width, .height = height}));
    for (int i = 0; i < width * height; ++i) {
      // The step is one less than the source size divided by the destination size, so the last
      // pixel stays short of the last source column: at width 200, pixel 199 reads from x = 199 *
      // 69 / 200 = 68.655. The tolerance covers rounding.
      ASSERT_NEAR(LoadBig<uint16_t>(&scaled[2 * i]),
                  level(i % width * (kWidth - 1.0) / width, i / width * (kHeight - 1.0) / height), 4);
    }
  }
  // A single source pixel has no neighbor to blend with, so every destination sample must be a
  // plain copy of it.
  EXPECT_THAT(
      Must(DrawFrame(Image(kGray16, 1, 1), Bytes{7, 7}, {.format = kGray16, .width = 5, .height = 5})),
      ::testing::Each(7));
}

TEST_F(DeepPixels, BandsAndMasksChangeNothingElse) {
  const Bytes frame = Random().bytes(8 * kWidth * kHeight);
  // The mask has 20 rows of 12 bytes, or 96 pixels each, enough for the larger of the two
  // drawings.
  Bytes bits = Random(2).bytes(12 * 20);
  for (const auto& [width, height] : {std::pair<int, int>{kWidth, kHeight}, {90, 20}}) {
    Drawing drawing{.width = width, .height = height, .transferMode = kDitherMode};
    // The reference is drawn without a mask and with the band setting at 0. The later drawing uses
    // 2, so neither the dither pattern nor the scaling position may start afresh at a band edge.
    standin::StandInSetDecompressionBandRows(0);
    Bytes expected = Must(DrawFrame(Image(kArgb64), frame, drawing));
    for (int i = 0; i < width * height; ++i) {
      // The shift binds tighter than the AND, and the leftmost pixel is the highest bit: x = 10
      // tests 0x20 in byte 1. Pixels whose bit is clear must keep the fill value in all four
      // bytes.
      if (!(bits[i / width * 12 + i % width / 8] & 0x80 >> i % width % 8))
        std::fill_n(&expected[4 * i], 4, kUntouchedByte);
    }
    standin::StandInSetDecompressionBandRows(2);
    const BitMapRecord mask{bits.data(), 12, Rect::OfSize(96, 20)};
    drawing.mask = &mask;
    EXPECT_EQ(Must(DrawFrame(Image(kArgb64), frame, drawing)), expected);
  }
}

TEST_F(DeepPixels, ComponentVideoFollowsItsFormulas) {
  const Bytes r408{9, 0, 128, 128, 9, 219, 128, 128, 9, 220, 128, 128, 9, 100, 90, 200};
  // Alpha passes through and results are cut off, not rounded. Luma 100 with chroma 90 and 200
  // gives a red of about 1.164 * 100 + 1.596 * 72 = 231.3, stored as 231, and a blue of about
  // 39.7, stored as 39.
  EXPECT_EQ(Must(DrawFrame(Image(kR408, 2, 2), r408, {})),
            (Bytes{9, 0, 0, 0, 9, 254, 254, 254, 9, 255, 255, 255, 9, 231, 72, 39}));
  // Rows padded by four bytes.
  const Bytes v408{128, 16, 128, 235, 1, 1, 1, 1, 7, 240, 8, 20, 1, 1, 1, 1};
  // Luma loses its offset of 16, so 240 becomes 224, and chroma is copied. Alpha is stretched from
  // 16..235 to 0..255 and rounded: 20 gives 4 * 255 / 219 = 4.66, stored as 5.
  EXPECT_EQ(Must(DrawFrame(Image(kV408, 1, 2), v408, {.format = kR408})),
            (Bytes{255, 0, 128, 128, 5, 224, 7, 8}));
}

TEST_F(DeepPixels, ShortRowsAndRefusalsAreReportedAndNoRowsDrawNothing) {
  // Only the 16-bit decompressor reads through a loader; the others keep to the bytes at the data pointer.
  const auto accept = [](const uint8_t**, int32_t, RefCon) -> ShortStatus { return Status::Ok; };
  for (const FourCC type : {kAlphaGray32, kR408, kV408}) {
    // A single byte, and a frame that lacks only its very last byte.
    for (const size_t size : {1, 4 * kWidth * kHeight - 1}) {
      EXPECT_EQ(DrawFrame(Image(type), Bytes(size), {}).status(), Status::BadCodecData);
      if (type != kAlphaGray32) {
        EXPECT_EQ(DrawFrame(Image(type), Bytes(size), {.loader = {{accept}}}).status(), Status::BadCodecData);
      }
    }

    const OwnedComponent codec = Must(OpenDefault(kImageDecompressorType, type));
    // The height is left at zero, so drawing must succeed without touching the destination, which
    // has no base address.
    const OwnedHandle description =
        Must(NewImageDescription({.codecType = type, .width = 4, .dataSize = 64}));
    DecompressBandParams params{.description = description,
                                .stopLine = 1,
                                .conditionFlags = kFirstBand,
                                .destination = {.pixelSize = 32}};
    uint64_t state[32] = {};
    FrameDecodeRecord frame{.frameState = state};
    EXPECT_OK(ImageDecompressorBeginBand(codec, params, frame, 0));
    EXPECT_OK(ImageDecompressorDrawBand(codec, frame));

    ImageDescriptionOf(description).height = 3;
    // These values are there to be overwritten: a new image buffer must come back with them
    // cleared.
    params.destination.packSize = 7;
    params.destination.horizontalResolution = params.destination.verticalResolution = 72 << 16;
    ASSERT_OK(ImageDecompressorNewImageBuffer(codec, params, 0));
    EXPECT_EQ(HostGetPixelMapRowBytes(params.destination), 16);
    EXPECT_EQ(params.destination.packSize, 0u);
    EXPECT_EQ(params.destination.horizontalResolution, 0);
    EXPECT_EQ(params.destination.verticalResolution, 0);
    // Three rows of 16 bytes are written, so the buffer has to be large enough for the whole
    // picture.
    std::fill_n(params.destination.baseAddress, 48, 1);
    EXPECT_OK(ImageDecompressorDisposeImageBuffer(codec, params.destination.baseAddress));
  }
  // A data size that gives less than a byte a row stands for rows without padding; 'r408' cannot take it.
  const Bytes packed = Random().bytes(4 * kWidth * kHeight);
  ImageFormatDescription small = Image(kAlphaGray32);
  // Eight bytes for nine rows divide to zero bytes a row.
  small.dataSize = kHeight - 1;
  EXPECT_EQ(Must(DrawFrame(small, packed, {.loader = {{accept}}})),
            Must(DrawFrame(Image(kAlphaGray32), packed, {})));
  small.codecType = kR408;
  EXPECT_EQ(DrawFrame(small, packed, {.loader = {{accept}}}).status(), Status::BadCodecData);

  const auto refuse = [](const uint8_t**, int32_t, RefCon) -> ShortStatus { return Status::IoError; };
  // A refusal comes back as the loader gave it, here after the first row.
  EXPECT_EQ(DrawFrame(Image(kAlphaGray32), Bytes(4 * kWidth), {.loader = {{refuse}}}).status(),
            Status::IoError);
  // The first piece must hold what is read before the loader is asked: one row, or two when scaling.
  EXPECT_EQ(DrawFrame(Image(kAlphaGray32), Bytes(4 * kWidth - 1), {.loader = {{accept}}}).status(),
            Status::BadCodecData);
  // The data ends after one row, so scaling fails although the loader would have agreed to
  // continue.
  EXPECT_EQ(DrawFrame(Image(kAlphaGray32), Bytes(4 * kWidth),
                      {.width = 2 * kWidth, .height = 2 * kHeight, .loader = {{accept}}})
                .status(),
            Status::BadCodecData);
}

TEST_F(DeepPixels, OpeningAsksTheSubtypeBeforeMakingTheRecord) {
  for (const FourCC type : {kGray16, kR408}) {
    SCOPED_TRACE(FourCCText(type));
    HostCallLog log;
    const OwnedComponent codec = Must(OpenDefault(kImageDecompressorType, type));
    // The log is closed before anything else runs, so it holds only the calls made while opening.
    log.stop();
    // The subtype, then the record, the base decompressor and the formats.
    const size_t subtype = log.find(HostGetComponentInfo);
    const size_t record = log.find(HostSetComponentInstanceStorage);
    // The search begins at the record's position, so finding the call proves that it came after
    // the record was stored.
    const size_t base = log.find(HostOpenDefaultComponentWithError, record);
    EXPECT_LT(subtype, record);
    ASSERT_NE(base, HostCallLog::npos);
    // Equal positions mean that no format was registered before the base decompressor was opened.
    // The count below rules out that both searches simply found nothing.
    EXPECT_EQ(log.find(HostRegisterPixelFormat), log.find(HostRegisterPixelFormat, base));
    EXPECT_EQ(log.of(HostRegisterPixelFormat).size(), type == kGray16 ? 4u : 2u);
  }
}

TEST_F(DeepPixels, V408OffersR408AndLeavesThePixelSize) {
  const OwnedComponent codec = Must(OpenDefault(kImageDecompressorType, kV408));
  const OwnedHandle description = Must(NewImageDescription(Image(kV408, 4, 2)));
  // The 24 is a marker that preflight must leave alone, although the destination has 32 bits.
  CodecCapabilityRecord capabilities{.wantedPixelSize = 24};
  DecompressBandParams params{
      .description = description, .capabilities = &capabilities, .destination = {.pixelSize = 32}};
  ASSERT_OK(ImageDecompressorPreflight(codec, params));
  EXPECT_EQ(capabilities.wantedPixelSize, 24);
  EXPECT_EQ(capabilities.bandMinimum, 2);
  const ByteSpan list = BytesOf(params.wantedFormats);
  // Both entries read below need four bytes each, so a shorter list has to end the test here.
  ASSERT_GE(list.size(), 8u);
  EXPECT_EQ(LoadLittle<uint32_t>(list.data()), kR408);
  // A zero entry ends the list, so 'r408' is the only format offered.
  EXPECT_EQ(LoadLittle<uint32_t>(list.data() + 4), 0u);
}

}  // namespace
}  // namespace kv::test
