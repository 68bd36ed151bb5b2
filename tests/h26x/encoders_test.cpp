// The two encoder cores. They are tested directly because only they can show their reconstruction, which a
// decoder's output must match.
#include <gmock/gmock.h>

#include <numeric>

#include "base/bit_reader.h"
#include "h26x/h261/h261_encoder.h"
#include "h26x/h261/h261_prediction.h"
#include "h26x/h263/h263_encoder.h"
#include "streams.h"
#include "support/host_test.h"
#include "support/random.h"

namespace kv::test {
namespace {

using namespace h26x;
using testing::ElementsAre;

// An encoder and everything it has made.
size_t SamplesApartByMoreThanOne(const Bytes& a, const Bytes& b) {
  size_t count = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += std::abs(a[i] - b[i]) > 1;
  return count;
}

template <class Encoder>
struct Stream {
  explicit Stream(PictureFormat format, const FrameRequest& firstRequest = {})
      : encoder(format), request(firstRequest) {}

  Status tryAdd(const Picture& picture, size_t room = kCif.maxCodedSize()) {
    Bytes buffer(room);
    request.source = SourceOf(picture);
    const Result<CodedPicture> coded = encoder.encodePicture(request, buffer);
    ++request.number;
    if (!coded) return coded.status();
    pictures.emplace_back(buffer.data(), buffer.data() + coded->size);
    reconstructions.push_back(PlanesOf(encoder.reconstruction()));
    kinds += coded->kind == PictureKind::Key ? 'K' : coded->kind == PictureKind::Predicted ? 'p' : '-';
    return Status::Ok;
  }

  void add(const std::vector<Picture>& frames) {
    for (const Picture& frame : frames) EXPECT_EQ(tryAdd(frame), Status::Ok);
  }

  size_t bytesFrom(size_t first) const {
    return std::accumulate(pictures.begin() + first, pictures.end(), size_t{0},
                           [](size_t sum, const Bytes& picture) { return sum + picture.size(); });
  }

  // At most one sample in `samplesPerDrift` of a predicted picture may differ by more than 1.
  void expectDecoderAgrees(size_t samplesPerDrift = 1000) const {
    const auto decoded = DecodeWithFfmpeg(kIsH263 ? "h263" : "h261", encoder.format(), pictures);
    for (size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_LE(MaxDifference(decoded[i], reconstructions[i]), kinds[i] == 'K' ? 2 : 8) << "picture " << i;
      EXPECT_GE(Psnr(decoded[i], reconstructions[i]), 48) << "picture " << i;
      // Transforms that round apart drift a little through predicted pictures, in a few samples.
      const size_t driftAllowed = kinds[i] == 'K' ? 0 : decoded[i].size() / samplesPerDrift;
      EXPECT_LE(SamplesApartByMoreThanOne(decoded[i], reconstructions[i]), driftAllowed) << "picture " << i;
    }
  }

  static constexpr bool kIsH263 = std::is_same_v<Encoder, H263EncoderState>;

  Encoder encoder;
  FrameRequest request;
  std::vector<Bytes> pictures;
  std::vector<Bytes> reconstructions;
  std::string kinds;  // K for a key picture, p for a predicted one, - for an empty one
};

using H261 = HostTest;
using H263 = HostTest;
using H261Stream = Stream<H261EncoderState>;
using H263Stream = Stream<H263EncoderState>;

std::vector<Picture> Repeated(const Picture& picture, int count) {
  return std::vector<Picture>(count, picture);
}

// Back and forth through a short clip, which is much cheaper than generating a long one.
std::vector<Picture> LongClip(const Clip& clip, int count) {
  constexpr int kSpan = 10;
  const std::vector<Picture> frames = clip.frames(kSpan + 1);
  std::vector<Picture> result;
  for (int i = 0; i < count; ++i) result.push_back(frames[kSpan - std::abs(i % (2 * kSpan) - kSpan)]);
  return result;
}

Picture Stripes(int width, int height, int stripeWidth) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::fill_n(picture.pixel(x, y) + 1, 3, x / stripeWidth % 2 * 255);
  }
  return picture;
}

template <class Encoder>
class Encoders : public HostTest {};
using BothEncoders = testing::Types<H261EncoderState, H263EncoderState>;
TYPED_TEST_SUITE(Encoders, BothEncoders);

