/*
 * Checks the DV decompressors at the level of single component calls. A test gives the fixture a
 * variant and a frame through use and then draws as often as it needs; the request is kept between
 * draws, so the flags and accuracy set for one hold for the next until use starts afresh. Pictures
 * are judged against the full-size drawing, against known values or, for a frame whose codes are
 * written bit by bit, against samples that by_hand works out from the same coefficients.
 */
#include <algorithm>
#include <array>

#include "base/bit_writer.h"
#include "dv/dv_fixture.h"
#include "support/host_calls.h"
#include "support/random.h"

namespace kv::dv {
namespace {

using namespace pixel_format;
using testing::ElementsAre;

// Makes the host's requests itself, for destinations that the host would not choose.
class DvDecompressor : public test::HostTest {
 protected:
  // Starts over with a new decompressor and a new request at full accuracy, so whatever a test
  // sets in params has to come after this call. The request points to the description, the
  // capabilities and, from draw on, the frame, which are members so that they last between draws.
  void use(const DvVariant& variant, Bytes data) {
    codec = Must(OpenDefault(kImageDecompressorType, variant.codecType));
    description = Must(NewImageDescription(DescriptionOf(variant)));
    frame = std::move(data);
    params = {.description = description, .capabilities = &capabilities, .accuracy = 1023};
  }

  // news adds condition flags for what has changed since the last draw, such as a new destination.
  // The preflight comes first and writes its answers, such as the output size, into the same
  // params that the band call then gets. A refusal by either is returned as the status.
  Result<Bytes> draw(PixelFormat format, int width, int height, uint32_t news = 0) {
    Bytes pixels(static_cast<size_t>(width) * height * (format == k2vuy || format == kYuvs ? 2 : 4));
    const OwnedWorld world = WorldOn(pixels, format, width, height);
    params.destination = PixelMapOf(world);
    params.destinationRect = params.destination.bounds;
    params.data = frame.data();
    params.bufferSize = static_cast<int32_t>(frame.size());
    params.conditionFlags = kFirstBand | kLastBand | news;
    KV_TRY(ImageDecompressorPreDecompress(codec, params));
    KV_TRY(ImageDecompressorBandDecompress(codec, params));
    return pixels;
  }

