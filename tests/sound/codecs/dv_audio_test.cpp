/*
 * Decodes the sound in DV frames, first from ffmpeg and then from frames built by hand. Frame
 * makes a silent 525/60 frame with an audio pack, and the tests write samples or damage into it at
 * known places. The fixture queues frames on a link and pulls decoded stereo from it, and the
 * queued record shows how far the decoder has advanced. A frame's own pack, and not the record,
 * decides how many samples it gives.
 */
#include "sound_test.h"

namespace kv::test {
namespace {

constexpr size_t kFrameBytes = 120000;
constexpr size_t kHalf = kFrameBytes / 2;
constexpr size_t kPack = 483;
// These values go into the sampling byte of the pack, with the rate above the lowest three bits.
// The two below go into the type byte.
constexpr uint8_t k48kHz = 0 << 3, k44kHz = 1 << 3, k32kHz = 2 << 3, k12Bits = 1;
constexpr uint8_t kFourChannels = 2, k625 = 0x20;

// Where the first samples of a 525/60 frame lie in each half.
constexpr size_t kPlaces[] = {488, 28328, 56168};

// A silent frame of 22 samples more than its least.
Bytes Frame(uint8_t sampling, uint8_t type = 0) {
  Bytes frame(kFrameBytes);
  // The 22 extra samples make 1602 at 48 kHz, 1473 at 44.1 kHz and 1075 at 32 kHz, the counts that
  // the tests below expect.
  std::ranges::copy(Bytes{0x50, 22, 0, type, sampling}, &frame[kPack]);
  return frame;
}

Bytes Joined(std::initializer_list<Bytes> frames) {
  Bytes all;
  for (const Bytes& frame : frames) all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

class DvAudio : public HostTest {
 protected:
  // Queues an extended record, which counts bytes as well as samples. The reference returned is to
  // the record on the link, so a test can watch both counts after a pull.
  ExtendedSoundDataRecord& queue(uint32_t frames, const Bytes& bytes) {
    ExtendedSoundDataRecord& record = link_.queue(SoundFormat("vdva"_4cc, 2), frames, bytes);
    record.data.flags = kSoundRecordExtended;
    record.extendedFlags = kSoundBufferSizeValid;
    return record;
  }

  Samples pull() { return WordsOf(Must(link_.pull())); }

  SoundLinkUnderTest link_{kSoundDecompressorType, "vdva"_4cc};
};

TEST_F(DvAudio, FramesFromFfmpegGiveBackTheirSamples) {
  const std::string ntsc = "720x480:r=30000/1001 -pix_fmt yuv411p";
  const std::string pal = "720x576:r=25 -pix_fmt yuv420p";
  for (const auto& [video, rate] : {std::pair{ntsc, 48000}, {pal, 48000}, {pal, 44100}, {pal, 32000}}) {
    // Each channel gets its own seed, so swapped channels would be noticed.
    const Samples sound = Interleave(Noise(12000, 0.9, 1), Noise(12000, 0.9, 2));
    const ProgramRun dv = RunFfmpeg("-f s16le -ac 2 -ar " + std::to_string(rate) +
                                        " -i - -f lavfi -i color=d=0.2:s=" + video + " -f dv -",
                                    AsBytes(sound));
    ASSERT_TRUE(dv.clean()) << dv.errors;
    const SoundConversion conversion{SoundFormat("vdva"_4cc, 2, rate), SoundFormat(kNative, 2, rate)};
    const Samples decoded = FromBytes<int16_t>(Must(conversion.run(dv.output)));
    // 0.2 seconds make about rate / 5 samples a channel. Single frames may hold a few more or
    // fewer, hence the tolerance.
    EXPECT_NEAR(decoded.size() / 2, rate / 5, 10);
    // DV stores these samples without compression, so they must come back exactly.
    EXPECT_TRUE(std::ranges::equal(decoded, std::span(sound).first(decoded.size())));
  }
}

TEST_F(DvAudio, ADamagedSampleRepeatsTheOneBefore) {
  Bytes frame = Frame(k48kHz);
  // 0x8000 marks a damaged sample. Left 0x8000, 7, 0x8000 becomes 0, 7, 7, since nothing precedes
  // the first, and right 5, 0x8000, 9 becomes 5, 5, 9.
  const uint16_t left[] = {0x8000, 7, 0x8000}, right[] = {5, 0x8000, 9};
  for (int i = 0; i < 3; ++i) {
    StoreBig<uint16_t>(&frame[kPlaces[i]], left[i]);
    StoreBig<uint16_t>(&frame[kHalf + kPlaces[i]], right[i]);
  }
  queue(1602, frame);
  Samples expected{0, 5, 7, 5, 7, 9};
  expected.resize(2 * 1602);
  EXPECT_EQ(pull(), expected);
}

TEST_F(DvAudio, TwelveBitPairsAreExpandedConcealedAndMixed) {
  Bytes frame = Frame(k32kHz | k12Bits);
  // Packs two 12-bit samples into three bytes: the upper eight bits of each, then the lower four
  // of both, left first.
  const auto put = [&](size_t at, unsigned left, unsigned right) {
    frame[at] = static_cast<uint8_t>(left >> 4);
    frame[at + 1] = static_cast<uint8_t>(right >> 4);
    frame[at + 2] = static_cast<uint8_t>(left << 4 | (right & 0xF));
  };
  put(kPlaces[0], 768, 0xFFF - 768);
  // The damaged left sample repeats 1024 and the second pair adds 1, which gives 1025. The damaged
  // right one of the second pair repeats its 0, so 511 stays as it is.
  put(kPlaces[1], 0x800, 511);
  put(kHalf + kPlaces[1], 1, 0x800);
  // 2047 expands to 32704. Both pairs together would exceed 16 bits, so the sum is clipped to
  // 32767, and on the right to -32768.
  for (size_t half : {size_t{0}, kHalf}) put(half + kPlaces[2], 2047, 0x801);
  put(kPlaces[0] + 3, 2047, 0);  // the second row
  queue(1068, frame);
  Samples expected{1024, -1025, 1025, 511, 32767, -32768};
  // The frame gives the 1075 samples of its own pack, although the record announced 1068.
  expected.resize(2 * 1075);
  expected[2 * 45] = 32704;
  EXPECT_EQ(pull(), expected);
}

// An unused pair is all ones, and its control packs, from the sixth sequence on, say whether it was recorded.
TEST_F(DvAudio, ASecondPairIsMixedInUnlessItIsMarkedAsNotRecorded) {
  constexpr size_t kSecondPairControlPack = 5 * 12000 + 1763;
  const std::pair<Bytes, int16_t> kCases[] = {
      {{}, 99}, {{0x51, 0x03, 0xCF, 0xA0, 0xFF}, 99}, {{0x51, 0x03, 0xFF, 0xA0, 0xFF}, 100}};
  for (const auto& [control, left] : kCases) {
    Bytes frame = Frame(k32kHz | k12Bits);
    // Twelve ones are the sample -1. If this pair is mixed in, 100 becomes 99 on the left and 0
    // becomes -1 on the right.
    std::fill(frame.begin() + kHalf, frame.end(), 0xFF);
    std::ranges::copy(control, &frame[kSecondPairControlPack]);
    frame[kPlaces[0]] = 100 >> 4;
    frame[kPlaces[0] + 2] = (100 & 0xF) << 4;
    queue(1068, frame);
    const Samples heard = pull();
    EXPECT_EQ(heard[0], left) << control.size();
    EXPECT_EQ(heard[3], left - 100);
  }
}

TEST_F(DvAudio, TheSourceAdvancesByWhatTheFrameClaims) {
  const Bytes plain = Frame(k48kHz);
  const ExtendedSoundDataRecord& source =
      queue(2 * 1602 + 1473, Joined({plain, Frame(k48kHz, kFourChannels), plain, Frame(k44kHz), plain}));
  // The frame that claims four channels takes the plain one after it along, so the second pull
  // uses two frames of bytes but 1602 samples. The third leaves no samples although one frame of
  // bytes remains.
  for (const auto& [frames, left] : {std::pair{1602 + 1473u, 4u}, {1473, 2}, {0, 1}}) {
    pull();
    EXPECT_EQ(uint32_t{source.data.sampleCount}, frames);
    EXPECT_EQ(uint32_t{source.bufferSize}, left * kFrameBytes);
  }
}

TEST_F(DvAudio, AFrameThatIsNotAllThereYieldsNothing) {
  // The first is shorter than a frame. The others have the 120000 bytes of a 525/60 frame, but a
  // 625/50 frame takes 144000 and four channels take a second frame.
  for (const Bytes& bytes : {Bytes(500), Frame(k48kHz, k625), Frame(k48kHz, kFourChannels)}) {
    const ExtendedSoundDataRecord& source = queue(5000, bytes);
    EXPECT_TRUE(pull().empty());
    EXPECT_EQ(source.data.sampleCount + source.bufferSize, 0u);
  }
}

TEST_F(DvAudio, WhatCannotBeDecodedIsSilence) {
  Bytes loud = Frame(k48kHz);
  loud[kPlaces[0]] = 0x40;
  Bytes unknown = loud;
  unknown[kPack + 4] = 3;
  // A loud frame goes before each silent one, so that sound left over in the output buffer would
  // be heard.
  queue(100000, Joined({loud, unknown, loud, Bytes(kFrameBytes), Frame(3 << 3)}));
  pull();
  EXPECT_EQ(pull(), Samples(2 * 1602));
  pull();
  // This frame has no pack to give its length, and the silence is shorter than that of a frame
  // with one.
  EXPECT_EQ(pull(), Samples(2 * 267));

  SoundCompressionInfo info = InfoOf(link_);
  info.samplesPerPacket = 60000;
  ASSERT_OK(SoundComponentSetInfo(link_, nullptr, kSoundInfoCompression, &info));
  // The length of the silence follows the samples per packet just set: 60000 / 30 = 2000.
  EXPECT_EQ(pull(), Samples(2 * 2000));
}

TEST_F(DvAudio, FramesWithoutAPackCannotOutrunAPlainRecord) {
  // A plain record has no byte count that could run out, so its sample count has to reach zero
  // with its two frames, even though they claim no samples.
  const SoundDataRecord& source =
      link_.queue(SoundFormat("vdva"_4cc, 2), 2 * 1602, Bytes(2 * kFrameBytes)).data;
  pull();
  pull();
  EXPECT_EQ(source.sampleCount, 0u);
}

}  // namespace
}  // namespace kv::test
