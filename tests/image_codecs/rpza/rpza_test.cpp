/*
 * Drives the 'rpza' image codec through the host's drawing, measuring and compressing calls, and
 * checks pixels, byte counts, statuses and the order of host calls. Pictures are coded in blocks
 * of 4 by 4 pixels that take at most 32 bytes, and several sizes below follow from that.
 * HandBuiltFrame gives the decoding, truncation and loader tests one known frame of 54 bytes, of
 * which the header and the first row of blocks fill 45. Other tests let the compressor make the
 * frame and compare its bytes, its size or the picture it decodes to.
 */
#include "standin/image_compression/codecs.h"
#include "support/guarded_drawing.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using namespace pixel_format;
using Bytes = std::vector<uint8_t>;
using Rpza = HostTest;

constexpr FourCC kRpza = "rpza"_4cc;

ImageFormatDescription Image(int16_t width, int16_t height) {
  return {.codecType = kRpza, .width = width, .height = height, .depth = 16};
}

// Two rows of three blocks: every kind of code, with a skip that is too long for the end of the first row.
Bytes HandBuiltFrame() {
  // A marker byte, then three bytes for the length, which stay 0 here. A frame from the compressor
  // has its size there, such as 0x14A for 330 bytes.
  Bytes frame{0xE1, 0, 0, 0};
  // A first word with its high bit clear and a second with it set make a four-colour block. Each
  // pixel takes two bits, 3 for the first colour and 0 for the second, so 0xE4 (3, 2, 1, 0) runs
  // from red to blue and 0x1B runs back.
  frame.insert(frame.end(), {0x7C, 0x00, 0x80, 0x1F, 0xE4, 0xE4, 0xE4, 0x1B});  // red and blue
  // The second word has its high bit clear too, which makes these 32 bytes one colour for each
  // pixel.
  for (uint8_t i = 0; i < 16; ++i) frame.insert(frame.end(), {0, i});           // sixteen blues
  // By the pixels expected below, this byte leaves three blocks alone: the last of the first row
  // and the first two of the second.
  frame.insert(frame.end(), {0x81});
  // This lands on the last block of the second row. A row byte of 0xFF is all green, and one of
  // 0x00 all black.
  frame.insert(frame.end(), {0xC0, 0x03, 0xE0, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00});  // green and black
  return frame;
}

TEST_F(Rpza, AHandBuiltFrameDecodesExactly) {
  const Bytes pixels = Must(DrawFrame(Image(12, 8), HandBuiltFrame(), {}));
  const auto at = [&](int x, int y) { return LoadBig<uint32_t>(&pixels[4 * (12 * y + x)]); };
  // The mixed colours are worked out in eight bits: full red is 31 * 8 = 248, three quarters of it
  // 186 (0xBA) and one quarter 62 (0x3E).
  EXPECT_THAT((std::array{at(0, 0), at(1, 0), at(2, 0), at(3, 0), at(0, 3)}),
              ::testing::ElementsAre(0xFFF80000, 0xFFBA003E, 0xFF3E00BA, 0xFF0000F8, 0xFF0000F8));
  // Pixel 2 in row 1 of the second block is its colour number 4 * 1 + 2 = 6, and blue 6 * 8 is
  // 0x30.
  EXPECT_EQ(at(6, 1), 0xFF000030);
  // A skip writes nothing, so these pixels keep the 0x5A bytes that were there before the frame
  // was drawn.
  for (const auto& [x, y] : {std::pair{8, 0}, {0, 4}, {7, 7}}) EXPECT_EQ(at(x, y), 0x5A5A5A5Au);
  EXPECT_EQ(at(8, 4), 0xFF00F800);
  EXPECT_EQ(at(11, 5), 0xFF000000);

  // The second pixel, three quarters red, in the other formats.
  const std::pair<PixelFormat, Bytes> kSecond[] = {
      {kBgra, {0x3E, 0, 0xBA, 0xFF}}, {kAbgr, {0xFF, 0x3E, 0, 0xBA}}, {kRgba, {0xBA, 0, 0x3E, 0xFF}},
      {kRgb555, {0x5C, 0x07}},        {kRgb555Little, {0x07, 0x5C}},  {kRgb565Little, {0x07, 0xB8}}};
  // The 16-bit formats keep the top five bits: 186 >> 3 = 23 and 62 >> 3 = 7, and 23 << 10 | 7 is
  // 0x5C07.
  for (const auto& [format, expected] : kSecond) {
    const Bytes row = Must(DrawFrame(Image(12, 8), HandBuiltFrame(), {.format = format}));
    EXPECT_EQ(Bytes(&row[expected.size()], &row[2 * expected.size()]), expected) << FourCCText(format);
  }
}

