// The arithmetic that both encoders share, against its definitions.
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "h26x/common/block_matcher.h"
#include "h26x/common/colour_conversion.h"
#include "h26x/common/residual.h"
#include "h26x/h263/h263_cost_bounds.h"
#include "h26x/h263/h263_prediction.h"
#include "streams.h"
#include "support/host_test.h"
#include "support/random.h"

namespace kv::test {
namespace {

using namespace h26x;
using testing::ElementsAre;

// The factors make the transform orthonormal, so a flat block has a single coefficient of 8 times
// its sample: for 255 it is 64 x 255 x 0.125 = 2040.
double Basis(int frequency, int position) {
  return (frequency == 0 ? std::sqrt(0.125) : 0.5) *
         std::cos((2 * position + 1) * frequency * std::numbers::pi / 16);
}

// Each coefficient is compared with the plain double sum over all 64 samples, so a fast transform
// may reorder its arithmetic but not change its scale, sign or truncation.
TEST(Transform, ForwardFollowsTheDefinition) {
  Random random;
  for (int round = 0; round < 20; ++round) {
    Block samples;
    for (int16_t& sample : samples) sample = static_cast<int16_t>(random.between(-255, 255));
    Block coefficients;
    ForwardDct(samples, coefficients);
    for (int k = 0; k < kBlockSize; ++k) {
      double exact = 0;
      // The quotient by 8 is the row and the remainder the column, for frequencies and samples
      // alike; swapping them for one of the two would test a transposed transform.
      for (int i = 0; i < kBlockSize; ++i) exact += samples[i] * Basis(k / 8, i / 8) * Basis(k % 8, i % 8);
      // The exact magnitude may exceed the coefficient's by 0 up to 1, with 0.001 of slack at both
      // ends for floating point. Rounding to nearest would fail here, because it sometimes gives a
      // larger magnitude than the exact one.
      ASSERT_NEAR(std::abs(exact) - std::abs(coefficients[k]), 0.5, 0.501) << k;  // truncated
      // Magnitudes alone would accept a flipped sign. A coefficient truncated to zero passes
      // whichever sign the exact value has.
      ASSERT_GE(exact * coefficients[k], 0) << k;
    }
  }
}

TEST(Transform, VectorForwardEqualsPortable) {
  Random random(6);
  for (int round = 0; round < 2000; ++round) {
    Block samples;
    // Even rounds use the whole range of differences, odd ones small values, where truncation
    // removes a larger share of each coefficient.
    const int reach = round % 2 == 0 ? 255 : 8;
    for (int16_t& sample : samples) sample = static_cast<int16_t>(random.between(-reach, reach));
    Block vector, portable;
    ForwardDct(samples, vector);
    ForwardDctPortable(samples, portable);
    ASSERT_EQ(vector, portable) << round;
  }
}

// The inverse transform's eight points in ten fractional bits, term by term as its definition lists them.
std::array<int64_t, 8> InverseEightPoints(const std::array<int64_t, 8>& x) {
  // The shift floors negative products too: -1 >> 10 is -1, where a division would give 0. The
  // results are compared exactly, so every product has to be floored in this way.
  const auto s = [](int64_t product) { return product >> 10; };  // floor(product / 1024)
  // Initialisers run from left to right and read the names before them, so b has to stay after a
  // and d. The odd-numbered inputs end in k, l, o1 and o2, the even-numbered ones in t0 to t3.
  const int64_t a = s(2896 * x[7]), d = 2 * (x[3] - x[5]), b = s(946 * (a + d)), c = s(1448 * (x[5] - x[7]));
  const int64_t p = x[1] + x[5] - x[3] - x[7], e = p + c, g = p - c, f = s(-392 * (d - a));
  const int64_t k = s(1004 * (b + e)), o1 = s(200 * (b - e)), l = s(569 * (g + f)), o2 = s(851 * (f - g));
  const int64_t h = s(1448 * x[6]), i = s(724 * x[4]), j = s(-392 * (x[2] - x[6] - h));
  const int64_t m = s(946 * (h + x[2] - x[6]));
  const int64_t t0 = x[0] + i + m, t1 = x[0] + i - m, t2 = x[0] - i + j, t3 = x[0] - i - j;
  // Places n and 7 - n share one even term and take the odd one with opposite signs, as t0 + k and
  // t0 - k do. With only x[0] set, each odd term is 0 and all eight places equal x[0].
  return {t0 + k, t3 - o2, t2 + l, t1 - o1, t1 + o1, t2 - l, t3 + o2, t0 - k};
}

// Dequantisation and the two passes, rows first unless `columnsFirst`; or the flat block of a lone DC.
Block InverseByDefinition(const QuantisedBlock& block, int quantiser, bool intra, bool columnsFirst) {
  const auto reconstructed = [&](int level) -> int64_t {
    // At quantiser 7 a level of 2 becomes 5 x 7 = 35; at 8 it becomes 5 x 8 - 1 = 39. The sign
    // goes on afterwards, and a level of 0 stays 0 rather than becoming the quantiser.
    const int magnitude = (2 * std::abs(level) + 1) * quantiser - (quantiser % 2 == 0 ? 1 : 0);
    return level == 0 ? 0 : level < 0 ? -magnitude : magnitude;
  };
  Block result;
  // For an intra block the lone DC shows as an empty mask, for an inter block as bit 0 alone. An
  // inter block with nothing sent goes through the passes instead and comes out zero, as (0 + 512)
  // >> 10 is 0.
  if (block.sent == (intra ? 0u : 1u)) {
    int64_t value = block.levels[0];
    if (!intra && value != 0) {
      // An intra level is the sample value itself, but an inter one is reconstructed and divided
      // by 8, rounded on its magnitude. Level -127 at quantiser 8 gives 255 x 8 - 1 = 2039, (2039
      // + 4) >> 3 = 255, and so -255.
      value = (std::abs(reconstructed(block.levels[0])) + 4) >> 3;
      if (block.levels[0] < 0) value = -value;
    }
    result.fill(static_cast<int16_t>(value));
    return result;
  }
  std::array<std::array<int64_t, 8>, 8> values{};  // [row][column]
  for (int index = 0; index < kBlockSize; ++index) {
    const int row = index / 8, column = index % 8, level = block.levels[index];
    const int64_t r = reconstructed(level);
    int64_t& value = values[row][column];
    if (index == 0) {
      // A lone first input goes through both passes unchanged, so the final shift by 10 turns
      // level x 1024 back into the level, and r x 128 into r / 8.
      value = intra ? int64_t{level} * 1024 : (r * 256) >> 1;
    } else if (row == 0 || column == 0) {
      // Each zero frequency takes a factor of 1 / sqrt(2), as in Basis: 256 inside the block,
      // about 181.02 on its first row and column, 128 at the DC.
      const double scaled = static_cast<double>(r) * 181.01933598375618;
      // The cast drops the fraction, so the half added away from zero makes it round to nearest.
      // Level 1 at quantiser 9 gives r = 27, scaled to 4887.52, which becomes 4888 and not 4887.
      value = static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    } else {
      value = r * 256;
    }
  }
  const auto transposed = [](const std::array<std::array<int64_t, 8>, 8>& lines) {
    std::array<std::array<int64_t, 8>, 8> t{};
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) t[j][i] = lines[i][j];
    }
    return t;
  };
  // Each pass transforms lines and hands them over crosswise.
  auto lines = columnsFirst ? transposed(values) : values;
  // Each pass floors its products, so rows first and columns first can differ in the last bit.
  // That is why the order is a parameter and not a detail.
  for (auto& line : lines) line = InverseEightPoints(line);
  lines = transposed(lines);
  for (auto& line : lines) line = InverseEightPoints(line);
  // The lines are now rows when the columns went first, else columns.
  for (int index = 0; index < kBlockSize; ++index) {
    const int64_t y = columnsFirst ? lines[index / 8][index % 8] : lines[index % 8][index / 8];
    // Adding 512 rounds to nearest, with halves going up: 512 gives 1 and -512 gives 0. Nothing is
    // clipped to the range of a sample here.
    result[index] = static_cast<int16_t>((y + 512) >> 10);
  }
  return result;
}

