// Rules that a decoder cannot check, because any choice would decode, and cases too rare for a clip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "support/random.h"
#include "vq_transform/tmc/macroblock_coder.h"
#include "vq_transform/tmc/source_converter.h"
#include "vq_transform/tmc/syntax.h"

namespace kv::tmc {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

TEST(TmcSyntax, SequenceHeaderNamesStandardSizesAndSpellsOutOthers) {
  EXPECT_THAT(WriteSequenceHeader({{176, 144}, true, true, false}), ElementsAre(0x5D, 0x80));
  EXPECT_THAT(WriteSequenceHeader({{1152, 1408}, false, true, true}), ElementsAre(0xB5, 0xC0));
  EXPECT_THAT(WriteSequenceHeader({{1408, 1152}, true, true, false}),
              ElementsAre(0xEB, 0x00, 0x90, 0x1D, 0x80));
}

TEST(TmcSyntax, SliceHeaderNumbersTheMacroblockInBitsForTheCount) {
  struct Case {
    PictureSize size;
    Bytes payload;
  };
  // A predicted picture, macroblock 5, temporal reference 7, quantiser 9 that macroblocks may change:
  // 1, the address, then 00000111 01001 1 00000.
  for (const auto& [size, payload] : {Case{{112, 144}, {0x8A, 0x0E, 0x98, 0x00}},  // 63: 000101
                                      {{128, 128}, {0x85, 0x07, 0x4C, 0x00}},      // 64: 0000101
                                      {{240, 272}, {0x82, 0x83, 0xA6, 0x00}},      // 255: 00000101
                                      {{256, 256}, {0x81, 0x41, 0xD3, 0x00}}}) {   // 256: 000000101
    SCOPED_TRACE(size.width);
    Bytes buffer(16);
    TmcBitWriter bits(buffer);
    bits.openSegment(SegmentType::Slice);
    SyntaxWriter(bits, {.size = size}, {PictureType::Inter, 7, 9, true}).writeSliceHeader(5);
    bits.closeSegment();
    buffer.resize(*bits.finishFrame());
    Bytes frame = {0x22, 4};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0xFF, 0, 0, 0});
    EXPECT_THAT(buffer, ElementsAreArray(frame));
  }
}

TEST(TmcBitWriter, LongLengthsMoveTheFirstBytesToTheEnd) {
  struct Case {
    size_t length;
    Bytes head, tail;
  };
  for (const auto& [length, head, tail] : {Case{255, {0x21, 255, 1}, {255, 0xFF, 0, 0}},
                                           {256, {0x41, 1, 0, 2}, {0, 1, 0xFF}},
                                           {65536, {0x61, 1, 0, 0, 3}, {0, 1, 2, 0xFF, 0}}}) {
    Bytes buffer(length + 12);
    TmcBitWriter writer(buffer);
    writer.openSegment(SegmentType::Picture);
    for (size_t i = 1; i <= length; ++i) writer.putBits(i % 256, 8);
    writer.closeSegment();
    const ByteSpan frame(buffer.data(), *writer.finishFrame());
    EXPECT_THAT(head, ElementsAreArray(frame.first(head.size())));
    EXPECT_THAT(tail, ElementsAreArray(frame.last(tail.size())));
  }
}

// The length field has 24 bits: a longer segment cannot be written, and the frame fails rather than go out
// with a length that says nothing.
TEST(TmcBitWriter, SegmentPastTheLongestLengthFailsTheFrame) {
  constexpr size_t kLength = size_t{1} << 24;
  Bytes buffer(kLength + 12);
  TmcBitWriter writer(buffer);
  writer.openSegment(SegmentType::Slice);
  for (size_t i = 0; i < kLength / 4; ++i) writer.putBits(0x01020304, 32);
  writer.closeSegment();
  EXPECT_EQ(writer.finishFrame().status(), Status::BadParameter);
}