TYPED_TEST(Encoders, DecoderAgreesAndPicturesAreFaithful) {
  const struct {
    const char* name;
    PictureFormat format;
    Clip clip;
    uint32_t quality;
    double leastPsnr;
  } kCases[] = {
      {"CIF", kCif, {.width = 352, .height = 288}, 512, 30},
      {"coarsest, with a cut", kQcif, {.width = 176, .height = 144, .sceneCut = 6}, 0, 24},
      {"finest", kQcif, {.width = 176, .height = 144, .noise = 8}, 1024, 42},
      {"small and odd", kQcif, {.width = 101, .height = 75, .panX = -40}, 800, 34},
      {"16 samples down", kQcif, {.width = 176, .height = 144, .panX = 0, .panY = 262}, 600, 30},
      {"16 samples up and left", kQcif, {.width = 176, .height = 144, .panX = -262, .panY = -262}, 600, 30},
      {"beyond the search", kQcif, {.width = 176, .height = 144, .panX = 400, .panY = -350}, 600, 30},
  };
  for (const auto& c : kCases) {
    const std::vector<Picture> frames = c.clip.frames(8);
    for (const bool live : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (live ? ", live" : ""));
      Stream<TypeParam> stream(c.format, {.spatialQuality = c.quality, .live = live});
      stream.add(frames);
      stream.expectDecoderAgrees();
      EXPECT_GE(Psnr(stream.reconstructions.back(), SourcePlanes(frames.back(), c.format)), c.leastPsnr);
    }
  }
}

TYPED_TEST(Encoders, ExtremePicturesDecodeAtEveryFineQuantiser) {
  const std::vector<Picture> frames{Stripes(176, 144, 1), NoisePicture(176, 144), Stripes(176, 144, 4),
                                    FlatPicture(176, 144, 0, 0, 255), FlatPicture(176, 144, 255, 255, 0)};
  Stream<TypeParam> stream(kQcif);
  for (const uint32_t quality : {1024, 950, 880, 800, 730, 660, 590}) {
    stream.request.spatialQuality = quality;
    stream.add(frames);
  }
  // Large coefficients of fine quantisers meet the two transforms' rounding more often.
  stream.expectDecoderAgrees(256);
}

TYPED_TEST(Encoders, MotionSearchPaysAndACutMakesAKeyPicture) {
  for (const bool live : {false, true}) {
    Stream<TypeParam> stream(kQcif, {.live = live});
    stream.add(Clip{.width = 176, .height = 144, .panX = 48, .panY = -32, .disc = false}.frames(8));
    stream.add({FlatPicture(176, 144, 250, 250, 250)});
    EXPECT_EQ(stream.kinds, stream.kIsH263 ? "KpppppppK" : "KKKKKpppK");
    EXPECT_LT(stream.pictures[7].size(), stream.pictures[0].size() / 4);
  }
}

TYPED_TEST(Encoders, DataRateIsFollowedOnceTheStartUpIsOver) {
  const std::vector<Picture> frames = LongClip({.width = 176, .height = 144, .noise = 4}, 130);
  for (const bool live : {false, true}) {
    for (const uint32_t rate : {4000, 12000}) {
      SCOPED_TRACE(std::to_string(rate) + (live ? " live" : ""));
      Stream<TypeParam> stream(kQcif, {.spatialQuality = 1024, .live = live, .rate = {rate, 100, 1000}});
      stream.add(frames);
      EXPECT_NEAR(stream.bytesFrom(80) / 5.0, rate, rate * 0.15);
      EXPECT_LT(stream.bytesFrom(0), rate * (13 + kStartUpSeconds));
      EXPECT_EQ(stream.kinds.find('-', 80), std::string::npos);
    }
  }
}

TYPED_TEST(Encoders, OverFullBufferSkipsPicturesAndThenDrains) {
  // Even the coarsest quantiser cannot fit this into the start-up time.
  Picture snow = NoisePicture(176, 144);
  for (uint8_t& sample : snow.argb) sample = sample < 128 ? 0 : 255;
  for (const bool live : {false, true}) {
    Stream<TypeParam> stream(kQcif, {.number = 5, .live = live, .rate = {1000, 500, 1000}});
    stream.add({snow});
    stream.add(Repeated(FlatPicture(176, 144, 90, 90, 90), 45));
    EXPECT_THAT(stream.kinds, testing::MatchesRegex("K-+[Kp].*")) << live;
    stream.expectDecoderAgrees();
  }
}

