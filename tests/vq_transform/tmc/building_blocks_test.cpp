// Rules that a decoder cannot check, because any choice would decode, and cases too rare for a clip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "support/random.h"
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
