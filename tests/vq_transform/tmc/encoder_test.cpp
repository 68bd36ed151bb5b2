// The encoder core against the separate decoder: the reconstruction cannot be seen through the entry.
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "support/random.h"
#include "vq_transform/tmc/stream.h"

namespace kv::tmc {
namespace {

using test::Clip;
using testing::Each;
using testing::ElementsAre;
using testing::IsSupersetOf;

// Codes generated pictures through a Stream and checks what the decoder reads back: key flags,
// quantisers, macroblock types, vector steps, slices and sizes. Stream compares the encoder's
// reconstruction with the decoder's picture on the way, so a test with few checks of its own still
// fails when the two drift apart. A Stream carries state from picture to picture, so the order of
// its calls matters.
constexpr int kFlatIntraType = 33;
// A held stream codes its first picture again in place of the second, which would then score a low
// PSNR against the picture given.
constexpr TmcSettings kNoHold{.holdMode = HoldMode::Never};
constexpr Clip kSmall{.width = 80, .height = 64};
constexpr Clip kQcif{.width = 176, .height = 144};

template <class Field>
auto Collect(const std::vector<StreamFrame>& frames, Field field) {
  // A data member comes back from std::invoke as a const reference, which a vector cannot store,
  // hence the decay.
  std::vector<std::decay_t<std::invoke_result_t<Field, const StreamFrame&>>> values;
  for (const StreamFrame& frame : frames) values.push_back(std::invoke(field, frame));
  return values;
}

double MeanSize(std::span<const StreamFrame> frames) {
  double total = 0;
  for (const StreamFrame& frame : frames) total += static_cast<double>(frame.bytes.size());
  return total / static_cast<double>(frames.size());
}

// Tiles of 4x4 pixels that move apart from their neighbours, as only the smallest partitions can follow.
test::Picture Scattered(const test::Picture& picture) {
  // Reading from the original keeps moved tiles from being copied on, and the four pixels left
  // along each side keep the reads inside.
  test::Picture scattered = picture;
  for (int y = 4; y < picture.height - 4; ++y) {
    for (int x = 4; x < picture.width - 4; ++x) {
      // The 16 pixels of a tile share one number, which gives both offsets: 13 means 13 % 5 - 2 =
      // 1 across and 13 / 5 % 5 - 2 = 0 down.
      const uint32_t way = test::Mix(static_cast<uint32_t>(y / 4 * 1000 + x / 4));
      std::copy_n(picture.pixel(x + way % 5 - 2, y + way / 5 % 5 - 2), 4, scattered.pixel(x, y));
    }
  }
  return scattered;
}

// A frame is 0x21, the payload's length, the payload, 0xFF and zeroes up to a multiple of four:
// the second one's 1 + 1 + 3 + 1 = 6 bytes become 8. Both calls are alike, so the frames differ
// only through the state that the first leaves behind.
TEST(TmcEncoder, FlatPictureGivesTheBytesWorkedOutByHand) {
  Stream stream({16, 16});
  const test::Picture grey = test::FlatPicture(16, 16, 128, 128, 128);
  const TmcPerFrameParams params{.quality = 50, .forceKeyFrame = true};
  EXPECT_THAT(stream.code(grey, params).bytes, ElementsAre(0x21, 5, 0x60, 0x06, 0x81, 0xFF, 0x08, 0xFF));
  EXPECT_THAT(stream.code(grey, params).bytes, ElementsAre(0x21, 3, 0x80, 0x20, 0x04, 0xFF, 0, 0));
}

TEST(TmcEncoder, DecoderFollowsEveryKindOfMacroblock) {
  std::vector<StreamFrame> frames;
  for (const int quality : {0, 45, 90}) {
    for (const uint32_t packetSize : {0, 150}) {
      const Clip clip{.width = 176, .height = 144, .sceneCut = 6};
      const TmcPerFrameParams params{.quality = quality, .packetSize = packetSize};
      Stream stream({clip.width, clip.height});
      std::ranges::copy(stream.code(clip, 9, params), std::back_inserter(frames));
      // The clip ended at frame 8, so this picture follows its own unscattered form and only the
      // tiles have moved.
      frames.push_back(stream.code(Scattered(clip.frame(8)), params));
    }
  }
  std::set<int> types, steps;
  for (const StreamFrame& frame : frames) {
    types.insert(frame.macroblockTypes.begin(), frame.macroblockTypes.end());
    steps.insert(frame.vectorSteps.begin(), frame.vectorSteps.end());
  }
  EXPECT_THAT(types, IsSupersetOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, kFlatIntraType}));
  // A type from 21 to 32 must occur: with 12 and 33 as neighbours in the set both iterators stand
  // on 33 and the check fails, while a 24 between them passes.
  EXPECT_NE(types.lower_bound(21), types.find(kFlatIntraType)) << "no 16x16 intra macroblock with AC levels";
  EXPECT_THAT(steps, ElementsAre(2, 3, 6));
}