TYPED_TEST(Encoders, AbsurdRatesAndSizesEnd) {
  const std::vector<Picture> frames = Clip{.width = 1, .height = 1, .noise = 100}.frames(7);
  for (const RateLimits rate :
       {RateLimits{1, 1, 3}, {1, UINT32_MAX, 0}, {UINT32_MAX, UINT32_MAX, UINT32_MAX}}) {
    for (const bool live : {false, true}) {
      Stream<TypeParam> stream(kQcif, {.spatialQuality = UINT32_MAX, .live = live, .rate = rate});
      stream.add(frames);
      EXPECT_EQ(stream.kinds[0], 'K');
    }
  }
}

TYPED_TEST(Encoders, NothingIsPredictedFromAPictureTheDecoderLacks) {
  const Clip clip{.width = 176, .height = 144};
  Stream<TypeParam> stream(kQcif, {.number = 40});
  stream.add(clip.frames(2));
  EXPECT_EQ(stream.tryAdd(Picture()), Status::BadParameter);
  stream.add({clip.frame(2)});
  EXPECT_EQ(stream.tryAdd(clip.frame(3), 40), Status::CodecSpoolError);
  stream.add({clip.frame(4), clip.frame(5)});

  // The same number again replaces the picture before.
  --stream.request.number;
  stream.pictures.pop_back();
  stream.reconstructions.pop_back();
  stream.kinds.pop_back();
  stream.add({clip.frame(6), clip.frame(7)});
  EXPECT_EQ(stream.kinds, "KppKpp");
  stream.expectDecoderAgrees();
}

TYPED_TEST(Encoders, KeyPicturesFollowTheKeyFrameRateOrElseTheCaller) {
  const std::vector<Picture> frames = Clip{.width = 48, .height = 48}.frames(12);
  Stream<TypeParam> periodic(kQcif, {.wantsKey = true, .rate = {1'000'000, 100, 3}});
  periodic.add(frames);
  EXPECT_EQ(periodic.kinds, periodic.kIsH263 ? "KppKppKppKpp" : "KKKKKppKppKp");

  Stream<TypeParam> asked(kQcif);
  for (const Picture& frame : frames) {
    asked.request.wantsKey = asked.request.number == 8;
    asked.add({frame});
  }
  EXPECT_EQ(asked.kinds, asked.kIsH263 ? "KpppppppKppp" : "KKKKKpppKppp");
}

TEST_F(H263, OnlyTheFirstPictureIsIntraAndQualitySetsTheQuantiser) {
  const struct {
    uint32_t quality;
    int key, inter;
  } kCases[] = {{0, 6, 31}, {256, 6, 19}, {512, 4, 8}, {767, 4, 5}, {1024, 1, 1}};
  for (const auto& c : kCases) {
    H263Stream stream(kSqcif, {.spatialQuality = c.quality});
    stream.add(Repeated(FlatPicture(128, 96, 10, 200, 90), 2));
    stream.request.wantsKey = stream.request.live = true;
    stream.add({FlatPicture(128, 96, 200, 10, 90)});
    const H263Header first(stream.pictures[0]), second(stream.pictures[1]), third(stream.pictures[2]);
    EXPECT_EQ(stream.kinds, "K-K");
    EXPECT_THAT((std::array{first.quantiser, second.quantiser, third.quantiser}),
                ElementsAre(c.key, c.inter, c.key));
    EXPECT_TRUE(first.intra && !second.intra && !third.intra);
    EXPECT_TRUE(second.unrestrictedVectors && !third.unrestrictedVectors);
  }
}

TEST_F(H263, TemporalReferenceCountsTimeOnceThroughEmptyPictures) {
  H263Stream stream(kSqcif, {.rate = {0, 40, 0}});
  stream.add(Repeated(FlatPicture(128, 96, 50, 50, 50), 7));
  EXPECT_EQ(stream.kinds, "K------");
  std::vector<int> references;
  for (const Bytes& picture : stream.pictures) references.push_back(H263Header(picture).temporalReference);
  EXPECT_THAT(references, ElementsAre(0, 1, 2, 3, 4, 6, 7));
}

TEST_F(H263, SourceThatCoversLittleOfItsFormatIsStillPredicted) {
  H263Stream stream(kCif);
  stream.add(Clip{.width = 180, .height = 150, .panX = 150}.frames(3));
  EXPECT_EQ(stream.tryAdd(FlatPicture(353, 10, 0, 0, 0)), Status::BadCodecData);
  stream.add({Clip{.width = 180, .height = 150, .panX = 150}.frame(3)});
  EXPECT_EQ(stream.kinds, "Kppp");
  stream.expectDecoderAgrees();
}