TEST(TmcBitWriter, InterleavesCodeWords) {
  Bytes buffer(16);
  TmcBitWriter writer(buffer);
  for (const uint32_t number : {33, 8, 0x8000}) writer.putCode(number);
  writer.putBits(0, 7);
  buffer.resize(*writer.finishFrame());
  // 00000001001 0000011, then 28 zeros and 011.
  EXPECT_THAT(buffer, ElementsAre(0x01, 0x20, 0xC0, 0, 0, 0x01, 0x80, 0xFF));
}

TEST(TmcQuantizer, ChoosesLevelsByRateAndDistortion) {
  struct Case {
    size_t position;  // in the scan
    double quotient;
    std::vector<uint32_t> tokens;
    int cost;
  };
  for (const auto& [position, quotient, tokens, cost] : {
           Case{0, 1.0, {1, 0}, 3},
           {0, -0.7, {2, 0}, 3},  // rounding alone would give 0
           {0, 0.6, {0}, 0},      // 3 bits for little gain
           {10, 0.9, {0}, 0},     // 11 bits
           {10, 1.0, {51, 0}, 0},
           {0, 1.6, {1, 0}, 3},  // a 2 is 4 bits longer
           {0, 1.9, {7, 0}, 9},
           {0, 5.0, {31, 0}, 9},
       }) {
    SCOPED_TRACE(quotient);
    Block4x4 block{};
    block[kZigzagScan[position]] = static_cast<int32_t>(quotient * (1 << 20) / 620 + 1);
    TokenList list;
    EXPECT_EQ(TmcQuantizeInterBlock(block, {0, Rounding::InterPicture}, list).cost, cost);
    EXPECT_THAT(tokens, ElementsAreArray(list.tokens()));
  }

  // Four quotients of 0.7, then 1.9. Only the first three are tried at 1 as well as at 0; the fourth is
  // rounded with a sixth, to 0, and the fifth to 2. The cheapest of the eight rows has the three at 1:
  // 3 x (3 x 64 - 25 x 12) + 9 x 64 - 115 x 2 x 12 = -2508, the 2 being code 17 after a run of 1.
  Block4x4 block{};
  for (size_t i = 0; i < 5; ++i)
    block[kZigzagScan[i]] = static_cast<int32_t>((i < 4 ? 0.7 : 1.9) * (1 << 20) / 620 + 1);
  TokenList list;
  EXPECT_EQ(TmcQuantizeInterBlock(block, {0, Rounding::InterPicture}, list).cost, 3 + 3 + 3 + 9);
  EXPECT_THAT(list.tokens(), ElementsAre(1, 1, 1, 17, 0));
}

// A macroblock coder over a picture whose source and reconstruction are set by hand.
struct MacroblockBench {
  explicit MacroblockBench(PictureSize size)
      : source(size), reconstruction(size), coder(kPortableKernels, size) {}

  MacroblockCoder& begin(Rounding rounding) {
    coder.beginPicture(source.view(), reconstruction, rounding);
    return coder;
  }

  TmcPicture source, reconstruction;
  MacroblockCoder coder;
};

TEST(TmcMacroblockCoder, IntraCostEstimateTakesTheCheaperOfTwoGuesses) {
  struct Case {
    MacroblockPosition at;
    int left, above;  // the reconstruction beside the macroblock
    int base, step;   // the source: base, with step added to every fourth column
    int lambda, cost;
  };
  // Worked by hand. 4x4 means round down: those of 100, 100, 100, 102 are 100, so S4 = 2 x 64 = 128 and
  // the 4x4 guess is 18 x 10 + 4 x 128 + 1600 = 2292, against 7 x 10 + 4 x 110 x 64 from 128.
  // 16 of 61 beside and 16 of 100 above give (2576 + 16) / 32 = 81; 100 above alone gives 100, and a source
  // of 97 then costs 7 x 200 + 4 x 3 x 256 = 4472 against 18 x 200 + 1600.
  for (const auto& [at, left, above, base, step, lambda, cost] : {Case{{0, 0, 0}, 61, 100, 128, 0, 10, 70},
                                                                  {{0, 0, 0}, 61, 100, 100, 2, 10, 2292},
                                                                  {{3, 16, 16}, 61, 100, 81, 0, 20, 140},
                                                                  {{2, 0, 16}, 61, 100, 97, 0, 200, 4472}}) {
    SCOPED_TRACE(testing::Message() << at.x << " " << at.y << " " << base);
    MacroblockBench bench({32, 32});
    bench.reconstruction.luma.fill(static_cast<uint8_t>(left));
    if (at.y > 0) std::fill_n(&bench.reconstruction.luma.at(at.x, at.y - 1), 16, static_cast<uint8_t>(above));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x)
        bench.source.luma.at(at.x + x, at.y + y) = static_cast<uint8_t>(base + (x % 4 == 3 ? step : 0));
    }
    EXPECT_EQ(bench.begin(Rounding::InterPicture).estimateIntraCost(at, lambda), cost);
  }
}