// Levels of every extent, from the forward transform of random samples with coefficients dropped at random:
// H.261 always runs rows first; H.263 runs columns first where the levels reach row 4 or below and reach
// farther down than across, or stay left of column 4.
TEST(Transform, InverseFollowsItsFixedPointDefinition) {
  Random random(11);
  for (int round = 0; round < 6000; ++round) {
    const bool intra = round % 2 == 0;
    // 31 shares no factor with 2 or 3, so each quantiser meets intra and inter blocks, and both
    // reaches, within 186 rounds.
    const int quantiser = round % 31 + 1;
    Block samples;
    const int reach = round % 3 == 0 ? 255 : 30;
    for (int16_t& sample : samples) {
      // Intra blocks hold samples, which are never negative; the smaller reach affects only the
      // inter differences.
      sample = static_cast<int16_t>(intra ? random.between(0, 255) : random.between(-reach, reach));
    }
    Block coefficients;
    ForwardDct(samples, coefficients);
    const int keep = random.between(0, 64);  // of every 64 coefficients
    for (int index = 1; index < kBlockSize; ++index) {
      // A keep of 0 drops every coefficient but the DC, which the loop leaves out, and 64 drops
      // none. The rounds thus run from lone DCs to full blocks.
      if (random.between(1, 64) > keep) coefficients[index] = 0;
    }
    QuantisedBlock block;
    Quantise(coefficients, quantiser, intra, block);

    int lastRow = 0, lastColumn = 0;
    for (int position = 0; position < kBlockSize; ++position) {
      // Bits of the mask count in zigzag order while levels are stored row by row, so kZigzag has
      // to turn a bit's position into a row and column.
      if ((block.sent >> position & 1) == 0) continue;
      lastRow = std::max(lastRow, kZigzag[position] / 8);
      lastColumn = std::max(lastColumn, kZigzag[position] % 8);
    }
    const bool columnsFirst = lastRow >= 4 && (lastColumn < 4 || lastRow < lastColumn);
    ASSERT_EQ(DequantiseIdct(block, quantiser, intra, PassOrder::RowsFirst),
              InverseByDefinition(block, quantiser, intra, false))
        << round;
    ASSERT_EQ(DequantiseIdct(block, quantiser, intra, PassOrder::ByExtent),
              InverseByDefinition(block, quantiser, intra, columnsFirst))
        << round;
  }
}