  OwnedComponent codec;
  OwnedHandle description;
  Bytes frame;
  CodecCapabilityRecord capabilities{};
  DecompressBandParams params{};
};

TEST_F(DvDecompressor, EverySizeAndFormatAgreesWithTheFullPicture) {
  for (const DvVariant& variant : {kDv525, kDv625}) {
    use(variant, Encode(variant, InterlacedMotion(variant)));
    const int height = variant.height();
    const Bytes full = Must(draw(k2vuy, 720, height));
    // Y, Cb and Cr of each pixel, from the given bytes of each four.
    const auto samples = [](const Bytes& pixels, std::initializer_list<int> order) {
      Bytes result;
      for (size_t i = 0; i < pixels.size(); i += 4) {
        for (const int k : order) result.push_back(pixels[i + k]);
      }
      return result;
    };
    // The four bytes of 2vuy are Cb, Y, Cr, Y, so these six picks give two pixels that share one
    // Cb and Cr.
    const Bytes whole = samples(full, {1, 0, 2, 3, 0, 2});
    Bytes field, half;
    // A line is 720 x 3 = 2160 bytes here. The even lines are the first field, and the motion
    // between the fields makes a mix-up show.
    for (int y = 0; y < height; y += 2) field.insert(field.end(), &whole[y * 2160], &whole[y * 2160] + 2160);
    for (size_t i = 0; i < field.size(); i += 6)
      half.insert(half.end(),
                  {static_cast<uint8_t>((field[i] + field[i + 3] + 1) / 2), field[i + 1], field[i + 2]});

    // 768 is the lowest accuracy that gives the full width; 767 already gives half. Full-width
    // results must match exactly, while a half-size picture is decoded from fewer coefficients and
    // is only asked for 32 dB.
    for (const auto& [accuracy, singleField, expected] :
         {std::tuple{768, false, whole}, {768, true, field}, {767, true, half}}) {
      params.accuracy = accuracy;
      params.wantsSingleField = singleField;
      const int w = accuracy < 768 ? 360 : 720, h = singleField ? height / 2 : height;
      const Bytes v408 = Must(draw(kV408, w, h)), r408 = Must(draw(kR408, w, h));
      EXPECT_EQ(Rect::OfSize(params.outputWidth, params.outputHeight), Rect::OfSize(w, h));
      EXPECT_EQ(v408[3], 235);
      EXPECT_EQ(r408[0], 255);
      Bytes raised = samples(r408, {1, 2, 3});
      for (size_t i = 0; i < raised.size(); i += 3) raised[i] += 16;
      for (const Bytes& got :
           {samples(v408, {1, 0, 2}), raised, samples(Must(draw(k2vuy, w, h)), {1, 0, 2, 3, 0, 2}),
            samples(Must(draw(kYuvs, w, h)), {0, 1, 3, 2, 1, 3})})
        EXPECT_GE(test::Psnr(got, expected), accuracy < 768 ? 32 : test::kPsnrOfEqual);
    }
  }
}

TEST_F(DvDecompressor, DrawsTheOverlapWithADestinationOfAnotherSize) {
  use(kDv525, Encode(kDv525, As2vuy(Landscape(kDv525))));
  const Bytes full = Must(draw(k2vuy, 720, 480));
  for (const auto& [width, height] : {std::pair{100, 50}, {99, 50}, {800, 500}, {700, 500}}) {
    // What lies outside the overlap must stay zero, as draw made it. With a width of 99 the last
    // pixel of a line has only the first half of its group of four.
    Bytes expected(size_t{2} * width * height);
    for (int y = 0; y < std::min(height, 480); ++y)
      std::copy_n(&full[1440 * y], 2 * std::min(width, 720), &expected[2 * width * y]);
    EXPECT_TRUE(Must(draw(k2vuy, width, height)) == expected) << width;
  }
  // The host scales the half-size picture.
  const Bytes scaled =
      Must(test::DrawFrame(DescriptionOf(kDv525), frame, {.format = k2vuy, .accuracy = 600}));
  EXPECT_GT(test::Psnr(scaled, full), 25);
}

TEST_F(DvDecompressor, SmoothsAndCorrectsGammaOnRequest) {
  Bytes stripes(720 * 480 * 2, 128);
  for (size_t i = 1; i < stripes.size(); i += 2) stripes[i] = i / 1440 % 2 ? 200 : 40;
  use(kDv525, Encode(kDv525, stripes));
  params.wantsDeinterlacing = true;
  const Bytes smooth = Must(draw(kV408, 720, 480));
  EXPECT_TRUE(params.willDeinterlace);
  EXPECT_THAT((Bytes{smooth[1], smooth[2880 * 7 + 1], smooth[2880 * 479 + 1], smooth[3]}),
              ElementsAre(80, 120, 160, 235));

  params.wantsDeinterlacing = false;
  uint32_t corrects = 0;
  EXPECT_OK(ImageDecompressorRequestGamma(codec, FixedFromInt(8), kFixedOne, &corrects));
  EXPECT_EQ(Must(draw(k2vuy, 720, 480))[1441], 200);
  // 16 + 219 * (184 / 219) ^ 4
  EXPECT_EQ(Must(draw(k2vuy, 720, 480, kNewDestination))[1441], 125);
  // Both ends are held: 16 + 219 * (184 / 219) ^ 0.25
  corrects = 0;
  EXPECT_OK(ImageDecompressorRequestGamma(codec, kFixedOne, FixedFromInt(8), &corrects));
  EXPECT_EQ(corrects, 1u);
  EXPECT_EQ(Must(draw(k2vuy, 720, 480, kNewDestination))[1441], 226);
}

TEST_F(DvDecompressor, RefusesShortFramesAndOtherPictures) {
  use(kDv625, Bytes(144000));
  EXPECT_EQ(draw(kArgb, 720, 576).status(), Status::UnsupportedSource);
  frame.pop_back();
  EXPECT_EQ(draw(k2vuy, 720, 576).status(), Status::CodecSpoolError);
  // The frame is still a byte short, so this status shows that the description is checked before
  // the size.
  ImageDescriptionOf(description).height = 480;
  EXPECT_EQ(draw(k2vuy, 720, 480).status(), Status::UnsupportedSource);
}

TEST_F(DvDecompressor, TakesItsFrameFromWhereTheLoaderPutsIt) {
  use(kDv525, Encode(kDv525, As2vuy(Landscape(kDv525))));
  const Bytes expected = Must(draw(k2vuy, 720, 480));
  // What stays in frame is zeros of the right size, so an equal picture can only come from the
  // loader's bytes.
  Bytes loaded = std::exchange(frame, Bytes(120000));
  params.loader = {{[](const uint8_t** data, int32_t count, RefCon from) -> ShortStatus {
                      const auto& bytes = *static_cast<Bytes*>(from);
                      *data = bytes.data();
                      return count <= std::ssize(bytes) ? Status::Ok : Status::BadParameter;
                    },
                    &loaded}};
  EXPECT_TRUE(Must(draw(k2vuy, 720, 480)) == expected);
  loaded.pop_back();
  EXPECT_EQ(draw(k2vuy, 720, 480).status(), Status::CodecSpoolError);
}

TEST_F(DvDecompressor, OpensItsBaseFirstAndClosesItFirst) {
  using test::HostCallLog;
  HostCallLog log;
  const OwnedComponent opened = Must(OpenDefault(kImageDecompressorType, kDv525.codecType));
  log.stop();
  const size_t targetSet = log.find(HostCallLog::Through(ComponentSetTarget));
  ASSERT_NE(targetSet, HostCallLog::npos);
  EXPECT_GT(log.find(HostGetComponentInfo), targetSet);

  // Close gives up the base before the list of formats that preflight made.
  use(kDv525, Bytes(kDv525.frameBytes()));
  ASSERT_OK(draw(k2vuy, 720, 480).status());
  HostCallLog closing;
  codec.reset();
  closing.stop();
  const size_t closed = closing.find(HostCallLog::Through(ComponentClose));
  ASSERT_NE(closed, HostCallLog::npos);
  EXPECT_LT(closing.find(HostCloseComponent, closed), closing.find(HostMemDisposeHandle, closed));
}

TEST_F(DvDecompressor, AnswersForItsOwnVariant) {
  use(kDvPro625, {});
  uint32_t size = 0;
  EXPECT_OK(ImageDecompressorGetCompressedSize(codec, description, nullptr, 0, nullptr, &size));
  EXPECT_EQ(size, 144000u);
  for (const FourCC type : {"dvpp"_4cc, "dvcp"_4cc}) {
    bool same = false;
    ImageDescriptionOf(description).codecType = type;
    EXPECT_OK(ImageDecompressorIsSameFormat(codec, description, &same));
    EXPECT_EQ(same, type == "dvpp"_4cc);
  }
}

TEST_F(DvDecompressor, ABrokenMacroblockKeepsItsSegmentToItsOwnAreas) {
  use(kDv525, Encode(kDv525, As2vuy(Landscape(kDv525))));
  const Bytes intact = Must(draw(k2vuy, 720, 480));
  for (const uint8_t status : {0x80, 0x10, 0x60}) {
    // Marks every fifth DIF block. A segment is five video blocks in a row and audio blocks fall
    // only between segments, so each segment has exactly one marked block.
    for (size_t block = 0; block < frame.size(); block += 400)
      frame[block + 3] = status | (frame[block + 3] & 15);
    const double psnr = test::Psnr(Must(draw(k2vuy, 720, 480)), intact);
    // The status is replaced and QNO is kept, so the rounds do not add up. Statuses 8 and 1 cost a
    // little of the picture, and 6 costs nothing.
    EXPECT_EQ(psnr == test::kPsnrOfEqual, status == 0x60);
    EXPECT_GT(psnr, 35);
  }
}

// The decoder's arithmetic written out on its own: the rotations of the inverse DCT in their tangent form.
namespace by_hand {

// tan(pi/16), tan(2 pi/16), tan(3 pi/16) and cos(pi/4) in units of 2^-15: 0.70711 x 32768 = 23170.
constexpr int kTan1 = 6518, kTan2 = 13573, kTan3 = 21895, kCos4 = 23170;

// Rounds to the nearest whole number, with halves going up: Times(100, kCos4) is 2333384 >> 15 =
// 71.
int Times(int x, int factor) {
  return (x * factor + 16384) >> 15;
}

// The odd inputs are rotated in pairs, 1 with 7 and 3 with 5, the even ones give four sums, and
// outputs k and 7 - k are the sum and the difference of the same two terms. DC alone comes out
// unchanged in all eight places, so scaling is left to the caller.
std::array<int, 8> Idct8(const std::array<int, 8>& x) {
  const int p17 = x[1] + Times(x[7], kTan1), m17 = Times(x[1], kTan1) - x[7];
  const int p35 = x[3] + Times(x[5], kTan3), m35 = x[5] + ((16384 - x[3] * kTan3) >> 15);
  const int b0 = p17 + p35, b3 = m17 + m35, u = p17 - p35, w = m17 - m35;
  const int b1 = Times(u + w, kCos4), b2 = Times(u - w, kCos4);
  const int a0 = x[0] + x[4], a1 = x[0] - x[4];
  const int c0 = x[2] + Times(x[6], kTan2), c1 = Times(x[2], kTan2) - x[6];
  const int e0 = a0 + c0, e1 = a1 + c1, e2 = a1 - c1, e3 = a0 - c0;
  return {e0 + b0, e1 + b1, e2 + b2, e3 + b3, e3 - b3, e2 - b2, e1 - b1, e0 - b0};
}

// 1 + tan(pi/8) is the square root of 2, which is why the difference is added to its own product
// with kTan2.
std::array<int, 4> Idct4(int a0, int a1, int a2, int a3) {
  const int e0 = a0 + a2, e1 = a0 - a2, o0 = a1 + a3;
  const int o1 = (a1 - a3) + Times(a1 - a3, kTan2) - o0;
  return {e0 + o0, e1 + o1, e1 - o1, e0 - o0};
}

struct Coefficient {
  int scanIndex;
  int position;  // row x 8 + column, from the scan order of the block's mode
  int weight;    // of that position, in units of 2^-14
  int amplitude;
};

// A block of a macroblock whose DIF block has QNO 15, so that every area of a class has the same step.
struct Block {
  DctMode mode;
  int quantClass;
  int dc;
  int shift;  // 8 - log2 of the step: 8 for class 0 and 7 for class 3 at QNO 15
  std::vector<Coefficient> coefficients;
  // Must spell out the same values as coefficients, since the decompressor reads these and by_hand
  // the others.
  std::vector<std::pair<uint32_t, int>> codes;  // (bits, count) after the block's header
};

// The columns after the first pass, for the coefficients up to `lastIndex`.
std::array<std::array<int, 8>, 8> Columns(const Block& block, int lastIndex) {
  std::array<int, 64> values{};
  values[0] = block.dc * 32;
  for (const Coefficient& c : block.coefficients) {
    // With weight 8192, amplitude 3 and shift 7 this is 24576 >> 7 = 192, then 193 >> 1 = 96.
    // Coefficients past lastIndex stay 0.
    if (c.scanIndex <= lastIndex) values[c.position] = (((c.weight * c.amplitude) >> block.shift) + 1) >> 1;
  }
  std::array<std::array<int, 8>, 8> lines{};  // lines[row][column]
  for (int column = 0; column < 8; ++column) {
    std::array<int, 8> x;
    for (int r = 0; r < 8; ++r) x[r] = values[8 * r + column];
    std::array<int, 8> y;
    if (block.mode == DctMode::k88) {
      y = Idct8(x);
    } else {
      // In this mode the upper four rows hold the sums of the two fields and the lower four their
      // differences, so adding them gives the even lines and subtracting them the odd ones.
      const auto sums = Idct4(x[0] + x[4], x[1] + x[5], x[2] + x[6], x[3] + x[7]);
      const auto differences = Idct4(x[0] - x[4], x[1] - x[5], x[2] - x[6], x[3] - x[7]);
      for (int k = 0; k < 4; ++k) y[2 * k] = sums[k], y[2 * k + 1] = differences[k];
    }
    for (int r = 0; r < 8; ++r) lines[r][column] = static_cast<int16_t>(y[r]);
  }
  return lines;
}

// 0 and 255 are reserved for synchronisation in digital video.
int Luma(int value) {
  return std::clamp(value, 1, 254);
}

// Eight lines of eight samples.
std::array<std::array<int, 8>, 8> Full(const Block& block) {
  std::array<std::array<int, 8>, 8> samples;
  const auto lines = Columns(block, 63);
  for (int r = 0; r < 8; ++r) {
    const auto y = Idct8(lines[r]);
    // 8224 = 128 x 64 + 32 moves the middle to 128 and rounds. A DC of 100 enters as 3200 and
    // gives 11424 >> 6 = 178; 255 gives 256, held at 254, and -256 gives 0, held at 1.
    for (int c = 0; c < 8; ++c) samples[r][c] = Luma((y[c] + 8224) >> 6);
  }
  return samples;
}

// The first field's four lines of four samples, each the mean of a pair.
std::array<std::array<int, 4>, 4> Half(const Block& block) {
  std::array<std::array<int, 4>, 4> samples;
  // A half-size block is built from the low frequencies alone: in the fourth block of the test
  // below, the coefficient at index 1 counts and the one at index 8 is left out.
  const auto lines = Columns(block, block.mode == DctMode::k88 ? 5 : 11);
  for (int n = 0; n < 4; ++n) {
    const auto y = Idct8(lines[2 * n]);
    // One more bit is shifted out than in Full, as two samples are added: 16448 = 128 x 128 + 64.
    for (int j = 0; j < 4; ++j) samples[n][j] = Luma((y[2 * j] + y[2 * j + 1] + 16448) >> 7);
  }
  return samples;
}

}  // namespace by_hand

// Every block holds only a DC value of 0 and the end of the block.
Bytes GreyFrame(const DvVariant& variant) {
  Bytes data(variant.frameBytes());
  for (size_t block = 0; block < data.size(); block += kDifBlockBytes) {
    // An area begins with 12 bits for DC, mode and class, all zero here, and the end code 0110
    // fills the low half of its second byte.
    for (int area = 0; area < kMacroblockBlocks; ++area) data[block + kAreaOffsets[area] + 1] = 0x06;
  }
  return data;
}

// A grey frame but for its first macroblock, whose codes are chosen to reach the escapes, both modes, both
// ends of the DC range and a coarser step; its samples are worked out by hand.
TEST_F(DvDecompressor, DecodesHandMadeCodesAsTheStandardDefinesThem) {
  using by_hand::Block;
  // In the first block 10000 is the code of amplitude 3 with a sign bit of 0, and 01111 is that of
  // one zero and amplitude 1 with a sign bit of 1. The values thus land on indices 1 and 3, as its
  // coefficients say.
  const std::array<Block, kMacroblockBlocks> blocks{{
      {DctMode::k248, 3, 100, 7, {{1, 32, 8192, 3}, {3, 33, 11585, -1}}, {{0b10000, 5}, {0b01111, 5}}},
      {DctMode::k88, 0, 255, 8, {}, {}},
      {DctMode::k88, 0, -256, 8, {}, {}},
      // The amplitude escape for -23, the run escape for five zeros and a zero, then (0, 1).
      {DctMode::k88,
       0,
       0,
       8,
       {{1, 1, 11585, -23}, {8, 17, 16384, 1}},
       {{0b1111111, 7}, {23, 8}, {1, 1}, {0b1111110, 7}, {5, 6}, {0b000, 3}}},
      {DctMode::k88, 0, 255, 8, {}, {}},
      {DctMode::k88, 0, -256, 8, {}, {}},
  }};
  Bytes data = GreyFrame(kDv525);
  // The fourth macroblock of the first segment lies at the top left of the picture.
  uint8_t* dif = &data[DifBlockOffset(0, DifSection::Video, 3)];
  // Status 0 and QNO 15, which the shifts in the table above are worked out for.
  dif[3] = 0x0F;
  for (int b = 0; b < kMacroblockBlocks; ++b) {
    BitWriter area({dif + kAreaOffsets[b], static_cast<size_t>(AreaBytes(b))});
    area.putSigned(blocks[b].dc, 9);
    area.put(blocks[b].mode == DctMode::k248, 1);
    area.put(static_cast<uint32_t>(blocks[b].quantClass), 2);
    for (const auto& [bits, count] : blocks[b].codes) area.put(bits, static_cast<unsigned>(count));
    // The header and this code take at least 16 bits, so the end code that GreyFrame left in the
    // second byte is overwritten.
    area.put(0b0110, 4);
    area.flush();
  }
  use(kDv525, data);

  const Bytes full = Must(draw(k2vuy, 720, 480));
  params.wantsSingleField = true;
  const Bytes field = Must(draw(k2vuy, 720, 240));
  // wantsSingleField is still set, so this is one field at half width.
  params.accuracy = 512;
  const Bytes half = Must(draw(k2vuy, 360, 240));
  // The four luma blocks of a 525-line macroblock lie side by side, so block b starts at pixel 8b,
  // or at 4b in the half-size picture.
  for (int b = 0; b < kLumaBlocks; ++b) {
    SCOPED_TRACE(b);
    const auto samples = by_hand::Full(blocks[b]);
    const auto halved = by_hand::Half(blocks[b]);
    for (int line = 0; line < 8; ++line) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(full[1440 * line + 2 * (8 * b + x) + 1], samples[line][x]) << line << ", " << x;
        if (line % 2 == 0) {
          EXPECT_EQ(field[1440 * line / 2 + 2 * (8 * b + x) + 1], samples[line][x]);
        }
        if (line < 4 && x < 4) {
          EXPECT_EQ(half[720 * line + 2 * (4 * b + x) + 1], halved[line][x]);
        }
      }
    }
  }
  // Chroma keeps the ends of its range; everything else is grey.
  for (const auto& [picture, width, height] :
       {std::tuple{&full, 720, 480}, {&field, 720, 240}, {&half, 360, 240}}) {
    const int macroblockWidth = width == 720 ? 32 : 16, macroblockHeight = height == 480 ? 8 : 4;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; x += 2) {
        const uint8_t* pair = &(*picture)[2 * (static_cast<size_t>(width) * y + x)];
        if (y < macroblockHeight && x < macroblockWidth) {
          // The fifth block is Cr and the sixth Cb. A DC of -256 gives 128 - 128 = 0, and 255
          // rounds to 256 and is held at 255.
          ASSERT_EQ(pair[0], 0) << x << ", " << y;
          ASSERT_EQ(pair[2], 255) << x << ", " << y;
        } else {
          ASSERT_THAT((Bytes{pair, pair + 4}), ElementsAre(128, 128, 128, 128)) << x << ", " << y;
        }
      }
    }
  }
}

