// The motion estimator's rules, held against values worked out by hand: which macroblocks a refresh takes,
// when a picture counts as a new scene, the sub-sample planes it predicts from and the block differences it
// measures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vq_transform/tmc/block_search.h"
#include "vq_transform/tmc/interpolator.h"
#include "vq_transform/tmc/motion_estimator.h"
#include "vq_transform/tmc/stream.h"

namespace kv::tmc {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Refreshed = std::vector<int>;

class Estimator {
 public:
  explicit Estimator(PictureSize size)
      : source_(size.width, size.height), pool_(size), motion_(kPortableKernels, size, true), size_(size) {}

  // The macroblocks refreshed in one predicted picture, each as often as it is coded: twice where a slice
  // break takes it back. With `searched`, the others are searched, and any intra cost beats a source of
  // white against a black reference.
  Refreshed code(int refreshPeriod, int codings = 1, bool searched = false) {
    source_.fill(255);
    motion_.beginPicture(source_.view(), pool_, CodingMode::Fast, refreshPeriod);
    motion_.beginSlice();
    Refreshed refreshed;
    const int columns = size_.width / kMacroblockSize;
    for (int address = 0; address < MacroblockCount(size_); ++address) {
      const MacroblockPosition at{address, address % columns * kMacroblockSize,
                                  address / columns * kMacroblockSize};
      for (int i = 0; i < codings; ++i) {
        if (motion_.checkIntraRefresh(at)) {
          refreshed.push_back(address);
        } else if (searched) {
          EXPECT_EQ(motion_.chooseMacroblockMode(at, 4, 0).mode, MacroblockMode::Intra);
        }
      }
    }
    motion_.advanceRefreshPeriod();
    return refreshed;
  }

  TmcMotionEstimator& motion() { return motion_; }