TEST(Quantiser, DividesEveryCoefficientExactly) {
  for (int quantiser = 1; quantiser <= 31; ++quantiser) {
    // 64 blocks of consecutive values cover every coefficient from -2048 to 2047. They are
    // quantised as inter blocks, so index 0 is divided like the rest.
    for (int first = -2048; first < 2048; first += kBlockSize) {
      Block coefficients;
      for (int i = 0; i < kBlockSize; ++i) coefficients[i] = static_cast<int16_t>(first + i);
      QuantisedBlock block;
      Quantise(coefficients, quantiser, false, block);
      for (int i = 0; i < kBlockSize; ++i) {
        // Even quantisers add 1 first. At 8, a coefficient of 23 gives (23 + 1 - 8) / 16 = 1 and
        // 22 gives 15 / 16 = 0. At 1, 2048 gives 1023, which is held to 127.
        const int level =
            std::clamp((std::abs(first + i) + (quantiser + 1) % 2 - quantiser) / (2 * quantiser), 0, 127);
        ASSERT_EQ(block.levels[i], first + i < 0 ? -level : level) << first + i << " by " << quantiser;
      }
    }
  }
}

TEST(Quantiser, VectorEqualsPortable) {
  Random random(4);
  for (int round = 0; round < 2000; ++round) {
    const int reach = round % 3 == 0 ? 4095 : round % 3 == 1 ? 300 : 20;  // large, middling or sparse levels
    Block coefficients;
    for (int16_t& value : coefficients) value = static_cast<int16_t>(random.between(-reach, reach));
    const int quantiser = round % 31 + 1;
    const bool intra = round % 2 == 0;
    QuantisedBlock vector, portable;
    Quantise(coefficients, quantiser, intra, vector);
    QuantisePortable(coefficients, quantiser, intra, portable);
    ASSERT_EQ(vector.levels, portable.levels) << round;
    // The mask is compared as well as the levels, because the inverse transform's choice between
    // the flat block and the two passes depends on it.
    ASSERT_EQ(vector.sent, portable.sent) << round;
  }
}

