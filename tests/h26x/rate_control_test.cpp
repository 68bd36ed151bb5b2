// How the H.263 encoder chooses its quantisers under a data rate, against values worked by hand from the
// definitions of the two rate controls.
#include <gmock/gmock.h>

#include "h26x/common/rate_model.h"
#include "h26x/h263/h263_tmn_control.h"
#include "h26x/h263/h263_yoyo_control.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

using namespace h26x;

// In start-up, a key picture may take one frame budget for each frame time that a third of the credit of
// 3 s lasts, as long as that stays at about 8 bits a sample.
TEST(TmnRateControl, FirstKeyPictureAimsAtSeveralFrameBudgets) {
  const struct {
    uint32_t bytesPerSecond, frameMilliseconds;
    double frameBudget, target;
  } kCases[] = {
      {9600, 66, 5068, 15 * 5068.0},     // 15 a second at 0.2 bits a sample: below the cap of 40
      {25344, 125, 25344, 8 * 25344.0},  // 8 a second at 1 bit: at the cap of 8
      {96000, 66, 50688, 4 * 50688.0},   // 15 a second at 2 bits: the cap of 4
      {253440, 125, 253440, 253440},     // 10 bits: a single budget
      // 2.5 a second: 3 / (3 x 0.4) falls just short of 2.5 in binary, so the multiple is 2, not 3.
      {2000, 400, 6400, 2 * 6400.0},
      {10000, 100, 8000, 10 * 8000.0},  // 10 a second at 0.32 bits: below the cap of 25
  };
  for (const auto& c : kCases) {
    RateBuffer buffer(kQcif);
    buffer.setRate({c.bytesPerSecond, c.frameMilliseconds, 0});
    EXPECT_EQ(buffer.frameBits(), c.frameBudget) << c.bytesPerSecond;
    EXPECT_EQ(buffer.keyTarget(), c.target) << c.bytesPerSecond;
  }
}

// Each picture starts from the K and C with which the picture before it ended, and a picture ends at its last
// macroblock. With a budget of 3510 bits over 99 macroblocks of deviation 10 and C at 0, a K of 0.5 gives
// trunc((sqrt(10 x 0.5 x 990 x 256 / 3510) + 1) / 2) = 10. Observations of K = 4 (quantiser 10, 256 texture
// bits) over the whole picture take K to 4, and then trunc((sqrt(10 x 4 x 990 x 256 / 3510) + 1) / 2) = 27;
// over all but the last macroblock they leave K where it was.
TEST(MacroblockRateModel, NextPictureStartsFromWhereTheLastOneEnded) {
  const struct {
    int observed;
    int quantiser;
  } kCases[] = {{0, 10}, {98, 10}, {99, 27}};
  const std::vector<int> deviations(99, 10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.observed);
    MacroblockRateModel model(0);
    model.startPicture(3510, 1, deviations);
    EXPECT_EQ(model.quantiser(), 10);
    for (int i = 0; i < c.observed; ++i) model.update({.quantiser = 10, .bits = 256, .textureBits = 256});
    model.startPicture(3510, 1, deviations);
    EXPECT_EQ(model.quantiser(), c.quantiser);
  }
}

using TmnRateControlTest = HostTest;

// Floors are set unless the rate gives at most 1 bit a sample to a frame (and the last quantiser was 4 or
// more), and that is the rate before the frame's bits are rounded down: 47284 bytes a second at 67 ms give
// 25344.224 bits to the 25344 samples of QCIF. All three rates aim the first key picture at 202752 bits, 8
// frame budgets at 1 bit a sample and 4 at 2 bits. With every macroblock at activity 10 the model's first
// quantiser is then trunc((sqrt(10 x 0.5 x 990 x 256 / 202702) + 1) / 2) = 1, below the floor of
// trunc(1.5 + 70 / 95) = 2.
TEST_F(TmnRateControlTest, FloorsGoByTheRateBeforeItIsRounded) {
  const struct {
    uint32_t bytesPerSecond, frameMilliseconds;
    int quantiser;
  } kCases[] = {{25344, 125, 1}, {47284, 67, 2}, {96000, 66, 2}};
  YuvPicture source(kQcif);
  const YuvPicture reference(kQcif);
  for (int y = 0; y < kQcif.height; ++y) {
    for (int x = 0; x < kQcif.width; ++x) source.y.at(x, y) = x % 2 == 0 ? 118 : 138;
  }
  H263MotionSearchState motion(kQcif);
  motion.markAllIntra({source, reference, kQcif.grid(), kQcif.width, kQcif.height, false, false});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytesPerSecond);
    const FrameRequest request{.number = 0, .rate = {c.bytesPerSecond, c.frameMilliseconds, 0}};
    const PictureSequence sequence(kQcif);
    TmnRateControl tmn(kQcif, kForcedUpdatePeriod);
    ASSERT_TRUE(tmn.startTmnFrame({request, motion, kQcif.grid(), true, true}, sequence));
    EXPECT_EQ(tmn.quantiser(0), c.quantiser);
  }
}