 private:
  Plane<uint8_t> source_;
  TmcPicturePool pool_;
  TmcMotionEstimator motion_;
  PictureSize size_;
};

TEST(TmcMotionEstimator, RefreshTakesEveryMacroblockOncePerPeriodInRasterOrder) {
  struct Case {
    int period;
    std::vector<Refreshed> pictures;
  };
  // Four macroblocks; the k-th picture of a period P takes ceil((k - 1) x 4 / P) to ceil(k x 4 / P) - 1.
  for (const auto& [period, pictures] : {
           Case{4, {{0}, {1}, {2}, {3}, {0}}},
           {3, {{0, 1}, {2}, {3}, {0, 1}}},
           {6, {{0}, {1}, {}, {2}, {3}, {}, {0}}},
           {0, {{}, {}, {}}},
       }) {
    SCOPED_TRACE(period);
    Estimator estimator({32, 32});
    for (const Refreshed& expected : pictures)
      EXPECT_THAT(estimator.code(period), ElementsAreArray(expected));
  }

  Estimator estimator({32, 32});
  EXPECT_THAT(estimator.code(4), ElementsAre(0));
  EXPECT_THAT(estimator.code(4), ElementsAre(1));
  estimator.motion().resetAfterIntraFrame();
  EXPECT_THAT(estimator.code(4), ElementsAre(0)) << "an intra picture starts the cycle again";
}

TEST(TmcMotionEstimator, RefreshSurvivesTheSliceBreakThatTakesItsMacroblockBack) {
  constexpr int kFlatIntraType = 33;
  // Refreshed macroblocks are large, so they often overfill a small packet and begin the next one.
  for (const uint32_t packetSize : {100, 5}) {
    SCOPED_TRACE(packetSize);
    const test::Clip clip{.width = 80, .height = 64};
    const auto frames = CodeClip(clip, 12, {.dataRate = 600, .frameRate = 2, .packetSize = packetSize});
    int predicted = 0;
    for (const StreamFrame& frame : frames) {
      if (frame.skipped() || frame.isKey) continue;
      // Twenty macroblocks over ten pictures, two a picture.
      const std::vector<int>& types = frame.macroblockTypes;
      EXPECT_EQ(std::ranges::count(types, kFlatIntraType), 2);
      EXPECT_EQ(std::ranges::find(types, kFlatIntraType) - types.begin(), predicted++ % 10 * 2);
    }
    EXPECT_GE(predicted, 6);
  }
}

TEST(TmcMotionEstimator, AMacroblockCodedAgainIsRefreshedAgainAndCountedOnce) {
  Estimator small({32, 32});
  EXPECT_THAT(small.code(4, 2), ElementsAre(0, 0));
  EXPECT_THAT(small.code(4, 2), ElementsAre(1, 1));

  // Of 100 macroblocks, 50 refreshed and 50 found intra.
  Estimator estimator({160, 160});
  EXPECT_EQ(estimator.code(2, 2, true).size(), 100u);
  EXPECT_FALSE(estimator.motion().isSceneCut(0)) << "no more than all of them are intra";
  for (int i = 0; i < 50; ++i) estimator.motion().decrementIntraCount();
  EXPECT_FALSE(estimator.motion().isSceneCut(100)) << "half of them are intra";
}

TEST(TmcMotionEstimator, SceneCutNeedsMoreIntraMacroblocksThanItsThreshold) {
  struct Case {
    int intra;  // of 100 macroblocks
    int percent;
    bool cut;
  };
  // The threshold is 50 + trunc((100 - percent) / 2) percent.
  for (const auto [intra, percent, cut] : {Case{50, 100, false},
                                           {51, 100, true},
                                           {51, 99, true},
                                           {51, 98, false},
                                           {100, 0, false},
                                           {100, 2, true},
                                           {75, 50, false},
                                           {76, 50, true}}) {
    SCOPED_TRACE(testing::Message() << intra << " intra at " << percent << "%");
    Estimator estimator({160, 160});
    // Refreshed macroblocks count as intra, and so does every macroblock with a period of one picture.
    EXPECT_EQ(estimator.code(1).size(), 100u);
    for (int i = intra; i < 100; ++i) estimator.motion().decrementIntraCount();
    EXPECT_EQ(estimator.motion().isSceneCut(percent), cut);
  }
}

TEST(TmcBlockSearch, EffortFollowsHowFarTheNeighbouringVectorsDisagree) {
  using enum SearchEffort;
  using Neighbour = std::optional<Vector>;
  struct Case {
    Neighbour left, top, topRight, topLeft, leftOfLeft;
    bool leftIsIntra;
    SearchEffort effort;
  };
  const Vector zero{};
  // Level 2 x floor((d + 5) / 6) for the largest difference d in sixths, raised to a floor of 4 or 6: up to
  // 4 a local walk, 6 neighbours too, 8 and more the widest search.
  for (const auto& [left, top, topRight, topLeft, leftOfLeft, leftIsIntra, effort] : {
           Case{zero, zero, zero, zero, zero, true, Wide},
           // The left one, and the one left of it, without the one above.
           {zero, {}, {}, {}, Vector{12, 0}, false, Neighbours},
           {zero, {}, {}, {}, Vector{19, 0}, false, Wide},
           {zero, {}, {}, {}, {}, false, Wide},
           // Left, above and above right (or above left in its place).
           {zero, zero, Vector{12, 0}, {}, {}, false, Local},
           {zero, zero, Vector{13, 0}, {}, {}, false, Neighbours},
           {zero, Vector{0, -18}, Vector{6, 0}, {}, {}, false, Neighbours},
           {zero, zero, Vector{0, -19}, {}, {}, false, Wide},
           {zero, zero, {}, Vector{13, 0}, {}, false, Neighbours},
           {zero, zero, Vector{6, 0}, Vector{100, 0}, {}, false, Local},
           // Left and above alone.
           {zero, zero, {}, {}, Vector{100, 0}, false, Neighbours},
           {zero, Vector{19, 0}, {}, {}, {}, false, Wide},
           // Without the left one.
           {{}, zero, zero, zero, {}, false, Neighbours},
           {{}, Vector{0, 18}, zero, {}, {}, false, Neighbours},
           {{}, zero, Vector{19, 0}, {}, {}, false, Wide},
           {{}, zero, {}, zero, {}, false, Wide},
       }) {
    // The macroblock at (32, 16); each neighbour is a 4x4 block next to its top-left corner.
    VectorField field({64, 48});
    field.beginSlice();
    const auto store = [&](const Neighbour& vector, int x, int y) {
      if (vector) field.store({x, y, 4, 4}, *vector);
    };
    store(left, 28, 16);
    store(top, 32, 12);
    store(topRight, 48, 12);
    store(topLeft, 28, 12);
    store(leftOfLeft, 12, 16);
    EXPECT_EQ(ChooseSearchEffort(field, {6, 32, 16}, leftIsIntra), effort)
        << testing::PrintToString(std::vector{left, top, topRight, topLeft, leftOfLeft});
  }
}

TEST(TmcKernels, DifferencesReachTheirLargestSumInEveryShape) {
  const std::vector<uint8_t> black(16 * 16, 0), white(16 * 16, 255);
  for (const Kernels* kernels : {&kPortableKernels, &kSse2Kernels}) {
    for (size_t i = 0; i < kPartitionSizes.size(); ++i) {
      const auto [width, height] = kPartitionSizes[i];
      EXPECT_EQ(kernels->sad[i]({black.data(), 16}, {white.data(), 16}), 255 * width * height);
      EXPECT_EQ(kernels->sad[i]({white.data(), 16}, {white.data(), 16}), 0);
    }
  }
}

// A phase weighs a = s(x, y), b = s(x + 1, y), c = s(x, y + 1) and d = s(x + 1, y + 1).
TEST(TmcInterpolator, PhasesWeighTheirFourSamplesAsDefined) {
  TmcPicture reference({16, 16}, TmcPicturePool::kBorder);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t& sample = reference.luma.at(x, y);
      if (y < 4) sample = x < 8 ? 0 : 255;    // a = c = 0, b = d = 255 at (7, 1)
      if (y >= 12) sample = x < 8 ? 10 : 11;  // a = c = 10, b = d = 11 at (7, 13)
      if (x == 9 && y == 9) sample = 255;     // only d = 255 at (8, 8)
      if (x == 7 && y == 9) sample = 200;
      reference.chroma[0].at(x / 2, y / 2) = static_cast<uint8_t>(x / 2 + 16 * (y / 2));
    }
  }
  struct Case {
    int x, y;
    Vector vector;
    int sample;
  };
  for (const Kernels* kernels : {&kPortableKernels, &kSse2Kernels}) {
    TmcInterpolator interpolator(*kernels, {16, 16}, true);
    interpolator.prepareReferencePlanes(reference);
    for (const auto [x, y, vector, sample] : {Case{7, 1, {3, 0}, 128},
                                              {7, 1, {2, 0}, 85},
                                              {7, 1, {4, 0}, 170},
                                              {8, 8, {3, 3}, 64},
                                              {8, 8, {2, 2}, 43},
                                              {8, 8, {4, 4}, 85},
                                              {7, 13, {2, 0}, 10},
                                              {7, 13, {4, 0}, 11},
                                              // Whole samples toward minus infinity, the rest a phase.
                                              {8, 1, {-3, 0}, 128},
                                              {8, 1, {-4, 0}, 85},
                                              {8, 1, {-2, 0}, 170},
                                              {9, 9, {-2, -2}, 85}}) {
      SCOPED_TRACE(testing::Message() << vector.x << ", " << vector.y);
      EXPECT_EQ(interpolator.luma(x, y, vector).data[0], sample);
    }

    // Chroma halves the whole samples toward zero, and keeps the phase of luma.
    TmcPicture target({16, 16});
    interpolator.predictPartition({8, 8, 4, 4}, {-6, 6}, target);
    EXPECT_EQ(target.luma.at(8, 8), 200);
    EXPECT_EQ(target.chroma[0].at(4, 4), 68) << "(-1, 1) samples move chroma by (0, 0)";
    interpolator.predictPartition({8, 8, 4, 4}, {-2, 4}, target);
    EXPECT_EQ(target.chroma[0].at(4, 4), (2 * 68 + 3 * 69 + 3 * 84 + 4 * 85 + 6) / 12);
  }
}

}  // namespace
}  // namespace kv::tmc