TEST(Quantiser, RisesForLumaThatWouldClipButNotForAnIntraMean) {
  MacroblockSamples white;
  for (BlockSamples& block : white) block.fill(255);
  // An intra DC is not divided by the quantiser, so it cannot overflow at 1 and the quantiser
  // stays there. The level for samples of 255 stops at 254.
  const QuantisedMacroblock intra = QuantiseMacroblock(white, {}, true, 1, 31);
  EXPECT_EQ(intra.quantiser, 1);
  for (const QuantisedBlock& block : intra.blocks) EXPECT_EQ(block.levels[0], 254);

  EXPECT_EQ(QuantiseMacroblock(white, {}, false, 1, 31).quantiser, 8);
  // Source and prediction change places, so the difference is -255. The limit of 3 still leaves
  // (2040 - 3) / 6 = 339, which is clipped to 127 before the sign returns.
  const QuantisedMacroblock held = QuantiseMacroblock({}, white, false, 1, 3);
  EXPECT_EQ(held.quantiser, 3);
  EXPECT_EQ(held.blocks[0].levels[0], -127);
}

// An inter block that differs by 255 everywhere has the coefficient 2040, and one of 100 has 800: at
// quantiser 7 the levels are (2040 - 7) / 14 = 145, past the limit of 127, and (800 - 7) / 14 = 56. At 8,
// (2040 + 1 - 8) / 16 = 127 fits. Chroma never raises the quantiser; its levels are clipped.
TEST(Quantiser, AtSevenRisesAsFarAsAllowedWhereLumaWouldClip) {
  const struct {
    int lumaDifference, chromaDifference, limit;
    int quantiser, lumaLevel, chromaLevel;
  } kCases[] = {
      {255, 0, 9, 8, 127, 0},
      {255, 0, 7, 7, 127, 0},
      {100, 0, 9, 7, 56, 0},
      {0, 255, 9, 7, 0, 127},
  };
  for (const auto& c : kCases) {
    MacroblockSamples source;
    for (int index = 0; index < kBlocksPerMacroblock; ++index) {
      source[index].fill(static_cast<uint8_t>(index < kLumaBlocks ? c.lumaDifference : c.chromaDifference));
    }
    // The empty prediction is all zeros, so the filled source is itself the difference.
    const QuantisedMacroblock macroblock = QuantiseMacroblock(source, {}, false, 7, c.limit);
    EXPECT_EQ(macroblock.quantiser, c.quantiser) << c.lumaDifference << " " << c.limit;
    EXPECT_EQ(macroblock.blocks[0].levels[0], c.lumaLevel) << c.lumaDifference << " " << c.limit;
    EXPECT_EQ(macroblock.blocks[5].levels[0], c.chromaLevel) << c.lumaDifference << " " << c.limit;
  }
}

