/*
 * Puts known and random pictures into worlds of many pixel formats, then checks the bytes stored,
 * the picture read back, and how worlds are scaled, indexed and dithered. The fixture's tests go
 * through the host's calls: WorldWith writes a picture and PictureIn reads it back, so comparing
 * the two shows what both conversions cost together. The plain tests call the kernels directly and
 * ask for exactly the results of a simpler form fed the same random input. Their generators start
 * from constants.
 */
#include "standin/graphics/pixels.h"
#include "standin/graphics/row_formats.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/random.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using namespace pixel_format;
using Pixels = HostTest;

TEST_F(Pixels, EachFormatHasItsLayout) {
  const std::pair<PixelFormat, std::vector<uint8_t>> kOrange[] = {
      {kArgb, {255, 255, 132, 0}},
      {kBgra, {0, 132, 255, 255}},
      {kAbgr, {255, 0, 132, 255}},
      {kRgba, {255, 132, 0, 255}},
      {kRgb24, {255, 132, 0}},
      {kBgr24, {0, 132, 255}},
      {kRgb555, {0x7E, 0x00}},
      {kRgb555Little, {0x00, 0x7E}},
      {kRgb565Little, {0x20, 0xFC}},
      {k2vuy, {52, 148, 191, 148}},
      {kYuvs, {148, 52, 148, 191}},
      {kYuvu, {154, 169, 154, 72}},
      {kV408, {52, 148, 191, 235}},
      {kR408, {255, 132, 52, 191}},
      {kRgb48, {255, 255, 132, 132, 0, 0}},
      {kArgb64, {255, 255, 255, 255, 132, 132, 0, 0}}};
  const Picture orange = FlatPicture(6, 2, 255, 132, 0);
  for (const auto& [format, bytes] : kOrange) {
    SCOPED_TRACE(FourCCText(format));
    const OwnedWorld world = WorldWith(orange, format);
    // The second row is read, so a wrong distance between rows shows as well as a wrong order of
    // bytes.
    const uint8_t* row = PixelsOf(PixelMapOf(world)).row(1);
    EXPECT_EQ(std::vector(row, row + bytes.size()), bytes);
    // The allowance of 2 is for formats that keep fewer bits: in 565, green 132 is stored as 33 of
    // 63, which widens to about 134.
    EXPECT_LE(MaxDifference(PictureIn(world), orange), 2);
  }
  // Grey worlds count from white down to black, so orange, whose luma is 154, is stored as 101.
  EXPECT_EQ(*PixelMapOf(WorldWith(orange, kGray8).get()).baseAddress, 255 - 154);
}

TEST_F(Pixels, ColourConversionAgreesWithAnOutsideReader) {
  const Picture picture = Clip{.width = 66, .height = 20}.frame(0);
  const OwnedWorld world = WorldWith(picture, kV408);
  std::vector<uint8_t> planes;
  // A kV408 pixel holds Cb, Y, Cr and alpha in that order, while yuv444p wants the whole Y plane
  // first, then Cb, then Cr; hence offsets 1, 0, 2.
  for (const int offset : {1, 0, 2}) {
    for (int i = 0; i < 66 * 20; ++i)
      planes.push_back(PixelsOf(PixelMapOf(world)).row(i / 66)[i % 66 * 4 + offset]);
  }
  const ProgramRun run =
      RunFfmpeg("-f rawvideo -pix_fmt yuv444p -s 66x20 -i - -f rawvideo -pix_fmt rgb24 -", planes);
  // The first bound covers what rounding to 8-bit components loses; the tighter one after it
  // compares two readings of the same stored bytes.
  EXPECT_LE(MaxDifference(run.output, ToRgb(picture)), 2);
  EXPECT_LE(MaxDifference(run.output, ToRgb(PictureIn(world))), 1);
}

TEST_F(Pixels, IndexedWorldsKeepTheirOwnColoursAndTheirNeighbours) {
  for (const PixelFormat format : {1, 2, 4, 8, 34, 36}) {
    const OwnedWorld world = WorldWith(NoisePicture(21, 3), format);
    // What the world holds after its colours were reduced is the reference from here on. Drawing
    // it into a second world of the same format must change nothing.
    Picture expected = PictureIn(world);
    EXPECT_EQ(PictureIn(WorldWith(expected, format).get()), expected);

    const CurrentPort port(world);
    // Columns 3 to 17 of the middle row are erased. At 1 and 2 bits a pixel both ends fall inside
    // a byte, so the erase has to keep the bits of columns 2 and 18.
    HostEraseRect(Rect::At(3, 1, 15, 1));
    std::fill(expected.pixel(3, 1), expected.pixel(18, 1), 255);
    EXPECT_EQ(PictureIn(world), expected) << format;
  }
}