TEST(TmcEncoder, DecoderFollowsOddSizesAndVectorsThatLeaveThePicture) {
  for (const Clip& clip : {Clip{.width = 99, .height = 50, .panX = -150, .panY = 90},
                           Clip{.width = 33, .height = 47, .panX = 200, .panY = -210},
                           Clip{.width = 17, .height = 1}, Clip{.width = 1, .height = 40}}) {
    SCOPED_TRACE(clip.width);
    for (const StreamFrame& frame : CodeClip(clip, 8, {.quality = 60}, kNoHold)) {
      EXPECT_GT(frame.psnr, 34);
    }
  }
}

TEST(TmcEncoder, ExtremeSamplesStayWithinTheArithmetic) {
  test::Picture stripes = test::FlatPicture(64, 48, 0, 0, 0);
  for (int y = 0; y < 48; ++y) std::fill_n(stripes.pixel(16, y), 4 * 16, 255);
  for (const int quality : {0, 100}) {
    Stream stream({64, 48}, kNoHold);
    stream.capacity *= 2;  // noise at quantiser 0 takes more than two bytes a pixel
    // The order gives full-range jumps from one picture to the next, and brings the stripes back
    // after noise, which predicts them badly.
    for (const auto& picture :
         {stripes, test::FlatPicture(64, 48, 0, 0, 255), test::FlatPicture(64, 48, 255, 255, 0),
          test::NoisePicture(64, 48), stripes}) {
      const StreamFrame frame = stream.code(picture, {.quality = quality});
      EXPECT_GT(frame.psnr, quality == 100 ? 40 : 15);
    }
  }
}

TEST(TmcEncoder, QualitySetsTheQuantizer) {
  struct Case {
    int quality, key, predicted;
    double psnr;
  };
  // Predicted frames are three steps coarser than the key frame, 25 to 28 for quality 10, but at
  // quality 100 both stay at 0.
  for (const auto [quality, key, predicted, psnr] :
       {Case{0, 28, 31, 28}, {10, 25, 28, 30}, {100, 0, 0, 44}}) {
    const auto frames = CodeClip(kSmall, 3, {.quality = quality});
    EXPECT_THAT(Collect(frames, &StreamFrame::quantizer), ElementsAre(key, predicted, predicted));
    EXPECT_GT(frames[0].psnr, psnr);
  }
}

TEST(TmcEncoder, SubSamplePanIsPredictedWellAndASceneCutBecomesAKeyFrame) {
  Clip clip = kQcif;
  clip.sceneCut = 8;
  const auto frames = CodeClip(clip, 10, {.quality = 50});
  EXPECT_THAT(Collect(frames, &StreamFrame::isKey), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 1, 0));
  // Frame 8 was not forced, so the encoder made it a key frame itself, and it must take a key
  // frame's quantiser rather than the coarser one of a predicted frame.
  EXPECT_EQ(frames[8].quantizer, 13);
  // Frames 2 to 7 alone: the key frame, a possible repeat of it in frame 1 and the cut at 8 would
  // distort the mean.
  EXPECT_LT(5 * MeanSize(std::span(frames).subspan(2, 6)), frames[0].bytes.size());
  EXPECT_GT(frames[7].psnr, 36);
}