template <SampleGrid kGrid>
void ExpectVectorSadEqualsPortable() {
  const Bytes noise = Random(7).bytes(64 * 16);
  const PlaneView<const uint8_t> plane{noise.data(), 64, 64, 16};
  const BlockMatcher<kGrid> block(plane);
  // Column 48 is the last where a window 16 wide still fits into the 64 columns.
  for (int x = 1; x <= 48; ++x) {
    const auto other = plane.window(x, 0, 16, 16);
    const int sad = block.sumOf(other, [](int difference) { return std::abs(difference); });
    // A limit just above the true sum demands the exact sum.
    EXPECT_EQ(block.sad(other, sad + 1), sad);
    // Once the sum reaches the limit the search may give up early, so the result is only promised
    // to be no lower than the limit.
    EXPECT_GE(block.sad(other, sad / 3), sad / 3);
  }
}

TEST(BlockMatcher, VectorSadEqualsPortable) {
  ExpectVectorSadEqualsPortable<SampleGrid::Full>();
  ExpectVectorSadEqualsPortable<SampleGrid::Subsampled>();
  ExpectVectorSadEqualsPortable<SampleGrid::Quincunx>();
}

template <int kSide>
void ExpectVectorInterpolationEqualsPortable() {
  const Bytes noise = Random(9).bytes(48 * 40);
  const PlaneView<const uint8_t> plane{noise.data(), 48, 48, 40};
  // The vectors are in half samples: across, down, both ways, both ways with negative components,
  // and one whole sample, which needs no interpolation.
  for (const MotionVector vector : {MotionVector{1, 0}, {0, 1}, {1, 1}, {-1, -1}, {2, 0}}) {
    // The window is one row and column larger than the block, for the neighbours to the right and
    // below. The strict bound keeps its extra column inside the 48, and x % 20 keeps its last row
    // inside the 40. Steps of 3 vary the alignment.
    for (int x = 0; x + kSide < 48; x += 3) {
      const auto from = plane.window(x, x % 20, kSide + 1, kSide + 1);
      ASSERT_EQ(InterpolateHalfPelBlock<kSide>(from, vector),
                InterpolateHalfPelBlockPortable<kSide>(from, vector))
          << kSide << " at " << x << ", vector " << vector.x << ", " << vector.y;
    }
  }
}

TEST(HalfSampleInterpolation, VectorEqualsPortable) {
  ExpectVectorInterpolationEqualsPortable<8>();
  ExpectVectorInterpolationEqualsPortable<16>();
}

using CostBoundsTest = HostTest;

TEST_F(CostBoundsTest, VectorBoundsEqualPortable) {
  YuvPicture reference(kQcif);
  Random random(3);
  // The border is filled too, since the positions drawn below start as far out as -kBorder.
  for (int y = -YuvPicture::kBorder; y < kQcif.height + YuvPicture::kBorder; ++y) {
    for (int x = -YuvPicture::kBorder; x < kQcif.width + YuvPicture::kBorder; ++x) {
      reference.y.at(x, y) = static_cast<uint8_t>(random.between(0, 255));
    }
  }
  CostBounds bounds(kQcif);
  // The bounds are measured from the finished reference, so this has to come after the fill and
  // before the first run.
  bounds.measure(reference);
  for (int round = 0; round < 500; ++round) {
    const MacroblockPosition at{random.between(0, 10), random.between(0, 8)};
    const CostBounds::QuarterSums sums = CostBounds::SumQuarters(reference.luma(at));
    const int x = random.between(-YuvPicture::kBorder, kQcif.width - kMacroblockSide);
    const int y = random.between(-YuvPicture::kBorder, kQcif.height - kMacroblockSide);
    const CostBounds::Run run = bounds.run(sums, x, y);
    ASSERT_EQ(run, bounds.runPortable(sums, x, y)) << x << ", " << y;
    // An entry's own value and the one above it test the edge of the comparison. 65535, 65536 and
    // INT_MAX would expose a limit narrowed to 16 bits.
    for (const int limit : {0, 1, int{run[round % 32]}, int{run[round % 32]} + 1, random.between(0, 20000),
                            65535, 65536, INT_MAX}) {
      ASSERT_EQ(CostBounds::Below(run, limit), CostBounds::BelowPortable(run, limit)) << limit;
    }
  }
}

using ColourConversion = HostTest;

