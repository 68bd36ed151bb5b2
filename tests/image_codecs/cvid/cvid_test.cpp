// The 'cvid' compressor through the host, and its encoder where only the codebooks show a choice.
#include <climits>

#include "base/numeric.h"
#include "image_codecs/cvid/vq_frame_encoder.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

constexpr FourCC kCvid = "cvid"_4cc;
using Cvid = HostTest;

std::string Kinds(const CodedVideo& video) {
  std::string kinds;
  for (const CodedFrame& frame : video.frames) kinds += frame.isKey() ? 'K' : '-';
  return kinds;
}

int StripCount(const CodedFrame& frame) {
  return LoadBig<uint16_t>(&frame.bytes[8]);
}

// Paints the blocks that the encoder chose, from the codebooks that it believes the decoder to hold.
void PaintChoices(const VQFrameEncoder& encoder, bool gray, Picture& picture) {
  int top = 0;
  for (const auto& [analyzer, work, held] : encoder.strips()) {
    auto detail = work.detail.vectors.begin();
    auto smooth = work.smooth.vectors.begin();
    for (size_t block = 0; block < work.modes.size(); ++block) {
      if (work.modes[block] == VQBlockMode::Skipped) continue;
      const bool inDetail = work.modes[block] == VQBlockMode::Detail;
      for (int i = 0; i < 16; ++i) {
        const int quarter = i / 8 * 2 + i % 4 / 2;
        const VQCodeword& word =
            inDetail ? held.detail.entries[detail[quarter].index] : held.smooth.entries[smooth->index];
        const int y = word[inDetail ? i / 4 % 2 * 2 + i % 2 : quarter];
        const int u = gray ? 0 : word[kVQU] - 128;
        const int v = gray ? 0 : word[kVQV] - 128;
        const uint8_t rgb[] = {ClampToByte(y + 2 * v), ClampToByte(y - u / 2 - v), ClampToByte(y + 2 * u)};
        std::copy_n(
            rgb, 3,
            picture.pixel(block * 4 % work.width + i % 4, top + block * 4 / work.width * 4 + i / 4) + 1);
      }
      inDetail ? detail += 4 : ++smooth;
    }
    top += work.height;
  }
}

TEST_F(Cvid, TheDecoderShowsTheSavedCodebooksAtTheChosenIndices) {
  for (const auto& [width, height, strips, gray] :
       {std::tuple{64, 48, 1, false}, {320, 184, 2, true}, {400, 244, 3, false}}) {
    const Clip clip{.width = width, .height = height, .panX = 0, .panY = 0};
    const auto encoder = std::make_unique<VQFrameEncoder>();
    CodedVideo video{Must(NewImageDescription({.codecType = kCvid,
                                               .width = int16_t(width),
                                               .height = int16_t(height),
                                               .depth = int16_t(gray ? 40 : 24)}))};
    std::vector<Picture> expected;
    Picture shown(width, height);
    // Frame 0 asks for an inter frame too early.
    for (const bool inter : {true, true, true, false, true}) {
      const Picture source = clip.frame(std::ssize(expected));
      std::vector<uint8_t> bytes(VQMaxFrameSize(width, height));
      const VQFrameResult frame =
          Must(encoder->compress({.source = {source.view(), shown.view(), VQSourceFormat::Argb},
                                  .inter = inter,
                                  .spatialQuality = 512,
                                  .lumaOnly = gray},
                                 bytes));
      bytes.resize(frame.size);
      video.frames.push_back({bytes, frame.similarity});
      PaintChoices(*encoder, gray, shown);
      expected.push_back(shown);
    }
    EXPECT_EQ(Kinds(video), "K--K-");
    EXPECT_EQ(StripCount(video.frames[1]), strips);
    EXPECT_TRUE(DecompressVideo(video) == expected) << width;
  }
}

TEST_F(Cvid, BothFullSearchesAgree) {
  Random random;
  // Few levels, so that there are ties, and the extremes among them.
  const auto word = [&] {
    VQCodeword value;
    for (int16_t& component : value) component = static_cast<int16_t>(85 * random.between(0, 3));
    return value;
  };
  for (const size_t size : {1, 7, 256}) {
    std::vector<VQCodeword> entries(size);
    std::ranges::generate(entries, word);
    const VQFullSearch search(entries);
    for (int i = 0; i < 2000; ++i) {
      const VQCodeword vector = word();
      ASSERT_EQ(search.nearest(vector), NearestVQEntry(entries, vector));
    }
  }
}

TEST_F(Cvid, HigherQualityLooksBetter) {
  const std::vector<Picture> pictures = Clip{.width = 158, .height = 119}.frames(4);
  double psnr = 27;
  for (const uint32_t quality : {0, 512, 1024}) {
    const CodedVideo video = CompressVideo({.codecType = kCvid, .spatialQuality = quality}, pictures);
    const double better = MeanPsnr(DecompressVideo(video), pictures);
    EXPECT_GT(better, std::exchange(psnr, better) + 0.5) << quality;
  }
}

TEST_F(Cvid, PalettesAndYuvSourcesComeThrough) {
  const Picture blue = FlatPicture(8, 8, 0, 0, 255);
  EXPECT_EQ(DecompressVideo(CompressVideo({.codecType = kCvid, .depth = 8}, std::vector{blue}))[0], blue);

  // The only entry follows three headers, and holds the samples, just as they were.
  for (const auto& [format, entry] : {std::pair{pixel_format::kYuvs, "\x29\x29\x29\x29\x70\xEE"},
                                      {pixel_format::kYuvu, "\x1D\x1D\x1D\x1D\x7F\xEC"}}) {
    const CodedVideo video = CompressVideo({.codecType = kCvid, .sourceFormat = format}, std::vector{blue});
    EXPECT_EQ(std::string(&video.frames[0].bytes[26], &video.frames[0].bytes[32]), entry);
  }
}