TEST(TmcEncoder, HoldCodesTheFirstPictureTwiceOnlyWhereItSuits) {
  struct Case {
    TmcPerFrameParams params;
    bool holds;
  };
  for (const auto& [params, holds] : {Case{{}, true},
                                      {{.dataRate = 9000, .frameRate = 14, .keyFrameRate = 5}, true},
                                      {{.dataRate = 9000, .frameRate = 14, .keyFrameRate = 4}, false},
                                      {{.dataRate = 9000, .frameRate = 10, .keyFrameRate = 30}, false}}) {
    Clip clip = kSmall;
    clip.sceneCut = 1;
    Stream stream({clip.width, clip.height});
    const auto frames = stream.code(clip, 4, params);
    // A held frame repeats reference 0 and the next one goes on with 2, so later pictures keep
    // their places in time.
    EXPECT_THAT(Collect(frames, &StreamFrame::temporalRef), ElementsAre(0, holds ? 0 : 1, 2, 3));
    EXPECT_EQ(frames[1].psnr < 25, holds) << "a held frame shows the scene before the cut";
    EXPECT_EQ(stream.encoder.settings().holdMode == HoldMode::Never, !holds);
  }
}

TEST(TmcEncoder, CodingModeLimitsThePartitionsAndNeverTheSyntaxInMidStream) {
  const auto interTypes = [](const std::vector<StreamFrame>& frames) {
    std::set<int> types;
    for (const StreamFrame& frame : frames)
      types.insert(frame.macroblockTypes.begin(), frame.macroblockTypes.end());
    // Keeps types 1 to 7: {0, 1, 4, 8, 33} becomes {1, 4}.
    return std::set<int>(types.upper_bound(0), types.lower_bound(8));
  };
  EXPECT_THAT(interTypes(CodeClip(kSmall, 5, {.forceModeZero = true})), ElementsAre(1));
  EXPECT_THAT(interTypes(CodeClip(kSmall, 5, {}, {.codingMode = CodingMode::Quadrants})), ElementsAre(1, 4));

  Stream halves({kSmall.width, kSmall.height}, {.codingMode = CodingMode::Fast});
  // The decoder took the sequence header when the stream was built, so a mode set now may bring
  // new partitions but not vector step 2, which streams started with the default settings use.
  halves.encoder.settings() = {};
  const auto frames = halves.code(kSmall, 5, {});
  EXPECT_THAT(interTypes(frames), IsSupersetOf({2, 3}));
  EXPECT_THAT(frames.back().vectorSteps, ElementsAre(3, 6));
}

TEST(TmcEncoder, SlicesFitTheirPacketsOrHoldOneMacroblock) {
  for (const StreamFrame& frame : CodeClip(kQcif, 4, {.quality = 70, .packetSize = 300})) {
    for (const auto& slice : frame.slices) EXPECT_LE(slice.bytes, 300 - 12 + 1);
    // Slices must not end too early either: a frame of 1000 bytes may have 1000 / 200 + 1 = 6 at
    // most.
    EXPECT_LE(frame.slices.size(), frame.bytes.size() / 200 + 1);
  }
  // No two macroblocks share a packet of 5 bytes, so the 5 x 4 macroblocks of 80x64 make 20
  // slices.
  for (const StreamFrame& frame : CodeClip(kSmall, 4, {.packetSize = 5})) EXPECT_EQ(frame.slices.size(), 20u);
}

TEST(TmcEncoder, PacketsBringARefreshOfEveryMacroblockInFiveSeconds) {
  const auto frames = CodeClip(kSmall, 12, {.dataRate = 600, .frameRate = 2, .packetSize = 5000});
  // Five seconds are ten pictures, so the 20 macroblocks go two a picture: picture 3 starts at (3
  // - 1) % 10 * 2 = 4, and picture 11 is back at 0. Frame 0 is a key frame and left out.
  for (size_t i = 1; i < frames.size(); ++i) {
    const std::vector<int>& types = frames[i].macroblockTypes;
    EXPECT_EQ(std::ranges::count(types, kFlatIntraType), 2);
    EXPECT_EQ(std::ranges::find(types, kFlatIntraType) - types.begin(), (i - 1) % 10 * 2);
  }
}

TEST(TmcRateControl, FirstQuantizerFollowsTheBitsPerArea) {
  // The rate is in bytes a second, which leaves 125 a frame; four times the area at the same rate
  // takes the quantiser from 26 to 30.
  const TmcPerFrameParams params{.dataRate = 1250, .frameRate = 10, .keyFrameRate = 30};
  EXPECT_EQ(CodeClip(kQcif, 1, params)[0].quantizer, 26);
  EXPECT_EQ(CodeClip({.width = 352, .height = 288}, 1, params)[0].quantizer, 30);
  EXPECT_EQ(CodeClip(kSmall, 1, {.dataRate = 1'000'000})[0].quantizer, 0);
}