using YoyoRateControlTest = HostTest;

// At 8000 bits a second and 10 frames a second, after one empty picture has been charged: 3 s of credit and
// 0.1 s elapsed. A raise happens once a picture takes more than its share, lowering goes no further than the
// quality's quantiser, and a picture that would leave too little of the buffer is dropped.
TEST_F(YoyoRateControlTest, CodesAgainCoarserOrFinerOrDropsByTheChannelModel) {
  const struct {
    const char* name;
    bool key;
    uint32_t quality;
    int lastQuantiser;  // of the last charged picture of the same kind
    std::vector<size_t> bits;
    const char* verdicts;  // R: code again coarser, L: finer, A: accept, D: drop
    std::vector<int> quantisers;
  } kCases[] = {
      {"raise, and no lowering after it", false, 512, 0, {4000, 80}, "RA", {9, 9}},
      {"lower to the quality's", false, 512, 12, {80, 80, 80}, "LLA", {10, 8, 8}},
      {"key pictures lower one step at a time", true, 512, 0, {80, 80, 80, 80}, "LLLA", {3, 2, 1, 1}},
      {"inter picture leaving 0.25 s", false, 0, 0, {22800}, "D", {31}},
      {"inter picture leaving 0.7 s", false, 0, 0, {19200}, "A", {31}},
      {"key picture leaving 0.25 s", true, 0, 31, {22800}, "A", {31}},
      {"key picture leaving 0.15 s", true, 0, 31, {23600}, "D", {31}},
  };
  const RateLimits rate{1000, 100, 0};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    YoyoRateControl yoyo(kQcif);
    yoyo.noteFrameQuantiser(c.lastQuantiser);
    yoyo.notePicture(1, c.key ? PictureKind::Key : PictureKind::Predicted);
    yoyo.updateFrameBuffer(rate);

    const H263MotionSearchState motion(kQcif);  // every macroblock still, so all take the frame's quantiser
    const FrameRequest request{.number = 1, .spatialQuality = c.quality, .rate = rate};
    const H263FrameState frame{request, motion, kQcif.grid(), c.key, false};
    yoyo.chooseFrameQuantiser(frame);
    std::string verdicts;
    std::vector<int> quantisers;
    for (const size_t bits : c.bits) {
      const int before = yoyo.quantiser(0);
      const YoyoRateControl::Verdict verdict = yoyo.checkFrameSize(frame, bits);
      const bool again = verdict == YoyoRateControl::Verdict::CodeAgain;
      verdicts += again                                       ? (yoyo.quantiser(0) > before ? 'R' : 'L')
                  : verdict == YoyoRateControl::Verdict::Drop ? 'D'
                                                              : 'A';
      quantisers.push_back(yoyo.quantiser(0));
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(quantisers, c.quantisers);
  }
}

// The channel model starts at frame 0 only. At 8000 bits a second and 10 frames a second, frame 0 takes
// 32000 bits, 4 s: the credit of 3 s is spent, and 0.1 s later 3.9 s more have passed on the channel than
// have elapsed. An intra picture of 80 bits after a lost reference then leaves a slack of
// 0.1 - 3.9 - 0.01 = -3.81 s, so its share 10 x -3.81 + 5 x (-5.81)^3 is below 0 and it is coded coarser
// again and again from the key quantiser 4. A new frame 0 starts the model anew, with 3 s of credit: a slack
// of 2.99 s, a share of 29.9 + 5 x 0.99^3 = 34.75 frame times, and it is coded finer.
TEST_F(YoyoRateControlTest, OnlyFrameZeroStartsTheChannelModel) {
  const struct {
    uint32_t number;
    const char* verdicts;
    std::vector<int> quantisers;
  } kCases[] = {{1, "RR", {5, 6}}, {0, "LL", {3, 2}}};
  const RateLimits rate{1000, 100, 0};
  const H263MotionSearchState motion(kQcif);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    YoyoRateControl yoyo(kQcif);
    const FrameRequest first{.number = 0, .spatialQuality = 512, .rate = rate};
    yoyo.chooseFrameQuantiser({first, motion, kQcif.grid(), true, true});
    yoyo.notePicture(32001, PictureKind::Key);
    yoyo.updateFrameBuffer(rate);

    const FrameRequest request{.number = c.number, .spatialQuality = 512, .rate = rate};
    const H263FrameState frame{request, motion, kQcif.grid(), true, true};
    yoyo.chooseFrameQuantiser(frame);
    std::string verdicts;
    std::vector<int> quantisers;
    for (int pass = 0; pass < 2; ++pass) {
      const int before = yoyo.quantiser(0);
      const bool again = yoyo.checkFrameSize(frame, 80) == YoyoRateControl::Verdict::CodeAgain;
      verdicts += !again ? 'A' : yoyo.quantiser(0) > before ? 'R' : 'L';
      quantisers.push_back(yoyo.quantiser(0));
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(quantisers, c.quantisers);
  }
}

}  // namespace
}  // namespace kv::test