TEST_F(Cvid, FollowsADataRateAndNoticesASceneCut) {
  const std::vector<Picture> pictures = Clip{.width = 160, .height = 120, .sceneCut = 15}.frames(20);
  for (const int32_t rate : {20'480, 40'960}) {
    // A key frame rate of 0 must not reach the division of the change test.
    const CodedVideo video =
        CompressVideo({.codecType = kCvid, .dataRate = DataRateParams{rate, 0, 100, 0}}, pictures);
    EXPECT_NEAR(video.totalBytes() / 2.0, rate * 0.9, rate * 0.1);
    EXPECT_EQ(Kinds(video), "K--------------K----");
  }
}

TEST_F(Cvid, NoiseAndFlatPicturesStayWithinTheMaximumSize) {
  const std::vector noise{NoisePicture(400, 244, 1), NoisePicture(400, 244, 2)};
  for (const CodedFrame& frame :
       CompressVideo({.codecType = kCvid, .dataRate = DataRateParams{1 << 30, 0, 1000, 24}}, noise).frames) {
    EXPECT_LE(frame.bytes.size(), 6100u * 17 / 4 + 9396);
  }
  const std::vector flat{FlatPicture(14400, 4, 70, 70, 70)};
  const CodedVideo video = CompressVideo({.codecType = kCvid}, flat);
  EXPECT_EQ(StripCount(video.frames[0]), 1);
  EXPECT_TRUE(DecompressVideo(video) == flat);
}

TEST_F(Cvid, SmallBuffersAndRefusalsAreReported) {
  const OwnedWorld source = WorldWith(Clip{.width = 64, .height = 48}.frame(0));
  const OwnedHandle description = Must(NewHandle());
  const auto compress = [&](int32_t bufferSize, CodecFlush flush, CodecProgress progress) {
    std::vector<uint8_t> buffer(bufferSize);
    return HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 24, 512, kCvid, {}, nullptr, 0,
                             bufferSize, &flush, &progress, description, buffer.data());
  };
  EXPECT_EQ(compress(500, {}, {}), Status::CodecSpoolError);
  const CodecFlush accepting{{[](const uint8_t*, int32_t, RefCon) -> ShortStatus { return Status::Ok; }}};
  const CodecFlush refusing{
      {[](const uint8_t*, int32_t, RefCon) -> ShortStatus { return Status::DiskFull; }}};
  EXPECT_OK(compress(10212, accepting, {}));
  EXPECT_EQ(compress(10211, accepting, {}), Status::CodecSpoolError);
  EXPECT_EQ(compress(10212, refusing, {}), Status::CodecSpoolError);
}

// Refuses every update from the given one on.
struct Refusal {
  static ShortStatus Answer(ProgressPhase phase, Fixed, RefCon refCon) {
    auto& refusal = *static_cast<Refusal*>(refCon);
    if (phase != ProgressPhase::Update) return Status::Ok;
    return refusal.updates++ < refusal.from ? Status::Ok : refusal.answer;
  }

  int from = INT_MAX;
  Status answer = Status::Ok;
  int updates = 0;
};

TEST_F(Cvid, ARefusalIsAnsweredAsItIsUnlessItOnlyStopsTraining) {
  const Picture picture = Clip{.width = 64, .height = 48}.frame(0);
  const OwnedWorld source = WorldWith(picture);
  const auto compress = [&](Refusal& refusal) {
    CodedVideo video{Must(NewHandle())};
    std::vector<uint8_t> buffer(20000);
    const CodecProgress progress{{Refusal::Answer, &refusal}};
    const Status status =
        HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 24, 512, kCvid, {}, nullptr, 0, 0,
                          nullptr, &progress, video.description, buffer.data());
    buffer.resize(ImageDescriptionOf(video.description).dataSize);
    video.frames.push_back({buffer, 0});
    return std::pair(status, std::move(video));
  };
  Refusal whole;
  ASSERT_OK(compress(whole).first);

  // One strip, whose two codebooks are made afresh: before anything, before the detail codebook is trained,
  // then in each training pass, and again for the smooth codebook. The last update is a training pass.
  const int last = whole.updates - 1;
  ASSERT_GE(last, 4);
  struct Case {
    int from;
    Status answer, status;
  };
  for (const auto& [from, answer, status] : {Case{0, Status::UserCancelled, Status::UserCancelled},
                                             {0, Status::DialogCancelled, Status::DialogCancelled},
                                             {1, Status::CodecSpoolError, Status::CodecSpoolError},
                                             {last, Status::UserCancelled, Status::Ok},
                                             // A refusal of -1 is asked about once more.
                                             {last, Status::Failed, Status::Failed}}) {
    SCOPED_TRACE(testing::Message() << from << " " << int(answer));
    Refusal refusal{.from = from, .answer = answer};
    const auto [answered, video] = compress(refusal);
    EXPECT_EQ(answered, status);
    if (status != Status::Ok) {
      EXPECT_EQ(ImageDescriptionOf(video.description).dataSize, 0u);
      continue;
    }
    EXPECT_EQ(refusal.updates, whole.updates);
    EXPECT_GT(Psnr(DecompressVideo(video)[0], picture), 25);
  }
}

}  // namespace
}  // namespace kv::test
