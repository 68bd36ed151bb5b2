// The frames that the codec writes and reads, judged by ffmpeg.
#include <cstdio>

#include "base/bit_writer.h"
#include "dv/dv_fixture.h"
#include "dv/encoder/block_analysis.h"
#include "support/random.h"

namespace kv::dv {
namespace {

using test::MaxDifference;
using test::Psnr;

class DvStreams : public test::HostTest, public testing::WithParamInterface<int> {
 protected:
  // The parameter is an index into this array, so the range given to the suite below must stay
  // within its length.
  const DvVariant variant = std::array{kDv525, kDv625, kDvPro625}[GetParam()];
};

// Walks the 80-byte DIF blocks. The top three bits of the first byte are the section, 4 for video:
// 0x92 >> 5 is 4. The six areas start with a 9-bit DC, so the mode bit is the second bit of their
// second byte, 0x40.
int Count248Blocks(const DvVariant& variant, const Bytes& frame) {
  int count = 0;
  for (size_t block = 0; block < variant.frameBytes(); block += 80) {
    for (const int area : {4, 18, 32, 46, 60, 70})
      count += frame[block] >> 5 == 4 && (frame[block + area + 1] & 0x40);
  }
  return count;
}

TEST_P(DvStreams, EveryQualityIsReadAlikeAndGainsOnTheOneBelow) {
  const Bytes source = InterlacedMotion(variant);
  // Six blocks for every four of luma: 720 x 480 gives 5400 of luma and 8100 in all.
  const int blocks = variant.width() * variant.height() / 64 * 3 / 2;
  // The floor for the lowest quality; after that each result is the floor for the next, less 0.05
  // dB.
  double psnr = 20;
  for (const uint32_t quality : {0, 127, 256, 512, 1023}) {
    SCOPED_TRACE(quality);
    const Bytes frame = Encode(variant, source, quality);
    ASSERT_EQ(frame.size(), variant.is625 ? 144000u : 120000u);
    const Bytes outside = FfmpegDecode(variant, frame);
    EXPECT_LE(MaxDifference(Decode(variant, frame), outside), 2);
    EXPECT_GT(Psnr(outside, source), psnr - 0.05);
    psnr = Psnr(outside, source);
    std::printf("quality %u: %.2f dB\n", quality, psnr);
    if (quality < 512) {
      EXPECT_EQ(Count248Blocks(variant, frame), blocks);
    } else {
      EXPECT_THAT(Count248Blocks(variant, frame),
                  testing::AllOf(testing::Gt(blocks / 10), testing::Lt(blocks / 2)));
    }
  }

  const Bytes theirs = FfmpegEncode(variant, source);
  const Bytes outside = FfmpegDecode(variant, theirs);
  EXPECT_LE(MaxDifference(Decode(variant, theirs), outside), 2);
  // Here psnr still holds the result of the loop's last quality, 1023.
  EXPECT_GT(psnr, Psnr(outside, source) - 0.5);
  std::printf("ffmpeg: %.2f dB\n", Psnr(outside, source));
}

// Hard edges need class 3 and the amplitude escape; noise overruns every area and has to be cut short.
TEST_P(DvStreams, NoiseAndExtremesSpillAndFit) {
  Bytes source = test::Random().bytes(size_t{1440} * variant.height());
  for (size_t i = 0; i < source.size(); ++i) {
    const size_t x = i % 1440 / 2, y = i / 1440;
    // Even bytes are chroma, odd ones luma. Left of pixel 352 the rows alternate between 255 and
    // 0; right of it stand bars four pixels wide. Rows 96 to 287 stay noise.
    if (y < 96) source[i] = i % 2 == 0 ? 128 : (x < 352 ? y : x / 4) % 2 ? 0 : 255;
    if (y >= 288) source[i] = source[i] & 1 ? 0 : 255;
  }
  for (const uint32_t quality : {0, 300, 1023}) {
    const Bytes frame = Encode(variant, source, quality);
    const Bytes outside = FfmpegDecode(variant, frame);
    EXPECT_LE(MaxDifference(Decode(variant, frame), outside), 2) << quality;
    if (quality == 1023) {
      EXPECT_GT(Psnr(ByteSpan(outside).first(1440 * 96), ByteSpan(source).first(1440 * 96)), 25);
    }
  }
  const Bytes theirs = FfmpegEncode(variant, source);
  EXPECT_LE(MaxDifference(Decode(variant, theirs), FfmpegDecode(variant, theirs)), 2);
}

INSTANTIATE_TEST_SUITE_P(Variants, DvStreams, testing::Range(0, 3));

using DvCodes = test::HostTest;

// A wrong entry would survive a round trip, so each pair is put alone into a block, at the coarsest step.
TEST_F(DvCodes, EveryWordMeansTheSameOutside) {
  Bytes frame = Encode(kDv525, Bytes(720 * 480 * 2, 128));
  size_t used = 0;
  for (int run = 0; run < 63; ++run) {
    // This makes 16 * 24 + 47 * 2 = 478 pairs, which at 135 video blocks a sequence end in the
    // fourth sequence.
    for (int amplitude = 1; amplitude <= (run < 16 ? 24 : 2); ++amplitude, ++used) {
      uint8_t* block = &frame[DifBlockOffset(used / 135, DifSection::Video, used % 135)];
      block[3] = 0;
      BitWriter writer({block + 4, 14});
      // Twelve bits: a DC of 0, mode bit 0 for 8-8, and class 3.
      writer.put(3, 12);
      // The code's last bit is the sign, so signs alternate from pair to pair.
      writer.put(kRunAmplitudeCodes.bits[run][amplitude] | (used & 1),
                 kRunAmplitudeCodes.lengths[run][amplitude]);
      // The end-of-block code, without which the decoder would read on into what the area held
      // before.
      writer.put(0b0110, 4);
      writer.flush();
    }
  }
  EXPECT_LE(MaxDifference(Decode(kDv525, frame), FfmpegDecode(kDv525, frame)), 1);
}

}  // namespace
}  // namespace kv::dv
