// What a stream that merely decodes would not show: the tables, the kernels and the encoder's choices.
#include <gmock/gmock.h>
#include <zlib.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "base/value_bytes.h"
#include "support/random.h"
#include "support/test_pictures.h"
#include "vq_transform/tvq/motion_search.h"
#include "vq_transform/tvq/rate_control.h"
#include "vq_transform/tvq/source_converter.h"
#include "vq_transform/tvq/trained_tables.h"
#include "vq_transform/tvq/vector_quantizer.h"

namespace kv::tvq {
namespace {

using testing::ElementsAre;

// In 2^-22 of the whole. Fails the test unless no code starts another.
uint32_t UnusedCodeSpace(std::span<const Code> codes) {
  // Each code claims the stretch of the 22-bit code space that begins with its digits: "1" claims
  // 2^21 values from 2^21 up, "011" claims 2^19 from 3 x 2^19. Two codes overlap exactly when one
  // starts the other. Lengths must be 1 to 22 for the shifts to hold.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const Code code : codes)
    ranges.emplace_back(code.bits << (22 - code.length), 1u << (22 - code.length));
  // Once the ranges are sorted by start, comparing each with the end of the one before it finds
  // any overlap.
  std::ranges::sort(ranges);
  uint32_t end = 0, unused = 1u << 22;
  for (const auto& [start, size] : ranges) {
    EXPECT_GE(start, end);
    end = start + size;
    unused -= size;
  }
  EXPECT_LE(end, 1u << 22);
  return unused;
}

std::pair<int, int> LengthRange(std::span<const Code> codes) {
  // The list must not be empty, since minmax needs at least one element.
  const auto [shortest, longest] = std::ranges::minmax(codes, {}, &Code::length);
  return {shortest.length, longest.length};
}

TEST(TvqTables, ListsArePrefixCodesOfTheirLengths) {
  for (const StageLists* lists : {&kIntraStageLists, &kInterStageLists}) {
    for (const auto& list : *lists) EXPECT_EQ(UnusedCodeSpace(list), 0u);
  }
  EXPECT_EQ(UnusedCodeSpace(kInterMeanCodes), 0u);
  EXPECT_EQ(UnusedCodeSpace(kIntraMeanCodes), 0u);
  // A 13-bit code takes 2^22 / 8192 = 512 units, so exactly five codes of the greatest length are
  // left unassigned.
  EXPECT_EQ(UnusedCodeSpace(kVectorCodes), (5u << 22) / 8192);
  EXPECT_EQ(LengthRange(kInterMeanCodes), std::pair(1, 22));
  EXPECT_EQ(LengthRange(kIntraMeanCodes), std::pair(4, 20));
  EXPECT_EQ(LengthRange(kVectorCodes), std::pair(1, 13));

  // The commonest symbols of the long lists, as the format gives them.
  struct Listed {
    std::span<const Code> codes;
    int lowest;
    std::vector<std::pair<int, const char*>> symbols;
  };
  for (const auto& [codes, lowest, symbols] :
       {Listed{
            kInterMeanCodes,
            -256,
            {{0, "1"}, {1, "011"}, {-1, "0101"}, {-2, "01000"}, {-3, "01001"}, {2, "00111"}, {3, "00110"}}},
        {kIntraMeanCodes,
         0,
         {{25, "1111"}, {26, "1110"}, {0, "110111"}, {27, "110100"}, {148, "110101"}, {149, "110110"}}},
        {kVectorCodes,
         0,
         {{32, "1"}, {31, "011"}, {33, "010"}, {30, "0011"}, {34, "0010"}, {29, "00011"}, {35, "00010"}}}}) {
    for (const auto& [symbol, digits] : symbols) {
      // Symbols may be negative, so the index counts from the lowest one: in the inter list symbol
      // -2 is at -2 + 256 = 254.
      const Code code = codes[static_cast<size_t>(symbol - lowest)], expected(digits);
      // The length is compared as well as the bits because leading zeros count: "011" and "11"
      // have the same value but are different codes.
      EXPECT_EQ(std::pair(code.bits, code.length), std::pair(expected.bits, expected.length)) << symbol;
    }
  }
  // Index 0 is symbol -256, the far end of the range, which has a code of the greatest length.
  EXPECT_EQ(kInterMeanCodes[0].length, 22);
}

// Encoder and decoder would follow a change together, and lose every stream written before it.
TEST(TvqTables, AreFrozen) {
  uLong crc = 0;
  for (const ByteSpan table : {MemoryOf(kIntraCodebook), MemoryOf(kInterCodebook), MemoryOf(kIntraMeanCodes),
                               MemoryOf(kInterMeanCodes), MemoryOf(kVectorCodes), MemoryOf(kIntraStageLists),
                               MemoryOf(kInterStageLists)}) {
    // The checksum runs on from table to table, so the order of the list above is as much a part
    // of the expected value as the contents.
    crc = crc32_z(crc, table.data(), table.size());
  }
  EXPECT_EQ(crc, 0xC2A7A9B1u);
}

TEST(TvqKernels, Sse2EqualsPortable) {
  test::Random random;
  for (int round = 0; round < 200; ++round) {
    const int level = round % kCodebookLevels;
    TreeBlock samples;
    // Differences of two 8-bit samples cover -255 to 255, so signed input at both extremes is
    // tried.
    for (int16_t& sample : samples) sample = static_cast<int16_t>(random.between(-255, 255));
    const int mean = random.between(-255, 255), limit = random.between(1, 30000);
    const Bytes bytes = random.bytes(1024);
    // The steps share one residual: removeMean fills it, search reads it, and subtractVector then
    // changes it in place. The match therefore belongs to the state before the subtraction, and
    // the residual compared at the end to the state after it.
    const auto run = [&](const TvqKernels& kernels) {
      Bytes residual(SamplesAt(level));
      const int sum = kernels.levels[level].removeMean(residual.data(), samples.data(), mean);
      const Match match = kernels.levels[level].search(residual.data(), bytes.data());
      kernels.levels[level].subtractVector(residual.data(), &bytes[3]);
      // Odd offsets and strides keep the rows off any alignment. The further block ends at 500 +
      // 15 x 23 + 16 = 861, inside the 1024 random bytes.
      const SampleBlock a{&bytes[1], 17}, b{&bytes[500], 23};
      // The sums are capped at the limit before they are compared. Two kernels may thus differ in
      // what they return once the limit is reached, but below it they must agree exactly.
      return std::tuple(sum, match, residual, std::min(kernels.sad16(a, b, limit), limit),
                        std::min(kernels.sad8(a, b, limit), limit));
    };
    ASSERT_EQ(run(kSse2Kernels), run(kPortableKernels));
  }
}

TEST(TvqTreeBlock, HoldsTilesWithinQuadrants) {
  Bytes places(256);
  // Each sample holds its own place, with the row in the high digit and the column in the low one.
  std::iota(places.begin(), places.end(), 0);
  const TreeBlock block = GatherBlock({places.data(), 16});
  // Index 54 is 3 x 16 + 6: tile 3 of the first quadrant starts at row 4, column 4, and sample 6
  // of a tile is row 1, column 2, which gives 0x56. Index 64 opens the quadrant to the right.
  // Index 128 + 16 is the second tile of the lower left quadrant, at row 8, column 4.
  EXPECT_THAT((std::array{block[54], block[64], block[128 + 16]}), ElementsAre(0x56, 0x08, 0x84));
}

struct Coding {
  int bits = 0;
  double squaredError = 0;
};

Coding Quantized(const std::vector<TreeBlock>& blocks, const TvqCodeTables& tables, QuantizerGoal goal) {
  Coding coding;
  TvqVectorQuantizer quantizer;
  for (const TreeBlock& block : blocks) {
    // The calls below read the result of the latest quantize, so it has to come first for each
    // block.
    quantizer.quantize(block, tables, goal);
    BitWriter counter;
    quantizer.writeTree(counter);
    // The size that the quantizer states must be the size it writes. The counter is new for each
    // block, so it holds the bits of that block alone.
    EXPECT_EQ(static_cast<int>(counter.bitCount()), quantizer.dataBits());
    coding.bits += quantizer.dataBits();
    const TreeBlock decoded = quantizer.decoded();
    for (int i = 0; i < kBlockSamples; ++i) coding.squaredError += std::pow(block[i] - decoded[i], 2);
  }
  return coding;
}

TEST(TvqVectorQuantizer, CodebooksBeatMeansAloneOnOtherPictures) {
  const test::Clip clip{.width = 160, .height = 128, .panX = 9, .panY = 5, .disc = false};
  TvqPicture first = NewPicture({160, 128}), second = first;
  TvqConvertRgbTo410<4>(clip.frame(0).view(), first);
  TvqConvertRgbTo410<4>(clip.frame(1).view(), second);
  std::vector<TreeBlock> blocks, residuals;
  // A picture of 160 by 128 has 10 x 8 blocks of 16 by 16. Block 37, for example, is at x = 112, y
  // = 48.
  for (int i = 0; i < 80; ++i) {
    blocks.push_back(GatherBlock(BlockAt(first[0], i % 10 * 16, i / 10 * 16)));
    residuals.push_back(GatherBlock(BlockAt(second[0], i % 10 * 16, i / 10 * 16)));
    // The second frame less the first at the same place, without motion compensation, so the pan
    // leaves real differences to code.
    std::ranges::transform(residuals[i], blocks[i], residuals[i].begin(), std::minus{});
  }

  // In dB, over means that are given at least as many bits.
  const auto gain = [](const std::vector<TreeBlock>& input, const StageLists& lists,
                       std::span<const Code> means, int lowestMean, const Codebook& codebook) {
    const Coding trained = Quantized(input, {lists, means, lowestMean, codebook}, {.multiplier = 2});
    const TvqCodeTables noCodebook(lists, means, lowestMean, {});
    Coding alone;
    // A lower multiplier buys more bits. It falls by a tenth at a time until the means alone cost
    // at least as much as the trained result, which puts any error of the comparison in favour of
    // the means.
    for (float q = 3; q > 0.05f && alone.bits < trained.bits; q *= 0.9f) {
      alone = Quantized(input, noCodebook, {.multiplier = q});
    }
    // Fails if the multiplier ran down to its floor before enough bits were spent, in which case
    // the ratio below would mean nothing.
    EXPECT_GE(alone.bits, trained.bits);
    return 10 * std::log10(alone.squaredError / trained.squaredError);
  };
  // A gain of 3 dB is about half the squared error, and the 1 dB asked of the residuals about a
  // fifth less.
  EXPECT_GT(gain(blocks, kIntraStageLists, kIntraMeanCodes, kLowestIntraMean, kIntraCodebook), 3);
  EXPECT_GT(gain(residuals, kInterStageLists, kInterMeanCodes, kLowestInterMean, kInterCodebook), 1);
}

TEST(TvqVectorQuantizer, BlockThatWouldBeTooLongTakesFewerStages) {
  TreeBlock block;
  test::Random random;
  // Runs of eight samples in tree order swing between about -170 and 170, and the noise keeps them
  // within -250 to 250. This pushes the tree down to 256 / 8 = 32 pieces with a mean each.
  for (int i = 0; i < kBlockSamples; ++i) block[i] = (i / 8 % 2 ? 170 : -170) + random.between(-80, 80);
  const auto bitsWithMeansOf = [&](int length) {
    // Giving every mean the same code is enough here, because the bits are counted and not
    // decoded.
    const std::vector<Code> means(512, Code(0, length));
    return Quantized({block}, {kInterStageLists, means, kLowestInterMean, kInterCodebook}, {}).bits;
  };
  // Without a multiplier the choices do not depend on the lengths; there are 32 means.
  ASSERT_GT(bitsWithMeansOf(2) + 32 * 20, kMaxBlockDataBits);
  // Going from 2 to 22 bits a mean would add 32 x 20 = 640 bits and break the limit, as asserted
  // above. The lower bound makes sure that the block is trimmed and not gutted.
  EXPECT_THAT(bitsWithMeansOf(22), testing::AllOf(testing::Le(kMaxBlockDataBits), testing::Gt(1300)));
}

TEST(TvqMotionSearch, FindsWhatItsModeCanReach) {
  Plane<uint8_t> reference(64, 64);
  // In random samples a block matches without error practically nowhere but at its own place, and
  // nearby errors give no hint of the way there. The single copy needs the rows of the plane to
  // lie back to back.
  std::ranges::copy(test::Random().bytes(64 * 64), reference.row(0));
  const ReferencePlane planes(reference);
  const auto finds = [&](MotionVector vector, bool fastMode, int threshold = 0) {
    Plane<uint8_t> source(64, 64);
    // Vectors count half samples, so {30, -30} is 15 samples right and 15 up, the edge of the
    // range of 15 given to the search.
    for (int y = 0; y < 16; ++y) std::copy_n(planes.block(16, 16, vector).row(y), 16, &source.at(16, 16 + y));
    const BlockMotion motion =
        TvqMotionSearch{kSse2Kernels, source, planes, 15, threshold, fastMode}.searchBlock(16, 16);
    return motion.whole.vector == vector && motion.error == 0;
  };
  for (const MotionVector vector : {MotionVector{30, -30}, {-29, 7}, {0, 1}, {20, 18}}) {
    EXPECT_TRUE(finds(vector, false)) << vector.x;
  }
  EXPECT_FALSE(finds({32, 0}, false));
  // 256 x 255 is the largest sum of absolute differences a block can have, so any candidate meets
  // this threshold and the search settles before it gets to a place close by.
  EXPECT_FALSE(finds({2, 0}, false, 256 * 255));

  // A grid of 4 from -15, one of 2 up to 4, and every place up to 2.
  for (const MotionVector vector : {MotionVector{18, -30}, {8, -4}, {2, 4}}) {
    EXPECT_TRUE(finds(vector, true)) << vector.x;
  }
  // The full search finds this one above. In samples it is (10, 9), and 10 falls between the 9 and
  // 13 of the coarse grid.
  EXPECT_FALSE(finds({20, 18}, true));
}

TEST(TvqRateControl, QualityGivesTheMultiplier) {
  TvqRateControl rate(99, 117);
  const auto multiplier = [&](int quality) {
    rate.startFrame({.qualityPercent = quality});
    return rate.refreshMultiplier(0);
  };
  EXPECT_THAT((std::array{multiplier(0), multiplier(10), multiplier(50), multiplier(100)}),
              ElementsAre(10.0f, 5.83f, 1.09f, 0.0f));
  // Each call starts a frame of its own, and the fall must be strict: no two percentages may share
  // a multiplier.
  for (int quality = 1; quality <= 100; ++quality) EXPECT_LT(multiplier(quality), multiplier(quality - 1));
}

TEST(TvqRateControl, KeyFrameOverrunIsRepaidByLaterFrames) {
  RateFrame frame{.keyInterval = 20, .dataRate = 64000, .frameRate = 15};
  TvqRateControl rate(99, 117);
  rate.startFrame(frame);
  // 64000 x 8 / 15 gives 34133 bits a frame, and over 117 blocks that is 291, with 86 left over.
  EXPECT_EQ(rate.bitsPerBlock(), 291);
  rate.accountBlock(291 + 50086);
  rate.accountBlock(291 - 50);
  // The 50036 bits overrun so far do not show yet. The result is in steps of 1/32: 0.1095 x 32 =
  // 3.5 becomes 4.
  EXPECT_EQ(rate.refreshMultiplier(0), 4 / 32.0f);  // the start-up term alone: 219 x 16 / 32000
  rate.endFrame({});

  // A twentieth of the 49950 bits that are owed, less the 86 that the blocks' budget leaves over.
  frame.type = FrameType::Inter;
  frame.frameNumber = 21;
  rate.startFrame(frame);
  EXPECT_EQ(rate.refreshMultiplier(0), 39 / 32.0f);  // 2411 x 16 / 32000

  // With a key interval of 1 there are no later frames to repay from, so the overrun counts at
  // once: (2086 - 86) x 16 / 32000 = 1.
  frame = {.frameNumber = 21, .keyInterval = 1, .dataRate = 64000, .frameRate = 15};
  rate = {99, 117};
  rate.startFrame(frame);
  rate.accountBlock(291 + 2086);
  EXPECT_EQ(rate.refreshMultiplier(0), 1);
}

std::array<int, 3> SamplesOf(const TvqPicture& picture, int x, int y) {
  // Chroma has one sample for every 4 by 4 of luma, so (15, 15) reads chroma at (3, 3).
  return {picture[0].at(x, y), picture[1].at(x / 4, y / 4), picture[2].at(x / 4, y / 4)};
}

TEST(TvqSourceConverter, ConvertsColoursAtAnySize) {
  struct Case {
    std::array<uint8_t, 3> rgb;
    std::array<int, 3> yuv;
    FrameSize size;
  };
  for (const auto& [rgb, yuv, size] : {Case{{255, 255, 255}, {255, 128, 128}, {1, 1}},
                                       {{0, 0, 0}, {0, 128, 128}, {4, 4}},
                                       {{255, 0, 0}, {76, 84, 255}, {3, 9}},
                                       {{0, 255, 0}, {149, 43, 21}, {9, 2}},
                                       {{0, 0, 255}, {29, 255, 107}, {5, 5}}}) {
    TvqPicture picture = NewPicture(size);
    TvqConvertRgbTo410<4>(test::FlatPicture(size.width, size.height, rgb[0], rgb[1], rgb[2]).view(), picture);
    EXPECT_EQ(SamplesOf(picture, 0, 0), yuv);
    // This place lies outside each of the sizes listed, so it checks that the picture is padded
    // out to a whole block.
    EXPECT_EQ(SamplesOf(picture, 15, 15), yuv);
  }
}

TEST(TvqSourceConverter, AveragesPackedChromaAndPadsFromWholeGroups) {
  // Bytes alternate between luma and chroma, U before V. The first four pixels have U 10 and 13,
  // and 11.5 rounds up to 12.
  const Bytes row = {1, 10, 2, 0, 3, 13, 4, 0, 5, 99, 6, 99};
  TvqPicture picture = NewPicture({6, 1});
  TvqConvertYuvTo410<PackedChroma::Unsigned>({row.data(), 12, 6, 1}, picture);
  EXPECT_THAT(SamplesOf(picture, 2, 0), ElementsAre(3, 12, 0));
  // Pixels 4 and 5 do not fill a group of four, so their luma and the 99s are ignored, and the
  // padding repeats the last luma of the whole group, 4.
  EXPECT_THAT(SamplesOf(picture, 5, 15), ElementsAre(4, 12, 0));
  // Two pixels are less than one group, and are then used as they are. Signed chroma is moved up
  // by 128: 10 becomes 138 and 0 becomes 128.
  TvqConvertYuvTo410<PackedChroma::Signed>({row.data(), 12, 2, 1}, picture);
  EXPECT_THAT(SamplesOf(picture, 15, 15), ElementsAre(2, 138, 128));
}

}  // namespace
}  // namespace kv::tvq
