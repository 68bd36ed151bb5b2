// The encoder core against the separate decoder: the reconstruction cannot be seen through the entry.
#include <gmock/gmock.h>

#include <vector>

#include "standin/components/tvq/decoder.h"
#include "support/random.h"
#include "support/test_pictures.h"
#include "vq_transform/tvq/frame_encoder.h"
#include "vq_transform/tvq/source_converter.h"

namespace kv::tvq {
namespace {

using test::Clip;
using testing::Each;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

// Sizes of the test clips: 80 by 64 gives 20 luma blocks of 16 by 16 pixels, and 176 by 144 gives
// 99.
constexpr Clip kSmall{.width = 80, .height = 64};
constexpr Clip kQcif{.width = 176, .height = 144};

// What the decoder reports on a frame, joined with the encoder's own results. If encoding fails,
// only the status is set and the bytes stay empty.
struct Frame : standin::tvq::FrameInfo {
  Status status = Status::Ok;
  Bytes bytes;
  int similarity = 0;
  double psnr = 0;  // of luma
};

// Holds every frame against the decoder.
class Stream {
 public:
  explicit Stream(FrameSize size, const TvqKernels& kernels = kSse2Kernels)
      : capacity(TvqMaxFrameBytes(size)), encoder_(size, kernels), source_(NewPicture(size)) {}

  // Encoder and decoder both live as long as the Stream, so pictures must come in stream order. A
  // frame that fails to encode returns early and never reaches the decoder.
  Frame code(const test::Picture& picture, const TvqFrameParams& params = {}) {
    TvqConvertRgbTo410<4>(picture.view(), source_);
    // Filled with ones, so that a zero bit which the encoder fails to write shows up.
    Bytes output(capacity, 0xFF);
    const Result<EncodedFrame> encoded = encoder_.encodeFrame(source_, params, output);
    if (!encoded) return {.status = encoded.status()};

    output.resize(encoded->size);
    EXPECT_EQ(output.size() % 4, 0u);
    const auto info = decoder_.decode(output);
    EXPECT_TRUE(info) << "the frame cannot be decoded";
    EXPECT_EQ(decoder_.size(), (FrameSize{picture.width, picture.height}));
    // The planes must match exactly, because later frames are predicted from them and would carry
    // a difference on.
    for (int i = 0; i < kPlaneCount; ++i)
      EXPECT_TRUE(decoder_.picture()[i] == encoder_.reconstruction(i)) << i;
    // The PSNR is taken against the converted source, so it leaves out what the colour conversion
    // loses. A frame that cannot be decoded falls back on default info, and the test goes on after
    // the failed expectation.
    const Frame frame{info.value_or(Frame{}), Status::Ok, output, encoded->similarity,
                      test::Psnr(source_[0].view(), decoder_.picture()[0].view())};
    // Similarity 0 is kept for key frames; a predicted frame must report more.
    EXPECT_EQ(frame.isKey, frame.similarity == 0);
    return frame;
  }

  // Open to the tests, which shrink it to make a frame fail.
  size_t capacity;

