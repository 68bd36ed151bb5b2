/*
 * Checks that the fast scaling kernels give exactly the pixels of their portable forms, first
 * narrowing a row and then blending several rows into one. Both steps take their weights from the
 * same Taps, built for one pair of sizes, which may shrink or enlarge. The listed sizes run first
 * and random ones fill the remaining rounds.
 */
#include "standin/graphics/scaling.h"

#include <gtest/gtest.h>

#include "support/random.h"

namespace kv::test {
namespace {

using standin::PlainPixel;
using standin::Taps;

std::vector<PlainPixel> RandomPixels(Random& random, size_t count) {
  std::vector<PlainPixel> pixels(count);
  for (PlainPixel& pixel : pixels) pixel = random.next();
  return pixels;
}

TEST(ScalingKernels, LanesGiveThePortableSums) {
  Random random(26);
  const std::pair<int, int> kSizes[] = {{720, 352}, {576, 288}, {720, 704}, {64, 720}, {48, 576}, {5, 3},
                                        {7, 7},     {300, 17},  {1, 9},     {33, 2},   {5, 1},    {3, 1}};
  for (int round = 0; round < 40; ++round) {
    const auto [from, to] = round < std::ssize(kSizes)
                                ? kSizes[round]
                                : std::pair{random.between(1, 900), random.between(1, 900)};
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    const Taps taps(from, to);
    const std::vector<PlainPixel> row = RandomPixels(random, from + 1);  // the reader may look one beyond
    // The span is half open and never empty: with one output pixel it is 0 to 1.
    const int left = random.between(0, to - 1), right = random.between(left + 1, to);
    std::vector<PlainPixel> portable(to), lanes(to);
    standin::NarrowRowPortable(row.data(), taps, left, right, portable.data());
    standin::NarrowRow(row.data(), taps, left, right, lanes.data());
    EXPECT_EQ(lanes, portable);

    const int width = random.between(1, 37);
    std::vector<std::vector<PlainPixel>> rows;
    std::vector<const PlainPixel*> starts;
    // Growing the outer vector moves the inner ones, but their pixel buffers stay where they are,
    // so the pointers already collected remain valid.
    for (int k = 0; k < taps.count(); ++k)
      starts.push_back(rows.emplace_back(RandomPixels(random, width)).data());
    const int output = random.between(0, to - 1);
    std::vector<PlainPixel> blendedPortable(width), blended(width);
    standin::BlendRowsPortable(starts.data(), taps.weights(output), taps.count(), width,
                               blendedPortable.data());
    standin::BlendRows(starts.data(), taps.weights(output), taps.count(), width, blended.data());
    EXPECT_EQ(blended, blendedPortable);
  }
}

}  // namespace
}  // namespace kv::test
