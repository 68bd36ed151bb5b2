#include "dv/common/lanes.h"

#include "dv/decoder/pixel_writers.h"
#include "support/random.h"

#include <gtest/gtest.h>

namespace kv::dv {
namespace {

template <int Factor>
void ExpectExactProducts() {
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
      std::vector<uint8_t> lanes(size_t{2} * kFrameWidth * variant->height()), portable = lanes;
      const PlaneView<uint8_t> lanesPicture{lanes.data(), 2 * kFrameWidth, kFrameWidth, variant->height()};
      const PlaneView<uint8_t> portablePicture{portable.data(), 2 * kFrameWidth, kFrameWidth,
                                               variant->height()};
      for (size_t sequence = 0; sequence < variant->sequenceCount; ++sequence) {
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