TEST(TmcRateControl, MeetsTheDataRate) {
  for (const uint32_t dataRate : {1500, 6000}) {
    const auto frames = CodeClip(kSmall, 90, {.dataRate = dataRate, .frameRate = 15, .keyFrameRate = 30});
    EXPECT_NEAR(MeanSize(frames) * 15, dataRate, 0.08 * dataRate);
    // The rate has to be met by changing the quantiser, even within a frame, and not by dropping
    // frames.
    EXPECT_THAT(Collect(frames, &StreamFrame::skipped), Each(false));
    EXPECT_TRUE(std::ranges::any_of(frames, [](auto& frame) { return frame.quantizers.size() > 1; }));
  }
}

TEST(TmcRateControl, SkipsEverMoreFramesWhileOverspent) {
  const auto frames = CodeClip(kSmall, 24, {.dataRate = 10, .frameRate = 1, .keyFrameRate = 100});
  std::string pattern;
  for (const StreamFrame& frame : frames) pattern += frame.skipped() ? '.' : 'x';
  // Periods of three skipped frames, with one frame in 2, 4, 6, 8 and 10 coded.
  EXPECT_EQ(pattern, "xxxxxxx.x.x.x...x.x.....");
  // Frame 7 was skipped and frame 8 takes the number 7: a skipped frame uses up no temporal
  // reference.
  EXPECT_EQ(frames[8].temporalRef, 7);
}

TEST(TmcRateControl, CodesKeyFramesAgainUntilTheyFit) {
  // The first quantiser is far off for both: too coarse for the first and too fine for the second.
  for (const float frameRate : {8.0f, 100.0f}) {
    // A key frame rate of 1 forces both frames to be key frames, so each has to come near 20000 /
    // 8 = 2500 or 20000 / 100 = 200 bytes by itself.
    for (const StreamFrame& frame :
         CodeClip(kSmall, 2, {.dataRate = 20000, .frameRate = frameRate, .keyFrameRate = 1})) {
      EXPECT_NEAR(static_cast<double>(frame.bytes.size()) * frameRate, 20000, 5100);
    }
  }
  // A target of 8 bytes is what a single flat macroblock takes, so the search ends at the coarsest
  // quantiser and the frame is accepted as it is.
  EXPECT_EQ(CodeClip(kSmall, 1, {.dataRate = 8000, .frameRate = 1000, .keyFrameRate = 1})[0].quantizer, 31);
}

TEST(TmcRateControl, SurvivesRatesThatRoundToZero) {
  // CodeClip checks status and reconstruction, so no further check is needed. The bytes a frame
  // run from 1 / 1000 to INT32_MAX / 1e-6, about 2 x 10^15, more than 32 bits hold.
  CodeClip(kSmall, 10, {.dataRate = 100, .frameRate = 0.1f, .keyFrameRate = 4});
  CodeClip(kSmall, 10, {.dataRate = 1, .frameRate = 1000});
  CodeClip(kSmall, 10, {.dataRate = INT32_MAX, .frameRate = 1e-6f, .keyFrameRate = 3});
}

TEST(TmcEncoder, FrameThatDoesNotFitFailsAndIsFollowedByAKeyFrame) {
  Stream stream({kSmall.width, kSmall.height});
  stream.code(kSmall, 3, {});
  for (const size_t capacity : {0, 2, 40}) {
    // The old capacity goes back before the next call, which must succeed, and with a key frame
    // although none is asked for.
    const size_t enough = std::exchange(stream.capacity, capacity);
    EXPECT_EQ(stream.code(kSmall.frame(9), {.packetSize = 30}).status, Status::BadParameter);
    stream.capacity = enough;
    EXPECT_TRUE(stream.code(kSmall.frame(4), {}).isKey);
  }
}

// At the finest quantisers noise takes more than the two bytes a pixel that a frame may have, a key frame or
// a predicted one. It is coded again as a key frame, a step coarser each time, until it fits.
TEST(TmcEncoder, APictureTooLargeForItsFrameIsCodedCoarserUntilItFits) {
  for (const auto& [width, height] : {std::pair(16, 16), std::pair(64, 48)}) {
    Stream stream({width, height}, kNoHold);
    // These sizes are whole macroblocks, so the default capacity is exactly two bytes a pixel: 512
    // for 16x16.
    ASSERT_EQ(stream.capacity, size_t{2} * width * height);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const StreamFrame frame =
          stream.code(test::NoisePicture(width, height, i), {.quality = 100, .forceKeyFrame = i == 0});
      ASSERT_EQ(frame.status, Status::Ok);
      EXPECT_TRUE(frame.isKey);
      EXPECT_GT(frame.quantizer, 0);
      EXPECT_LE(frame.bytes.size(), stream.capacity);
    }
  }
}