TEST_F(Rpza, DoublesInBandsAndThroughALoader) {
  const Bytes frame =
      CompressVideo({.codecType = kRpza, .spatialQuality = 1024}, Clip{.width = 24, .height = 20}.frames(1))
          .frames[0]
          .bytes;
  const Bytes plain = Must(DrawFrame(Image(24, 20), frame, {.format = kRgb555}));
  // Set after the plain drawing, so the reference is made before the bands change.
  standin::StandInSetDecompressionBandRows(8);
  const Bytes doubled = Must(DrawFrame(Image(24, 20), frame, {.format = kRgb555, .width = 48, .height = 40}));
  // A source row of 48 bytes becomes two rows of 96, and a pixel of 2 bytes becomes 4. Byte 295 is
  // in row 3 at offset 7, so it must equal plain byte 1 * 48 + 1 * 2 + 1 = 51.
  for (size_t i = 0; i < doubled.size(); ++i)
    ASSERT_EQ(doubled[i], plain[i / 192 * 48 + i % 96 / 4 * 2 + i % 2]);

  // The loader moves the data into a window of its own.
  Bytes window = frame;
  // A row has 24 / 4 = 6 blocks, so a request for a whole row at 32 bytes a block still ends
  // inside the window when little data is left.
  window.resize(frame.size() + 6 * 32);
  const auto load = [](const uint8_t** data, int32_t count, RefCon bytes) -> ShortStatus {
    // The request for 4 bytes is the one for the header. Later requests leave the pointer alone,
    // so reading goes on through the window.
    if (count == 4) *data = static_cast<Bytes*>(bytes)->data();
    return Status::Ok;
  };
  // The frame passed in is a single byte, so the right pixels can come from the loader's window
  // alone.
  EXPECT_EQ(Must(DrawFrame(Image(24, 20), Bytes(1), {.format = kRgb555, .loader = {{load, &window}}})),
            plain);
  const auto refuse = [](const uint8_t**, int32_t, RefCon) -> ShortStatus { return Status::IoError; };
  EXPECT_EQ(DrawFrame(Image(24, 20), frame, {.loader = {{refuse}}}).status(), Status::CodecSpoolError);
}

TEST_F(Rpza, IndexedPixelsDitherToTheColourOrAreLeftToTheHost) {
  // One colour for two blocks (0xA1), with red 9, green 22 and blue 14 out of 31. Green 22 / 31 *
  // 255 is the 181 expected below.
  const Bytes frame{0xE1, 0, 0, 7, 0xA1, 9 << 2 | 22 >> 3, (22 & 7) << 5 | 14};
  const OwnedColorTable palette(HostGetStandardColorTable(8));
  for (const int scale : {1, 2}) {
    int green = 0;
    const Bytes indices =
        Must(DrawFrame(Image(8, 4), frame, {.format = kIndexed8, .width = 8 * scale, .height = 4 * scale}));
    // The palette need not hold the colour itself, so the average over the whole area is what has
    // to match.
    for (const uint8_t index : indices) green += ColorsOf(palette)[index].rgb.green >> 8;
    EXPECT_NEAR(green / std::ssize(indices), 181, 7);
  }
  const Bytes plain = Must(DrawFrame(Image(8, 4), frame, {.format = kIndexed8, .transferMode = kDitherMode}));
  // With the dither mode requested, a flat colour must come out as one index throughout, without a
  // pattern.
  EXPECT_THAT(plain, ::testing::Each(plain[0]));
  // A failed allocation may be worked around or reported, but no other status is accepted.
  FailEachInTurn(
      standin::Fallible::Allocation,
      [&] { return DrawFrame(Image(8, 4), frame, {.format = kIndexed8}).status(); },
      [](Status status) { EXPECT_THAT(status, ::testing::AnyOf(Status::Ok, Status::OutOfMemory)); });
}