TEST_F(Pixels, ScalingKeepsThePictureAndAveragesWhatItDrops) {
  const auto scaled = [](const Picture& picture, int width, int height) {
    const OwnedWorld from = WorldWith(picture);
    const OwnedWorld to = Must(NewWorld(kArgb, Rect::OfSize(width, height)));
    Must(HostCopyPixels(PixelMapOf(from), PixelMapOf(to), PixelMapOf(from).bounds, PixelMapOf(to).bounds,
                        kCopyMode));
    return PictureIn(to);
  };
  const Picture picture = Clip{.width = 64, .height = 48}.frame(0);
  EXPECT_GT(Psnr(scaled(scaled(picture, 157, 101), 64, 48), picture), 36);
  // Each of the 15 results stands for about 2,700 noisy pixels, so a true average lies near 128,
  // whereas picking single pixels would leave the noise in place.
  EXPECT_LE(MaxDifference(scaled(NoisePicture(200, 200), 5, 3), FlatPicture(5, 3, 128, 128, 128)), 8);
  // Enlarging one pixel makes every output depend on the picture's edge; anything mixed in from
  // outside would change the colour.
  EXPECT_EQ(scaled(FlatPicture(1, 1, 9, 200, 255), 7, 7), FlatPicture(7, 7, 9, 200, 255));
}

TEST_F(Pixels, TheFourPhasesOfADitherEntryAverageToItsColour) {
  const OwnedColorTable palette(HostGetStandardColorTable(8));
  Owned<Handle, HostDisposeIndexedDitherTable> table;
  ASSERT_OK(HostMakeIndexedDitherTable(palette, table.out()));
  const int color = 9 << 10 | 22 << 5 | 14;  // 74, 181, 119
  std::array<int, 3> sum{};
  // An entry is four palette indices, one for each phase. Halving the 15-bit colour drops blue's
  // lowest bit, so 9934 becomes entry 4967 and blue 14 of 31 becomes 7 of 15, which is 119 in
  // eight bits.
  for (const uint8_t index : BytesOf(table).subspan(kDitherTableHeadSize + color / 2 * 4, 4)) {
    const RgbColor rgb = ColorsOf(palette)[index].rgb;
    sum = {sum[0] + rgb.red / 257, sum[1] + rgb.green / 257, sum[2] + rgb.blue / 257};
  }
  EXPECT_NEAR(sum[0] / 4, 74, 7);
  EXPECT_NEAR(sum[1] / 4, 181, 7);
  EXPECT_NEAR(sum[2] / 4, 119, 7);
}

// Every colour tried, the first of the closest kept.
uint8_t PlainNearest(std::span<const ColorSpec> colors, int red, int green, int blue) {
  int best = INT32_MAX;
  for (size_t i = 0; i < colors.size(); ++i) {
    const int r = (colors[i].rgb.red >> 8) - red;
    const int g = (colors[i].rgb.green >> 8) - green;
    const int b = (colors[i].rgb.blue >> 8) - blue;
    // The distance sits above the index, so the minimum goes by distance first and by lower index
    // on a tie. The index must fit in 8 bits, and the largest distance, 195075, still fits an int
    // after the shift.
    best = std::min(best, (r * r + g * g + b * b) << 8 | static_cast<int>(i));
  }
  // The cast keeps the low byte, which is the index.
  return static_cast<uint8_t>(best);
}