TEST_F(H263, LiveStillSceneSurvivesPicturesWithNothingCoded) {
  H263Stream stream(kSqcif, {.live = true, .rate = {4000, 100, 100}});
  stream.add(Repeated(FlatPicture(128, 96, 50, 50, 50), 3));
  stream.add(Clip{.width = 128, .height = 96}.frames(2));
  EXPECT_THAT(stream.kinds, testing::MatchesRegex("K--.*[Kp].*"));
  stream.expectDecoderAgrees();
}

// A decoder that joins late starts from a wrong picture; the refresh must wash that out within a period.
TEST_F(H263, IntraCycleHealsADecoderWithoutKeyPictures) {
  constexpr uint32_t kPeriod = 6;
  H263Stream stream(kSqcif, {.wantsKey = true, .rate = {0, 100, kPeriod}});
  stream.encoder.setIntraCycle(true);
  stream.add(Repeated(Clip{.width = 128, .height = 96}.frame(0), 2 * kPeriod + 1));
  EXPECT_EQ(stream.kinds, "K" + std::string(2 * kPeriod, 'p'));
  for (const Bytes& picture : std::span(stream.pictures).subspan(1)) {
    EXPECT_LT(picture.size(), stream.pictures[0].size() / 2);
  }

  H263Stream other(kSqcif);
  other.add({FlatPicture(128, 96, 255, 0, 0)});
  stream.pictures[0] = other.pictures[0];
  const std::vector<Bytes> decoded = DecodeWithFfmpeg("h263", kSqcif, stream.pictures);
  EXPECT_LT(Psnr(decoded[1], stream.reconstructions[1]), 20);
  EXPECT_GT(Psnr(decoded.back(), stream.reconstructions.back()), 48);
}

// The fast search moves a block right only while it ends more than a sample before the source's right edge,
// however far the macroblocks reach. Luma rises by 3 a sample to the right and the reference has moved 4
// samples right: the zero vector costs 64 x 12 - 24 = 744 on the subsampled grid, a step of 8 samples as much
// and more, and one of 4 nothing. A macroblock at column 64 finds 4 samples; one at 144 in a source 161 wide
// may not move right at all (144 + 1 + 16 is not below 161), nor take the half sample (144 + 17 neither).
TEST_F(H263, FastSearchStaysInsideTheSourceItself) {
  YuvPicture source(kQcif);
  YuvPicture reference(kQcif);
  for (int y = 0; y < kQcif.height; ++y) {
    for (int x = 0; x < kQcif.width; ++x) {
      source.y.at(x, y) = static_cast<uint8_t>(3 * x);
      reference.y.at(x, y) = static_cast<uint8_t>(3 * (x - 4));
    }
  }
  const MacroblockGrid area = MacroblockGrid::Covering(161, 144);
  H263MotionSearchState motion(kQcif);
  motion.estimateMotion({source, reference, area, 161, 144, true, false});
  EXPECT_EQ(motion.record({4, 0}).vector, (MotionVector{8, 0}));
  EXPECT_EQ(motion.record({9, 1}).vector, MotionVector{});
}

TEST_F(H261, SkippedPictureIsHeadersBetweenLeadingZerosAndAClosingStartCode) {
  H261Stream stream(kQcif, {.number = 37, .rate = {10, 100, 0}});
  stream.add(Repeated(FlatPicture(176, 144, 0, 0, 0), 2));
  ASSERT_EQ(stream.kinds, "K-");

  // A flat intra macroblock takes 65 bits, and one takes 8 more to change to the coarsest quantiser.
  BitReader bits(stream.pictures[1]);
  while (bits.peek(20) != 0x10 && bits.position() < 32) EXPECT_FALSE(bits.getBit());
  EXPECT_EQ(bits.position(), (32 + 3 * 26 + 99 * 65 + 8) % 32);
  EXPECT_EQ(bits.get(32), 0x10u << 12 | 6 << 7);
  for (const uint32_t gob : {1, 3, 5}) EXPECT_EQ(bits.get(26), 1 << 10 | gob << 6 | 31 << 1);
  EXPECT_EQ(bits.get(20), 0x10u);
  EXPECT_EQ(bits.get(bits.remaining()), 0u);
  EXPECT_EQ(stream.pictures[1].size() % 4, 0u);
}