TEST_F(Rpza, ShortAndDamagedFramesStayInBounds) {
  const Bytes whole = HandBuiltFrame();
  const OwnedComponent codec = Must(OpenDefault(kImageDecompressorType, kRpza));
  const OwnedHandle description = Must(NewImageDescription(Image(12, 4)));
  // A frame of two rows of three blocks takes a byte a row at least, a skip, after its header of 4: one
  // shorter is too short to be drawn at all.
  constexpr size_t kLeast = 6;
  for (size_t size = 1; size <= whole.size(); ++size) {
    // A copy, so that the bytes cut off do not lie right behind the data.
    const Bytes frame(whole.begin(), whole.begin() + size);
    EXPECT_EQ(DrawFrame(Image(12, 8), frame, {}).status(),
              size < kLeast ? Status::PictureTooLarge : Status::Ok);
    uint32_t measured = 0;
    // The description is one row of blocks high, so measuring stops after 4 + 8 + 32 + 1 = 45
    // bytes although the frame goes on.
    EXPECT_EQ(ImageDecompressorGetCompressedSize(codec, description, frame.data(), size, nullptr, &measured),
              size < 45 ? Status::CodecError : Status::Ok);
    EXPECT_EQ(measured, size < 45 ? 0u : 45u);
  }
  Random random;
  // A width of 10 cuts through the last block of each row, so random codes also meet the picture's
  // edge.
  for (int i = 0; i < 200; ++i)
    EXPECT_OK(DrawFrame(Image(i % 2 ? 12 : 10, 8), random.bytes(random.between(kLeast, 200)), {}).status());
}

TEST_F(Rpza, AWalkOverTheBlocksAsksTheLoaderForRowsOnlyAndFailsAsDamagedData) {
  struct Asked {
    std::vector<int32_t> counts;
    bool refusesRows = false;
  };
  const auto load = [](const uint8_t**, int32_t count, RefCon refCon) -> ShortStatus {
    auto& asked = *static_cast<Asked*>(refCon);
    // Recorded before the refusal, so the same requests are expected whether or not the loader
    // refuses.
    asked.counts.push_back(count);
    return asked.refusesRows && count != 4 ? Status::IoError : Status::Ok;
  };
  // With no length in its header, and room for all that the loader is asked for.
  Bytes frame = HandBuiltFrame();
  frame.resize(4 + 3 * 32);
  const OwnedComponent codec = Must(OpenDefault(kImageDecompressorType, kRpza));
  const OwnedHandle oneRow = Must(NewImageDescription(Image(12, 4)));
  const OwnedHandle twoRows = Must(NewImageDescription(Image(12, 8)));
  for (const bool refuses : {false, true}) {
    SCOPED_TRACE(refuses);
    // Measuring reads the header where it stands, and then asks for the row of three blocks.
    Asked asked{.refusesRows = refuses};
    const DataLoader loader{{load, &asked}};
    uint32_t size = 0;
    // The loader's own error does not come through: a refused row is reported as damaged data.
    EXPECT_EQ(ImageDecompressorGetCompressedSize(codec, oneRow, frame.data(), 0, &loader, &size),
              refuses ? Status::CodecError : Status::Ok);
    EXPECT_EQ(size, refuses ? 0u : 45u);
    EXPECT_EQ(asked.counts, std::vector{96});

    // A first band below the top asks for the header, then walks over the rows above it.
    asked.counts.clear();
    CodecCapabilityRecord capabilities{};
    DecompressBandParams params{.description = twoRows,
                                .startLine = 4,
                                .stopLine = 8,
                                .conditionFlags = kFirstBand,
                                .capabilities = &capabilities,
                                .destination = {.pixelSize = 32, .pixelFormat = kArgb}};
    uint64_t state[8] = {};
    FrameDecodeRecord band{.data = frame.data(), .loader = loader, .frameState = state};
    EXPECT_EQ(ImageDecompressorBeginBand(codec, params, band, 0), refuses ? Status::CodecError : Status::Ok);
    EXPECT_EQ(asked.counts, (std::vector{4, 96}));
  }
}

TEST_F(Rpza, ADecompressorLearnsItsKindAfterOpeningTheBase) {
  HostCallLog log;
  const OwnedComponent codec = Must(OpenDefault(kImageDecompressorType, kRpza));
  log.stop();
  // The record, then the base decompressor, and then the component's own description.
  const size_t record = log.find(HostSetComponentInstanceStorage);
  const size_t base = log.find(HostOpenDefaultComponentWithError, record);
  ASSERT_NE(base, HostCallLog::npos);
  // Equal positions mean that no description was asked for between the record and the base. The
  // next check rules out that both searches found nothing.
  EXPECT_EQ(log.find(HostGetComponentInfo, record), log.find(HostGetComponentInfo, base));
  EXPECT_NE(log.find(HostGetComponentInfo, base), HostCallLog::npos);
}