TEST(NearestColours, AgreeWithTryingEveryColourTiesIncluded) {
  Random random(7);
  // A few levels make many colours tie, and repeat.
  const std::pair<int, std::vector<int>> kPalettes[] = {
      {1, {}},  {2, {}}, {16, {0, 255}}, {40, {0, 31, 32, 96, 255}}, {256, {}}, {256, {0, 85, 170, 255}},
      {300, {}}};
  for (const auto& [count, levels] : kPalettes) {
    SCOPED_TRACE(count);
    std::vector<ColorSpec> colors(count);
    const auto level = [&] {
      const int value = levels.empty() ? random.between(0, 255) : levels[random.next() % levels.size()];
      return static_cast<uint16_t>(value * 257 + random.between(0, 255));
    };
    for (ColorSpec& color : colors) color.rgb = {level(), level(), level()};
    // The reference sees at most 256 colours while the lookup is given all of them, so with 300
    // the last 44 must never be chosen.
    const std::span<const ColorSpec> counted = std::span(colors).first(std::min(count, 256));

    standin::NearestColors nearest(colors);
    for (int i = 0; i < 20000; ++i) {
      // Every other colour on or beside the edge of a cell.
      const auto channel = [&] {
        // Even rounds give a multiple of 32 or the value just below it, such as 96 or 95; the
        // clamp turns -1 into 0.
        return i % 2 ? random.between(0, 255)
                     : std::clamp(random.between(0, 7) * 32 + random.between(-1, 0), 0, 255);
      };
      const int red = channel(), green = channel(), blue = channel();
      ASSERT_EQ(nearest(red, green, blue), PlainNearest(counted, red, green, blue))
          << red << " " << green << " " << blue;
    }
  }
}

TEST(RowKernels, LanesGive2vuyAsRgbAsTheStepsDo) {
  Random random(26);
  // Extremes of each component as well as any byte, at every start within a register.
  const uint8_t kEdges[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};
  for (int round = 0; round < 60; ++round) {
    // Two pixels share four bytes, so the count is always even. Short rows, including empty ones,
    // come first because they exercise the leftovers after whole registers.
    const int count = 2 * random.between(0, round < 30 ? 12 : 400);
    const int offset = random.between(0, 15);
    std::vector<uint8_t> row = random.bytes(offset + 2 * count);
    if (round % 2) {
      for (uint8_t& byte : row) byte = kEdges[random.next() % std::size(kEdges)];
    }
    SCOPED_TRACE(std::to_string(count) + " pixels from byte " + std::to_string(offset));
    std::vector<standin::PlainPixel> lanes(count), steps(count);
    standin::Unpack2vuyAsRgb(row.data() + offset, count, lanes.data());
    standin::Unpack2vuyAsRgbInSteps(row.data() + offset, count, steps.data());
    EXPECT_EQ(lanes, steps);
  }
}

TEST(RowKernels, LanesPack24BitRowsAsThePortableFormDoes) {
  Random random(24);
  for (int round = 0; round < 40; ++round) {
    const int count = random.between(0, round < 20 ? 13 : 800);
    std::vector<standin::PlainPixel> pixels(count);
    for (standin::PlainPixel& pixel : pixels) pixel = random.next();
    SCOPED_TRACE(count);
    // The bytes beyond the row stay as they were.
    std::vector<uint8_t> lanes(3 * count + 4, 0xA5), portable(3 * count + 4, 0xA5);
    standin::PackRgb24(pixels.data(), count, lanes.data());
    standin::PackRgb24Portable(pixels.data(), count, portable.data());
    EXPECT_EQ(lanes, portable);
  }
}

TEST_F(Pixels, EachColourTableKeepsItsOwnDitherTable) {
  const OwnedColorTable standard(HostGetStandardColorTable(8));
  OwnedColorTable changed = Must(NewColorTable(std::vector<RgbColor>(256, RgbColor{0x8000, 0x4000, 0xC000})));
  const auto dithered = [](Handle palette) {
    Owned<Handle, HostDisposeIndexedDitherTable> table;
    EXPECT_OK(HostMakeIndexedDitherTable(palette, table.out()));
    const MutableByteSpan bytes = BytesOf(table);
    // The bytes are copied out because the table is disposed of when the lambda returns.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  const std::vector<uint8_t> first = dithered(standard);
  // With 256 equal colours every entry ties and index 0 wins. A table left over from the standard
  // palette would not be all zeros, which the last check confirms.
  EXPECT_EQ(std::ranges::count(dithered(changed), 0), dithered(changed).size());
  EXPECT_EQ(dithered(standard), first);
  EXPECT_NE(std::ranges::count(first, 0), first.size());
}

}  // namespace
}  // namespace kv::test