TEST(TmcMacroblockCoder, EqualWholeMacroblockPredictionsPreferTheLaterMode) {
  struct Case {
    int left, corner;
    Intra16x16Mode mode;
  };
  // Above the macroblock and its source are 60, so vertical costs nothing; horizontal too when the left is
  // 60, and the plane as well when the corner is, its gradients then being 0. The sixteen 4x4 blocks cannot
  // see beyond the macroblock, which has no neighbours coded, and start from 128.
  for (const auto& [left, corner, mode] : {Case{60, 60, Intra16x16Mode::Plane},
                                           {60, 20, Intra16x16Mode::Horizontal},
                                           {90, 60, Intra16x16Mode::Vertical}}) {
    SCOPED_TRACE(left * 1000 + corner);
    MacroblockBench bench({32, 32});
    const MacroblockPosition at{3, 16, 16};
    bench.reconstruction.luma.fill(60);
    for (int y = 16; y < 32; ++y) bench.reconstruction.luma.at(15, y) = static_cast<uint8_t>(left);
    bench.reconstruction.luma.at(15, 15) = static_cast<uint8_t>(corner);
    bench.source.luma.fill(60);
    EXPECT_EQ(bench.begin(Rounding::IntraPicture).encodeIntra(at, 10).wholeMode, mode);
  }
}

TEST(TmcMacroblockCoder, WeakInterLevelsAreDropped) {
  enum Residual { Plus1, Plus2, RowsPlusMinus };  // costs 3, 9 and, after a run of 3, 1
  struct Raise {
    int x, y;
    Residual residual;
  };
  struct Case {
    std::vector<Raise> raises;
    int lumaPattern;
  };
  // At quantiser 4 a block of +1 quantises to a lone DC level of 1, +2 to a 2, and rows of +1, -1, -1, +1
  // to a lone 1 at raster position 8. A quadrant must cost more than 3, and the kept ones together more
  // than 5.
  for (const auto& [raises, lumaPattern] : {Case{{{0, 0, Plus1}}, 0},
                                            {{{0, 0, Plus1}, {4, 0, Plus1}}, 1},
                                            {{{0, 0, Plus1}, {8, 0, Plus1}}, 0},
                                            {{{0, 0, Plus1}, {4, 0, RowsPlusMinus}}, 0},
                                            {{{0, 0, Plus1}, {4, 0, RowsPlusMinus}, {0, 8, Plus2}}, 5},
                                            {{{12, 12, Plus2}}, 8}}) {
    SCOPED_TRACE(raises.size() * 100 + static_cast<size_t>(lumaPattern));
    MacroblockBench bench({16, 16});
    bench.source.luma.fill(100);
    bench.reconstruction.luma.fill(100);
    for (const auto& [x, y, residual] : raises) {
      for (int row = 0; row < 4; ++row) {
        const int add = residual == Plus2 ? 2 : residual == RowsPlusMinus && (row == 1 || row == 2) ? -1 : 1;
        for (int column = 0; column < 4; ++column)
          bench.source.luma.at(x + column, y + row) = static_cast<uint8_t>(100 + add);
      }
    }
    const CodedMacroblock& coded = bench.begin(Rounding::InterPicture).encodeInter({0, 0, 0}, 4);
    EXPECT_EQ(coded.codedBlockPattern(), lumaPattern);
    // Levels this small reconstruct exactly; a dropped quadrant keeps the prediction.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool kept = (lumaPattern >> (x / 8 + y / 8 * 2) & 1) != 0;
        ASSERT_EQ(bench.reconstruction.luma.at(x, y), kept ? bench.source.luma.at(x, y) : 100)
            << x << " " << y;
      }
    }
  }
}