TEST_F(Rpza, FlatAndTwoColourBlocksComeBackExactly) {
  Picture picture = FlatPicture(160, 8, 0x48, 0x90, 0xF8);
  Random random;
  // One dark pixel in each column of the lower four lines gives every block there exactly two
  // colours.
  for (int x = 0; x < 160; ++x) std::fill_n(picture.pixel(x, random.between(4, 7)) + 1, 3, 0x10);
  for (const PixelFormat source : {kArgb, kRgb555}) {
    const CodedVideo video =
        CompressVideo({.codecType = kRpza, .sourceFormat = source}, std::vector{picture});
    const Bytes& bytes = video.frames[0].bytes;
    // The length 0x14A is 330: the header's 4, two runs of 3 bytes for the upper row (0xBF for 32
    // blocks, 0xA7 for 8) and 40 two-colour blocks of 8.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              (Bytes{0xE1, 0, 1, 0x4A, 0xBF, 0x26, 0x5F, 0xA7, 0x26, 0x5F}));
    EXPECT_TRUE(DecompressVideo(video)[0] == picture);
  }
}

TEST_F(Rpza, NoiseKeepsSixteenColoursOnlyAtHighQuality) {
  const std::vector noise{NoisePicture(30, 32)};
  // 8 by 8 blocks in four colours: 4 + 64 * 8 = 516.
  EXPECT_EQ(CompressVideo({.codecType = kRpza}, noise).totalBytes(), 516u);
  const CodedVideo best = CompressVideo({.codecType = kRpza, .spatialQuality = 1024}, noise);
  // With sixteen colours everywhere it would be 4 + 64 * 32 = 2052.
  EXPECT_GT(best.totalBytes(), 1900u);
  EXPECT_GT(Psnr(DecompressVideo(best)[0], noise[0]), 25);
}

TEST_F(Rpza, SkippingDoesNotDrift) {
  const std::vector<Picture> pictures =
      Clip{.width = 64, .height = 50, .panX = 2, .panY = 1, .disc = false}.frames(40);
  const CodedVideo video =
      CompressVideo({.codecType = kRpza, .spatialQuality = 768, .temporalQuality = 768}, pictures);
  const std::vector<Picture> shown = DecompressVideo(video);
  EXPECT_GT(Psnr(shown[0], pictures[0]), 31);
  // Blocks skipped for being nearly right must not let their errors add up over 39 frames.
  EXPECT_GT(Psnr(shown[39], pictures[39]), Psnr(shown[0], pictures[0]) - 1.5);
  // Shows that blocks really were skipped; otherwise the check above would prove nothing.
  EXPECT_LT(video.frames[39].bytes.size(), video.frames[0].bytes.size() * 9 / 10);
}

TEST_F(Rpza, AFrameThatSkipsOnlyAtTheTopIsNoKeyFrame) {
  std::vector pictures(3, FlatPicture(8, 64, 0, 0, 0));
  std::fill(pictures[2].pixel(0, 4), pictures[2].pixel(7, 63), 0xFF);
  const CodedVideo video = CompressVideo({.codecType = kRpza}, pictures);
  EXPECT_EQ(video.frames[1].similarity, kUnchangedFrameSimilarity);
  EXPECT_EQ(video.frames[2].similarity, 1);
}

TEST_F(Rpza, FlushedPiecesMakeTheSameFrameAndNoBufferIsOverrun) {
  struct File {
    Bytes bytes;
    size_t place = 0;
  } file;
  const auto write = [](const uint8_t* data, int32_t count, RefCon to) -> ShortStatus {
    auto& [bytes, place] = *static_cast<File*>(to);
    // Null data is a seek to the absolute place `count`. After 100 bytes, a seek to 0 and a write
    // of 4 replace the first four and leave the size at 100, so a header can be filled in last.
    place = data ? place + count : count;
    bytes.resize(std::max(bytes.size(), place));
    if (data) std::copy_n(data, count, bytes.data() + place - count);
    return Status::Ok;
  };
  const std::vector noise{NoisePicture(16, 12)};
  const OwnedWorld source = WorldWith(noise[0]);
  const OwnedHandle description = Must(NewHandle());
  const auto compress = [&](int32_t bufferSize, CodecFlush flush) {
    Bytes buffer(bufferSize);
    return HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 16, 1024, kRpza, {}, nullptr, 0,
                             bufferSize, &flush, nullptr, description, buffer.data());
  };
  // 128 bytes are one row of four blocks at 32 bytes each. The 70 below are too few even with
  // flushing, and 200 cannot hold the whole frame without it.
  EXPECT_OK(compress(128, {{write, &file}}));
  EXPECT_EQ(file.bytes, CompressVideo({.codecType = kRpza, .spatialQuality = 1024}, noise).frames[0].bytes);
  EXPECT_EQ(compress(70, {{write, &file}}), Status::CodecSpoolError);
  EXPECT_EQ(compress(200, {}), Status::CodecSpoolError);
}

}  // namespace
}  // namespace kv::test
