#include "dv/common/lanes.h"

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