// A displaced prediction is filtered across each row and then down each column by 1/4, 1/2, 1/4, where the
// taps stay inside the block; an undisplaced one is the reference itself.
TEST_F(H261, DisplacedPredictionsPassTheLoopFilter) {
  YuvPicture reference(kQcif);
  Random random(3);
  for (EncoderPlane<uint8_t>* plane : {&reference.y, &reference.cb, &reference.cr}) {
    for (int y = 0; y < plane->height(); ++y) {
      for (int x = 0; x < plane->width(); ++x) plane->at(x, y) = static_cast<uint8_t>(random.next());
    }
  }
  const MacroblockPosition at{3, 2};
  for (const MotionVector vector : {MotionVector{5, -3}, MotionVector{-1, 7}, MotionVector{}}) {
    const MacroblockSamples prediction = PredictH261Macroblock(reference, at, vector);
    for (int index = 0; index < kBlocksPerMacroblock; ++index) {
      const bool luma = index < kLumaBlocks;
      const EncoderPlane<uint8_t>& plane = luma ? reference.y : index == 4 ? reference.cb : reference.cr;
      const int left = luma ? at.x() + index % 2 * 8 + vector.x : at.x() / 2 + vector.x / 2;
      const int top = luma ? at.y() + index / 2 * 8 + vector.y : at.y() / 2 + vector.y / 2;
      const auto p = [&](int r, int c) { return int{plane.at(left + c, top + r)}; };
      const auto t = [&](int r, int c) {
        return c == 0 || c == 7 ? 4 * p(r, c) : p(r, c - 1) + 2 * p(r, c) + p(r, c + 1);
      };
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          const int filtered =
              r == 0 || r == 7 ? (t(r, c) + 2) >> 2 : (t(r - 1, c) + 2 * t(r, c) + t(r + 1, c) + 8) >> 4;
          ASSERT_EQ(prediction[index][r * 8 + c], vector.isZero() ? p(r, c) : filtered)
              << "block " << index << " at " << r << ", " << c;
        }
      }
    }
  }
}

// Without a data rate every GOB has the quantiser of the spatial quality, a third of it (at least 1) in a key
// picture. A quality past 1024 counts as 1024.
TEST_F(H261, TheQuantiserWithoutADataRateFollowsTheSpatialQuality) {
  const struct {
    uint32_t quality;
    uint32_t keyQuantiser, predictedQuantiser;
  } kCases[] = {{0, 10, 31}, {256, 6, 19}, {512, 2, 8}, {768, 1, 4}, {1024, 1, 1}, {5000, 1, 1}};
  const std::vector<Picture> frames = Clip{.width = 176, .height = 144}.frames(6);
  for (const auto& c : kCases) {
    H261Stream stream(kQcif, {.spatialQuality = c.quality});
    stream.add(frames);
    ASSERT_EQ(stream.kinds, "KKKKKp");
    for (const size_t picture : {size_t{0}, size_t{5}}) {
      BitReader bits(stream.pictures[picture]);
      while (bits.peek(20) != 0x10 && bits.position() < 32) bits.getBit();
      bits.skip(32 + 16 + 4);  // the picture header, then the GOB's start code and number
      EXPECT_EQ(bits.get(5), picture == 0 ? c.keyQuantiser : c.predictedQuantiser) << c.quality;
    }
  }
}

// A decoder predicts from the picture it decoded last, whatever number the caller gave it: a number lower
// than the last one's still makes the last picture the reference.
TEST_F(H261, AFrameNumberThatGoesBackStillPredictsFromTheLastPicture) {
  const std::vector<Picture> frames = Clip{.width = 176, .height = 144, .panX = 48}.frames(10);
  H261Stream stream(kQcif);
  stream.add({frames.begin(), frames.begin() + 8});
  stream.request.number = 6;
  stream.add({frames.begin() + 8, frames.end()});
  EXPECT_EQ(stream.kinds, "KKKKKppppp");
  stream.expectDecoderAgrees();
}

TEST_F(H261, EveryMacroblockIsForcedIntraAfter132InterCodings) {
  const YuvPicture still(kQcif);
  const MacroblockGrid grid = kQcif.grid();
  H261MotionState motion(kQcif);
  for (int picture = 1; picture <= 134; ++picture) {
    EXPECT_FALSE(motion.estimateMotion(still, still, grid));
    for (int i = 0; i < grid.count(); ++i) {
      const MacroblockPosition at = grid.positionOf(i);
      ASSERT_EQ(motion.record(at).intra, picture == 133) << picture << ", macroblock " << i;
      if (!motion.record(at).intra) motion.noteInterCoding(at);
    }
  }
}

}  // namespace
}  // namespace kv::test