TEST_F(DvDecompressor, AGreyFrameIsGreyInEveryFormat) {
  for (const DvVariant& variant : {kDv525, kDv625, kDvPro625}) {
    use(variant, GreyFrame(variant));
    // Grey is 112 in r408 because its luma counts from 0 at black, 16 lower than in the other
    // formats.
    for (const auto& [format, pixel] : {std::pair{k2vuy, Bytes{128, 128, 128, 128}},
                                        {kYuvs, {128, 128, 128, 128}},
                                        {kV408, {128, 128, 128, 235}},
                                        {kR408, {255, 112, 128, 128}}}) {
      const Bytes picture = Must(draw(format, 720, variant.height()));
      Bytes expected;
      while (expected.size() < picture.size()) expected.insert(expected.end(), pixel.begin(), pixel.end());
      EXPECT_TRUE(picture == expected) << variant.codecType << " as " << format;
    }
  }
}

TEST_F(DvDecompressor, RandomFramesStayInTheirBuffers) {
  for (const DvVariant& variant : {kDv525, kDv625}) {
    for (const uint8_t ones : {0x00, 0xFD}) {
      use(variant, test::Random(ones).bytes(variant.frameBytes()));
      // Byte 3 of each block loses its status, so that the codes are decoded rather than passed
      // over as broken. An OR with 0xFD leaves one bit in eight to chance, and the runs of ones
      // that it makes lead to long codes and escapes.
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 80 == 3 ? frame[i] & 15 : frame[i] | ones;
      EXPECT_OK(draw(kR408, 720, variant.height()).status());
      params.accuracy = 0;
      EXPECT_OK(draw(kYuvs, 360, variant.height() / 2).status());
    }
  }
}

}  // namespace
}  // namespace kv::dv
