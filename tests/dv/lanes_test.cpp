/*
 * Holds the lane arithmetic, pixel writers and transforms to exact equality with scalar or
 * portable results, with no tolerance. Multiplication is tried on every 16-bit input, while the
 * writers and transforms run on random blocks. There both implementations start from the same data
 * and write to separate copies, so neither sees the other's output.
 */
#include "dv/common/lanes.h"

#include "dv/decoder/inverse_transform.h"
#include "dv/decoder/pixel_writers.h"
#include "dv/encoder/forward_transform.h"
#include "support/random.h"

#include <gtest/gtest.h>

namespace kv::dv {
namespace {

// Adding 16384, half of 32768, before the shift rounds to nearest with halves going up: a product
// of 49152 (1.5) gives 2, and -49152 gives -1. All lanes are given the same x, and the last of the
// eight is compared.
template <int Factor>
void ExpectExactProducts() {
  // The counter is an int because an int16_t could not pass INT16_MAX, and the loop would not end.
  for (int x = INT16_MIN; x <= INT16_MAX; ++x) {
    int16_t products[8];
    Times<Factor>(Lanes::All(static_cast<int16_t>(x))).store(products);
    ASSERT_EQ(products[7], (x * Factor + 16384) >> 15) << x << " times " << Factor;
  }
}

TEST(DvLanes, RotationsRoundAsIn32Bits) {
  ExpectExactProducts<kTan1>();
  ExpectExactProducts<-kTan2>();
  ExpectExactProducts<-kTan3>();
  ExpectExactProducts<kCos4>();
}

}  // namespace
}  // namespace kv::dv

namespace kv::dv {
namespace {

TEST(DvLanes, PixelWritersInLanesWriteWhatThePortableOnesWrite) {
  test::Random random(24);
  for (const DvVariant* variant : {&kDv525, &kDv625, &kDvPro625}) {
    for (const Fixed gamma : {kFixedOne, kFixedOne + kFixedOne / 4}) {
      const LumaTable table(gamma);
      // Both pictures start as zeros, two bytes a pixel, so a nonzero byte that only one writer
      // puts anywhere fails the comparison.
      std::vector<uint8_t> lanes(size_t{2} * kFrameWidth * variant->height()), portable = lanes;
      const PlaneView<uint8_t> lanesPicture{lanes.data(), 2 * kFrameWidth, kFrameWidth, variant->height()};
      const PlaneView<uint8_t> portablePicture{portable.data(), 2 * kFrameWidth, kFrameWidth,
                                               variant->height()};
      for (size_t sequence = 0; sequence < variant->sequenceCount; ++sequence) {
        // Takes segments 0, 4 and so on to 24, seven of the 27 in each sequence.
        for (int segment = 0; segment < 27; segment += 4) {
          DVSegmentWork work{};
          for (DvMacroblock& macroblock : work) {
            for (DvBlock& block : macroblock) {
              for (int16_t& sample : block.values)
                sample = static_cast<int16_t>(random.between(kSampleUnderflow, kSampleOverflow));
            }
          }
          const SegmentPlaces places = PlaceSegment(*variant, sequence, segment);
          ChoosePixelWriter(OutputFormat::k2vuy, variant->sampling, PictureSize::Full)(work, table, places,
                                                                                       lanesPicture);
          ChoosePortablePixelWriter(OutputFormat::k2vuy, variant->sampling, PictureSize::Full)(
              work, table, places, portablePicture);
        }
      }
      EXPECT_TRUE(lanes == portable) << variant->codecType << " at gamma " << gamma;
    }
  }
}

}  // namespace
}  // namespace kv::dv

namespace kv::dv {
namespace {

// Coefficients of any value, and samples of any value that a reader may store.
DvBlock RandomBlock(test::Random& random, int low, int high) {
  DvBlock block{};
  for (int16_t& value : block.values) value = static_cast<int16_t>(random.between(low, high));
  block.mode = random.next() % 2 ? DctMode::k248 : DctMode::k88;
  return block;
}

TEST(DvLanes, TransformsInLanesGiveThePortableResults) {
  using Transform = void (*)(DvBlock&);
  // The lanes version comes first, the portable one second. A failure prints the index: 0 is
  // InverseTransform, 5 is FdctReducedLuma.
  const std::pair<Transform, Transform> kTransforms[] = {
      {InverseTransform, InverseTransformPortable},
      {InverseTransformHalved, InverseTransformHalvedPortable},
      {Fdct88, Fdct88Portable},
      {Fdct248, Fdct248Portable},
      {Fdct248OneField, Fdct248OneFieldPortable},
      {FdctReducedLuma, FdctReducedLumaPortable}};
  test::Random random(26);
  for (int round = 0; round < 3000; ++round) {
    // Small values as pictures give them, and any 16 bits, where sums wrap.
    const bool any = round % 3 == 0;
    const DvBlock block = any ? RandomBlock(random, INT16_MIN, INT16_MAX) : RandomBlock(random, -256, 255);
    for (size_t t = 0; t < std::size(kTransforms); ++t) {
      // The transforms work in place, so each pair gets fresh copies and block stays as drawn for
      // ChooseDctMode below.
      DvBlock lanes = block, portable = block;
      kTransforms[t].first(lanes);
      kTransforms[t].second(portable);
      ASSERT_EQ(lanes.values, portable.values) << "transform " << t << ", round " << round;
      ASSERT_EQ(lanes.mode, portable.mode) << "transform " << t << ", round " << round;
    }
    const int threshold = random.between(-50, 5000);
    ASSERT_EQ(ChooseDctMode(block, threshold), ChooseDctModePortable(block, threshold)) << round;
  }
}

}  // namespace
}  // namespace kv::dv