TEST_F(ColourConversion, TakesEachRgbLayoutToFullRange) {
  const struct {
    SourceLayout layout;
    Bytes pixel;
    int y, cb, cr;
  } kCases[] = {
      {SourceLayout::Rgb32, {9, 255, 255, 255}, 254, 128, 128},
      {SourceLayout::Rgb32, {9, 255, 0, 0}, 76, 85, 255},
      {SourceLayout::Rgb24, {0, 0, 0}, 0, 128, 128},
      {SourceLayout::Rgb24, {0, 0, 255}, 29, 255, 107},
      {SourceLayout::Rgb16, {0x83, 0xE0}, 145, 46, 24},
  };
  for (const auto& c : kCases) {
    YuvPicture picture(kSqcif);
    // The source is a single pixel with a row stride of 0, so reading a second column or row would
    // leave the data.
    ConvertToYuv420({c.layout, {c.pixel.data(), 0, 1, 1}}, picture);
    // The odd column and row are doubled; the rest of the macroblock is grey, and the next is untouched.
    EXPECT_THAT((std::array{picture.y.at(1, 1), picture.cb.at(0, 0), picture.cr.at(0, 0)}),
                ElementsAre(c.y, c.cb, c.cr));
    // Samples 2 and 15 lie in the padded macroblock and are 128; column 16 starts the next one and
    // keeps the 0 of a new picture.
    EXPECT_THAT(
        (std::array{picture.y.at(2, 0), picture.y.at(0, 2), picture.y.at(15, 15), picture.y.at(16, 0)}),
        ElementsAre(128, 128, 128, 0));
  }
}

TEST_F(ColourConversion, VectorEqualsPortable) {
  Random random(5);
  // Odd sizes need the last column or row doubled, and the narrow ones leave pixels over for the
  // code that follows the vector loop.
  for (const auto& [width, height] : {std::pair{352, 288}, {351, 287}, {47, 33}, {15, 3}, {1, 1}}) {
    const Bytes pixels = random.bytes(size_t{4} * width * height);
    const SourceFrame source{SourceLayout::Rgb32, {pixels.data(), 4 * width, width, height}};
    YuvPicture vector(kCif), portable(kCif);
    ConvertToYuv420(source, vector);
    ConvertToYuv420Portable(source, portable);
    EXPECT_EQ(PlanesOf(vector), PlanesOf(portable)) << width << " x " << height;
  }
}

TEST_F(ColourConversion, MovesPackedChromaBetweenTheLumaPairs) {
  // Two rows of four pixels, each pair stored as luma, Cb, luma, Cr.
  const Bytes rows{1, 10, 2, 200, 3, 50, 4, 220, 5, 20, 6, 210, 7, 61, 8, 240};
  YuvPicture picture(kSqcif);
  ConvertToYuv420({SourceLayout::Yuvs, {rows.data(), 8, 4, 2}}, picture);
  EXPECT_THAT(std::span(picture.y.row(1), 5), ElementsAre(5, 6, 7, 8, 128));
  // Both rows are averaged and each chroma sample moves a quarter of the way to its right
  // neighbour: (3 x (10 + 20) + 50 + 61) / 8 = 25. The last pair has no neighbour and keeps its
  // own mean, 55.5, rounded to 56.
  EXPECT_THAT(std::span(picture.cb.row(0), 3), ElementsAre(25, 56, 128));
  EXPECT_THAT(std::span(picture.cr.row(0), 2), ElementsAre(211, 230));
  ConvertToYuv420({SourceLayout::Yuvu, {rows.data(), 8, 4, 2}}, picture);
  // This layout's chroma is signed, so the same bytes land 128 away: 25 becomes 153 here, and 211
  // becomes 83 in Cr.
  EXPECT_THAT(std::span(picture.cb.row(0), 2), ElementsAre(153, 184));
  EXPECT_THAT(std::span(picture.cr.row(0), 2), ElementsAre(83, 102));
}

}  // namespace
}  // namespace kv::test
