/*
 * Sends sound through the compressors and back, and holds the result against ffmpeg, against the
 * quantiser's own intervals or against a least signal-to-noise ratio. Compress and Expand wrap the
 * two directions, so that each test chooses just the format, the channels and sometimes the size
 * of the input pieces. Lossy formats are compared by decoder output or by noise, the linear ones
 * sample by sample.
 */
#include <bit>

#include "sound_test.h"

namespace kv::test {
namespace {

using SoundCompressors = HostTest;

Bytes Compress(FourCC format, const Samples& sound, uint16_t channels, uint32_t pieceBytes = 1 << 16) {
  return Must(
      SoundConversion{SoundFormat(kNative, channels), SoundFormat(format, channels), {}, {}, pieceBytes}.run(
          AsBytes(sound)));
}

Samples Expand(FourCC format, ByteSpan coded, uint16_t channels) {
  return FromBytes<int16_t>(
      Must(SoundConversion{SoundFormat(format, channels), SoundFormat(kNative, channels)}.run(coded)));
}

TEST_F(SoundCompressors, EveryG711CodeStandsForTheIntervalOfItsSample) {
  const Samples sound = EverySample();
  for (const FourCC format : {"alaw"_4cc, "ulaw"_4cc}) {
    const bool muLaw = format == "ulaw"_4cc;
    const Bytes codes = Compress(format, sound, 2);
    const Samples decoded = DecodedByFfmpeg(muLaw ? "-ac 2 -f mulaw" : "-ac 2 -f alaw", codes);
    ASSERT_EQ(decoded.size(), sound.size());
    EXPECT_TRUE(Expand(format, codes, 2) == decoded);

    for (size_t i = 0; i < sound.size(); ++i) {
      // From here down the mu-law code would be zero: 31612 + 132 = 0x7C00 begins the topmost
      // interval. The code 0x02 is sent instead, which is too far off for the interval check
      // below.
      if (muLaw && sound[i] <= -31612) {
        ASSERT_EQ(codes[i], 0x02) << "the all-zero code is never sent";
        continue;
      }
      // Mu-law clips at 32635, so that the bias of 132 added below gives at most 32767. For A-law
      // the limit takes in -32768, whose magnitude is one too large.
      const int magnitude = std::min(std::abs(sound[i]), muLaw ? 32635 : 32767);
      // The two lowest A-law segments have the same step, so magnitudes below 256 are treated as
      // 256.
      const unsigned level = muLaw ? magnitude + 132 : std::max(magnitude, 256);
      // A segment has 16 intervals, so half of one is its lower bound divided by 32. For a mu-law
      // sample of 1000 the level is 1132, the bound 1024 and the half interval 32.
      const auto halfInterval = static_cast<int>(std::bit_floor(level) / 32);
      // Negative samples are mirrored, so that the error is measured away from zero for both
      // signs.
      const int error = magnitude - (sound[i] < 0 ? -decoded[i] : decoded[i]);
      ASSERT_TRUE(error >= -halfInterval && error < halfInterval) << sound[i] << " became " << decoded[i];
    }
  }
}

Bytes Ima4InAifc(ByteSpan packets, uint16_t channels) {
  const auto size = static_cast<uint32_t>(packets.size());
  ByteBuilder file;
  // The 64 bytes beside the packets are 4 for the type, 12 for the version chunk, 32 for COMM and
  // 16 for the start of SSND.
  file.text("FORM").big<uint32_t>(64 + size).text("AIFCFVER").big<uint32_t>(4).big<uint32_t>(0xA2805140);
  // The frame count is in packets of 34 bytes for each channel, and not in samples.
  file.text("COMM").big<uint32_t>(24).big<uint16_t>(channels).big<uint32_t>(size / 34 / channels);
  file.big<uint16_t>(16).big<uint32_t>(0x400EAC44).fill(6).text("ima4").fill(2);
  return file.text("SSND").big<uint32_t>(8 + size).fill(8).bytes(packets).take();
}

TEST_F(SoundCompressors, FfmpegPlaysIma4) {
  for (uint16_t channels : {1, 2}) {
    // The square wave at the end drives the predictor and the step to their limits.
    Samples sound = Music(6400, channels);
    const size_t smooth = sound.size();
    // The level changes every eight values and ends on the maximum. 256 values fill whole packets
    // of 64 samples in mono and in stereo, so no padding upsets the comparison of sizes.
    for (int i = 0; i < 256; ++i) sound.push_back(i & 8 ? INT16_MAX : INT16_MIN);
    const Bytes packets = Compress("ima4"_4cc, sound, channels);
    const Samples played = DecodedByFfmpeg("", Ima4InAifc(packets, channels));
    ASSERT_EQ(played.size(), sound.size());
    // Only the music is measured, as the coder cannot follow the jumps of the square wave closely.
    EXPECT_GT(Snr(std::span(sound).first(smooth), std::span(played).first(smooth)), 30);
    EXPECT_GT(played.back(), 28000);
    EXPECT_TRUE(Expand("ima4"_4cc, packets, channels) == played);
  }
}

TEST_F(SoundCompressors, VoxaCodesEachChannelOnItsOwn) {
  const Samples left = Tone(3000, 300, 22050, 0.7);
  const Samples right = Sweep(3000, 100, 800, 22050, 0.4);
  for (const auto& [format, packetBytes, leastSnr] : {std::tuple{"VOX3"_4cc, 2, 28}, {"VOX6"_4cc, 1, 22}}) {
    const Bytes mono[] = {Compress(format, left, 1), Compress(format, right, 1)};
    // A packet covers 6 samples, so 3000 samples make 500 packets.
    ASSERT_EQ(mono[0].size(), 500u * packetBytes);
    Bytes alternating;
    for (size_t at = 0; at < mono[0].size(); at += packetBytes) {
      // Stereo is expected to be whole packets taking turns, left first, each as the mono
      // compressor made it. State shared between the channels would change the bytes.
      for (const Bytes& channel : mono)
        std::copy_n(&channel[at], packetBytes, std::back_inserter(alternating));
    }
    EXPECT_EQ(Compress(format, Interleave(left, right), 2), alternating);
    EXPECT_GT(Snr(Interleave(left, right), Expand(format, alternating, 2)), leastSnr);
  }
}

TEST_F(SoundCompressors, TheOutputDoesNotDependOnHowTheInputIsCut) {
  // The odd number of frames leaves the packet formats with a last packet that is not full.
  const Samples sound = Music(2501, 2);
  for (const FourCC format : {"ima4"_4cc, "VOX3"_4cc, "VOX6"_4cc, "ulaw"_4cc, "in24"_4cc}) {
    const Bytes whole = Compress(format, sound, 2);
    // A piece of 3 bytes ends in the middle of a 16-bit sample and is shorter than one stereo
    // frame, so leftovers must be kept from piece to piece.
    for (uint32_t pieceBytes : {3, 100, 4100}) EXPECT_TRUE(Compress(format, sound, 2, pieceBytes) == whole);
  }
}

// At any rate and in mono and stereo, ffmpeg reads every sample back from what the linear compressors write,
// and so do their decompressors.
TEST_F(SoundCompressors, EveryRateAndLayoutIsReadBackWhole) {
  const std::pair<FourCC, std::string> kFormats[] = {
      {"in24"_4cc, "s24be"}, {"in32"_4cc, "s32be"}, {"fl32"_4cc, "f32be"}, {"fl64"_4cc, "f64be"}};
  for (const uint32_t rate : {8000, 11025, 22050, 32000, 44100, 48000}) {
    for (const uint16_t channels : {1, 2}) {
      // A twentieth of a second and 7 frames more, such as 407 frames at 8000 Hz, so the length is
      // not a round one.
      const Samples sound = Music(rate / 20 + 7, channels);
      for (const auto& [format, ffmpegFormat] : kFormats) {
        SCOPED_TRACE(FourCCText(format) + " " + std::to_string(rate) + " " + std::to_string(channels));
        const SoundDataRecord linear = SoundFormat(kNative, channels, rate);
        const SoundDataRecord coded = SoundFormat(format, channels, rate);
        const Bytes written = Must(SoundConversion{linear, coded}.run(AsBytes(sound)));
        // Each of these formats can hold a 16-bit sample exactly, so equality is asked for and not
        // mere closeness.
        EXPECT_TRUE(DecodedByFfmpeg("-f " + ffmpegFormat + " -ar " + std::to_string(rate) + " -ac " +
                                        std::to_string(channels),
                                    written) == sound);
        EXPECT_TRUE(FromBytes<int16_t>(Must(SoundConversion{coded, linear}.run(written))) == sound);
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