 private:
  TvqSequence encoder_;
  TvqPicture source_;
  standin::tvq::Decoder decoder_;
};

std::vector<Frame> CodeClip(const Clip& clip, int count, const TvqFrameParams& params = {},
                            const TvqKernels& kernels = kSse2Kernels) {
  Stream stream({clip.width, clip.height}, kernels);
  std::vector<Frame> frames;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    frames.push_back(stream.code(clip.frame(i), params));
    EXPECT_EQ(frames.back().status, Status::Ok);
    // The temporal reference wraps after 255, so frame 256 has 0 again.
    EXPECT_EQ(frames.back().temporalReference, i % 256);
  }
  return frames;
}

// Gives temporal references and not positions in the vector, so a key frame at position 256 would
// be listed as 0.
std::vector<int> KeyFrames(const std::vector<Frame>& frames) {
  std::vector<int> numbers;
  for (const Frame& frame : frames) {
    if (frame.isKey) numbers.push_back(frame.temporalReference);
  }
  return numbers;
}

Bytes Joined(const std::vector<Frame>& frames) {
  Bytes bytes;
  for (const Frame& frame : frames) bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
  return bytes;
}

// The highest bit of each byte comes first: 0x20 gives 00100000.
std::string BitsOf(const Bytes& bytes) {
  std::string bits;
  for (size_t i = 0; i < 8 * bytes.size(); ++i) bits += '0' + (bytes[i / 8] >> (7 - i % 8) & 1);
  return bits;
}

// Spaces only group the digits. At least 24 zero bits follow the code, up to a whole 32-bit word:
// 46 bits become 70 and are then rounded up to 96.
std::string WithTrailer(std::string bits) {
  std::erase(bits, ' ');
  bits.resize(RoundUp<size_t>(bits.size() + 24, 32), '0');
  return bits;
}

TEST(TvqEncoder, FlatPictureGivesTheBitsWorkedOutByHand) {
  TvqPicture picture = NewPicture({16, 2});
  for (const auto& [plane, value] : {std::pair{0, 25}, {1, 148}, {2, 149}}) picture[plane].fill(value);
  // Both calls below share this sequence, so the first codes a key frame and the second a frame
  // that builds on it. Their order matters.
  TvqSequence sequence({16, 2});
  const auto code = [&](int quality) {
    Bytes output(TvqMaxFrameBytes({16, 2}), 0xFF);
    output.resize(sequence.encodeFrame(picture, {.qualityPercent = quality}, output)->size);
    return BitsOf(output);
  };
  // The multipliers are 2.88 and 10, which the summaries give as 4 and 15.
  EXPECT_EQ(code(25), WithTrailer("0000000000000000100000 00000000 00 00010 111 000000010000 000000000010"
                                  "0 1 00100100 0   0 1 1111   0 1 110101   0 1 110110"));
  EXPECT_EQ(code(0), WithTrailer("0000000000000000100000 00000001 01 0 1 01111100 0   1 1 1"));
}

TEST(TvqEncoder, DecoderFollowsEveryKindOfBlockOnEveryPath) {
  for (const TvqFrameParams& params : {TvqFrameParams{.qualityPercent = 20},
                                       {.qualityPercent = 80},
                                       {.fastMode = true},
                                       {.dataRate = 20000, .frameRate = 15}}) {
    Stream stream({kQcif.width, kQcif.height});
    // Sums over all predicted frames of one run. Each of the four modes must turn up at least
    // once, or the run has not tested it.
    std::array<int, 4> modes{};
    for (int i = 0; i < 6; ++i) {
      // A still band for skips, and a patch that appears from nowhere.
      test::Picture picture = kQcif.frame(2 * i);
      std::fill_n(picture.argb.begin(), 20 * picture.rowBytes(), 40);
      // A square of 16 by 16 pixels, whose grey falls from 250 to 205 over the six frames, so it
      // never equals the one before.
      for (int y = 96; y < 112; ++y) std::fill_n(picture.pixel(32, y), 4 * 16, 250 - 9 * i);
      const Frame frame = stream.code(picture, params);
      if (!frame.isKey) std::ranges::transform(modes, frame.modeCounts, modes.begin(), std::plus{});
      EXPECT_GT(frame.psnr, 27);
    }
    EXPECT_THAT(modes, Each(testing::Gt(0)));
  }
}

TEST(TvqEncoder, CodesOddSizesAndNoiseWithinTheLargestFrame) {
  // Most of these sizes end partway through a block, and some are smaller than one.
  for (const FrameSize size : {FrameSize{1, 1}, {3, 18}, {65, 2}, {67, 49}, {128, 96}, {2047, 5}}) {
    SCOPED_TRACE(size.width);
    CodeClip({.width = size.width, .height = size.height}, 3);
    Stream stream(size);
    // Noise at full quality pushes the frame size towards TvqMaxFrameBytes, which is all the room
    // the buffer has. The second seed gives a picture that the first one hardly helps to predict.
    for (const uint32_t seed : {1, 2}) {
      const test::Picture noise = test::NoisePicture(size.width, size.height, seed);
      EXPECT_EQ(stream.code(noise, {.qualityPercent = 100}).status, Status::Ok);
    }
  }
}

TEST(TvqEncoder, FollowsPansToTheEndOfItsRange) {
  // 232 is 14.5 pixels a frame sideways, with -77, nearly 5 pixels, the other way vertically.
  for (const int pan : {8, -88, 232, -232}) {  // sixteenths of a pixel
    SCOPED_TRACE(pan);
    const Clip clip{.width = 176, .height = 144, .panX = pan, .panY = -pan / 3, .disc = false, .noise = 0};
    const std::vector<Frame> frames = CodeClip(clip, 2);
    // A fast pan uncovers a sixth of the blocks.
    EXPECT_LT(3 * frames[1].bytes.size(), 2 * frames[0].bytes.size());
    // The smaller size must come from following the motion, not from giving up quality: less than
    // 1 dB may be lost.
    EXPECT_GT(frames[1].psnr, frames[0].psnr - 1);
  }
}

TEST(TvqEncoder, KeyFramesComeAtTheirRateAndAtSceneCuts) {
  // The rate is a distance in frames. With 0, no key frame follows the first unless the picture
  // calls for one.
  EXPECT_THAT(KeyFrames(CodeClip(kSmall, 7, {.keyFrameRate = 3})), ElementsAre(0, 3, 6));
  EXPECT_THAT(KeyFrames(CodeClip(kSmall, 3, {.keyFrameRate = 1})), ElementsAre(0, 1, 2));
  // 258 frames run past the wrap of the temporal reference; a key frame at the wrap would add a
  // second 0 to the list.
  EXPECT_THAT(KeyFrames(CodeClip({.width = 4, .height = 4, .panX = 0, .panY = 0, .disc = false}, 258,
                                 {.keyFrameRate = 0})),
              ElementsAre(0));
  // The cut at 3 restarts the count, so the next key frame comes at 3 + 5 = 8 and not at 5.
  EXPECT_THAT(KeyFrames(CodeClip({.width = 176, .height = 144, .sceneCut = 3}, 9, {.keyFrameRate = 5})),
              ElementsAre(0, 3, 8));

  // Without a history, only a gross change counts.
  for (const auto& [grey, isKey] : {std::pair{130, false}, {255, true}}) {
    Stream stream({64, 64});
    stream.code(test::FlatPicture(64, 64, 100, 100, 100));
    EXPECT_EQ(stream.code(test::FlatPicture(64, 64, grey, grey, grey)).isKey, isKey);
  }
}

TEST(TvqEncoder, SimilarityFallsWithTheMotionError) {
  Stream stream({64, 64});
  const auto similarity = [&](uint8_t grey) {
    return stream.code(test::FlatPicture(64, 64, grey, grey, grey)).similarity;
  };
  // The first frame is a key frame, hence 0. The same picture again has no motion error and gives
  // 255.
  EXPECT_EQ(similarity(0), 0);
  EXPECT_EQ(similarity(0), 255);
  // Luma rises by 20 in 16 of the 18 blocks.
  EXPECT_EQ(similarity(20), 254 - 3 * 20 * 16 / 18);
}

TEST(TvqEncoder, FrameThatFailsIsFollowedByAKeyFrame) {
  Stream stream({kSmall.width, kSmall.height});
  stream.code(kSmall.frame(0));
  // Twelve bytes are too few for the next frame. The old capacity is kept to be put back
  // afterwards.
  const size_t capacity = std::exchange(stream.capacity, 12);
  EXPECT_EQ(stream.code(kSmall.frame(1)).status, Status::BadParameter);
  stream.capacity = capacity;
  // The decoder never saw the failed frame, so only a key frame can bring both sides together
  // again. After it, prediction resumes.
  EXPECT_TRUE(stream.code(kSmall.frame(2)).isKey);
  EXPECT_FALSE(stream.code(kSmall.frame(3)).isKey);
}

TEST(TvqEncoder, KeepsToTheDataRate) {
  for (const int32_t rate : {6000, 24000}) {
    const auto frames = CodeClip(kQcif, 45, {.dataRate = rate, .keyFrameRate = 15, .frameRate = 15});
    // 45 frames at 15 a second last 3 seconds, and the rate is in bytes: 6000 should give 18000,
    // give or take 3600. The key frames count towards this too.
    EXPECT_NEAR(Joined(frames).size(), 3 * rate, 0.6 * rate);
  }
}

TEST(TvqEncoder, SurvivesExtremeRates) {
  const auto code = [](int32_t dataRate, float frameRate) {
    return CodeClip(kSmall, 3, {.dataRate = dataRate, .frameRate = frameRate});
  };
  // A frame rate of 0 is taken as 10.
  EXPECT_EQ(Joined(code(5000, 0)), Joined(code(5000, 10)));
  // The picture has 24 blocks, so the first of these is 65536 bits for each.
  EXPECT_GT(code(24 * 8192, 1).back().psnr, 40);
  // About 2 * 10^12 bytes for each frame, far beyond 32 bits, must still count as plenty.
  EXPECT_GT(code(INT32_MAX, 0.001f).back().psnr, 40);
  // A thousandth of a byte for each frame cannot be met, but the frame must still be valid and
  // small.
  EXPECT_LT(code(1, 1000).back().bytes.size(), 40u);
}

TEST(TvqEncoder, PortableKernelsGiveTheSameStream) {
  // CodeClip also holds both runs against the decoder, so the two streams are equal and decodable.
  EXPECT_EQ(Joined(CodeClip(kSmall, 4, {}, kPortableKernels)), Joined(CodeClip(kSmall, 4)));
}

TEST(TvqDecoder, SurvivesDamagedFrames) {
  const std::vector<Frame> frames = CodeClip({.width = 32, .height = 32}, 2);
  standin::tvq::Decoder decoder;
  // A new decoder has no picture to predict from, so it must refuse a frame that is not a key
  // frame.
  EXPECT_FALSE(decoder.decode(frames[1].bytes));
  EXPECT_FALSE(decoder.decode(ByteSpan(frames[0].bytes).first(frames[0].bytes.size() - 4)));
  test::Random random;
  for (int i = 0; i < 300; ++i) {
    // Decoding the whole key frame first gives the damaged one a picture to build on, and shows
    // that the last damaged frame left the decoder usable.
    ASSERT_TRUE(decoder.decode(frames[0].bytes));
    // Even rounds damage the key frame and odd ones the predicted frame, by a single flipped bit.
    Bytes damaged = frames[i % 2].bytes;
    damaged[random.next() % damaged.size()] ^= 1 << random.between(0, 7);
    // The result is ignored, since a flipped bit may still leave a frame that decodes. The call
    // only has to return.
    decoder.decode(damaged);
  }
}

}  // namespace
}  // namespace kv::tvq