// Two bytes a pixel leave a picture that fills little of its macroblocks less than the coarsest quantiser
// needs, above all in saturated colours: 34 bytes for a 4x4 corner where 32 were given, and none of the 12
// that the flattest frame takes for 1x1. A frame holds at least so many bytes a macroblock that every
// picture fits.
TEST(TmcEncoder, EveryPictureOfASmallOrThinSizeFitsItsFrame) {
  const auto checkers = [](int width, int height) {
    test::Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool odd = (x + y) % 2 != 0;
        uint8_t* argb = picture.pixel(x, y);
        argb[1] = odd ? 255 : 0;
        argb[2] = odd ? 0 : 255;
        argb[3] = static_cast<uint8_t>(x % 3 == 0 ? 255 : 0);
      }
    }
    return picture;
  };
  for (const auto& [width, height] : {std::pair(1, 1), std::pair(2, 2), std::pair(4, 4), std::pair(7, 7),
                                      std::pair(1, 40), std::pair(17, 1), std::pair(3, 40)}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Stream stream({width, height}, kNoHold);
    // The default capacity counts whole macroblocks, 512 bytes even for 1x1, and would hide a
    // limit that is too small.
    stream.capacity = static_cast<size_t>(MaxFrameSize({width, height}));
    EXPECT_GE(stream.capacity, size_t{2} * width * height);
    for (const test::Picture& picture : {test::NoisePicture(width, height), checkers(width, height)}) {
      for (const int quality : {100, 0}) {
        EXPECT_EQ(stream.code(picture, {.quality = quality, .forceKeyFrame = true}).status, Status::Ok);
        EXPECT_EQ(stream.code(picture, {.quality = quality}).status, Status::Ok);
      }
    }
  }
}

TEST(TmcEncoder, OverflowOfADiscardedPassIsForgotten) {
  Stream stream({kSmall.width, kSmall.height});
  // The target is 20000 / 100 = 200 bytes, but the first quantiser is too fine for it and
  // overfills the 400. The coarser pass that replaces it must not inherit the failure.
  stream.capacity = 400;
  EXPECT_GT(stream.code(kSmall, 1, {.dataRate = 20000, .frameRate = 100, .keyFrameRate = 1})[0].bytes.size(),
            0u);
}

TEST(TmcEncoder, InterleavedEncodersAndKernelSetsGiveTheSameBytes) {
  const TmcPerFrameParams params{.quality = 70, .packetSize = 400};
  const auto alone = CodeClip(kSmall, 6, params);
  Stream portable({kSmall.width, kSmall.height}, {}, kPortableKernels);
  Stream other({48, 32}, {.codingMode = CodingMode::Fast});
  // Coding another stream in between would expose state shared by encoders, and the portable
  // kernels must match the SSE2 ones of CodeClip bit for bit.
  for (int i = 0; i < 6; ++i) {
    other.code(test::NoisePicture(48, 32, i), {.forceKeyFrame = true});
    EXPECT_EQ(portable.code(kSmall.frame(i), params).bytes, alone[i].bytes);
  }
}

TEST(TmcDecoder, DamagedFramesDoNoHarm) {
  const auto frames = CodeClip({.width = 48, .height = 32}, 3, {.dataRate = 3000, .packetSize = 100});
  standin::tmc::Decoder decoder({48, 32, true});
  test::Random random;
  int refused = 0;
  for (int i = 0; i < 600; ++i) {
    std::vector<uint8_t> bytes = frames[i % 3].bytes;
    // The index needs a frame with bytes, so the rate must leave none of the three skipped. The
    // new byte may equal the old one or still decode, hence a count of refusals rather than one
    // each time.
    bytes[random.next() % bytes.size()] = static_cast<uint8_t>(random.next());
    refused += !decoder.decode(bytes);
  }
  EXPECT_GT(refused, 200);
}

}  // namespace
}  // namespace kv::tmc