TEST(TmcKernels, Sse2EqualsPortable) {
  test::Random random;
  for (int round = 0; round < 200; ++round) {
    Bytes samples = random.bytes(40 * 17);
    if (round % 2) std::ranges::for_each(samples, [](uint8_t& sample) { sample = sample < 64 ? 0 : 255; });
    const SampleBlock a{samples.data(), 40}, b{samples.data() + 19, 39};
    for (size_t i = 0; i < kPartitionSizes.size(); ++i)
      EXPECT_EQ(kSse2Kernels.sad[i](a, b), kPortableKernels.sad[i](a, b));
    EXPECT_EQ(kSse2Kernels.residual4x4(a, b), kPortableKernels.residual4x4(a, b));

    Block4x4 residual;
    for (int32_t& value : residual) value = random.between(-400, 400);
    InterpolationWeights weights{};
    for (int i = 0; i < 12; ++i) ++weights[random.next() % 4];
    const auto run = [&](const Kernels& kernels) {
      Plane<uint8_t> plane(16, 16);
      kernels.interpolate(a, plane.view(), weights);
      kernels.addResidual4x4(residual, &plane.at(3, 5), plane.stride());
      return plane;
    };
    EXPECT_EQ(run(kSse2Kernels), run(kPortableKernels));
  }
}

// Luma, Cb and Cr of the bottom-right corner, which padding has to reach.
std::array<int, 3> Corner(const Bytes& pixels, int rowBytes, PictureSize size, SourceLayout layout) {
  TmcPicture store(CodedSize(size));
  const PictureView picture =
      ConvertSource({pixels.data(), rowBytes, size.width, size.height}, layout, store);
  return {picture.luma.at(15, 15), picture.chroma[0].at(7, 7), picture.chroma[1].at(7, 7)};
}

TEST(TmcSourceConverter, ConvertsAndPadsEveryLayout) {
  using enum SourceLayout;
  EXPECT_THAT(Corner({255, 255, 255}, 3, {1, 1}, Rgb24), ElementsAre(255, 128, 128));
  EXPECT_THAT(Corner({9, 255, 0, 0}, 4, {1, 1}, Argb32), ElementsAre(76, 84, 255));
  // The odd third pixel counts for luma only.
  EXPECT_THAT(Corner({0, 0, 255, 0, 0, 255, 0, 255, 0}, 9, {3, 1}, Rgb24), ElementsAre(149, 255, 107));
  EXPECT_THAT(Corner({1, 10, 2, 20, 9, 9, 3, 13, 4, 40}, 6, {2, 2}, Packed422), ElementsAre(4, 12, 30));
  EXPECT_THAT(Corner({1, 0xFD, 2, 3, 3, 0xFC, 4, 4}, 4, {2, 2}, Packed422Signed), ElementsAre(4, 125, 131));
  EXPECT_THAT(Corner({1, 10, 2, 20}, 4, {2, 1}, Packed422), ElementsAre(2, 10, 20));
  EXPECT_THAT(Corner({1, 2, 9, 9, 3, 4, 9, 9, 50, 9, 60}, 4, {2, 2}, Planar420), ElementsAre(4, 50, 60));
  EXPECT_THAT(Corner({7}, 1, {1, 1}, Planar420), ElementsAre(7, 128, 128));

  // Whole macroblocks are read where they lie, padded rows too.
  Bytes planes(20 * 24);
  std::iota(planes.begin(), planes.end(), uint8_t{0});
  EXPECT_THAT(Corner(planes, 20, {16, 16}, Planar420), ElementsAre(315 % 256, 397 % 256, 477 % 256));
}

}  // namespace
}  // namespace kv::tmc
