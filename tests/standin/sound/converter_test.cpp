/*
 * Sound goes through whole conversions here, from one format, rate and channel count to another,
 * and the bytes that come out are compared with values worked out by hand or with freshly made
 * tones. Most tests describe a conversion and run it in one call; one opens the converter and
 * pulls from it through a callback, which has to give the same stream. The rest check what the
 * host reports about formats, a compressor used on its own, and the repair of stored wave lists.
 */
#include <algorithm>

#include "host/wave_list.h"
#include "standin/memory/heap_space.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/sound_conversion.h"
#include "support/test_sounds.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using Converter = HostTest;

constexpr FourCC kNative = "sowt"_4cc;

// `pieceBytes` sets how much is handed over at a time, which must not show in the result.
Samples Resampled(const Samples& sound, uint32_t from, uint32_t to, uint32_t pieceBytes = 1 << 16) {
  return FromBytes<int16_t>(Must(
      SoundConversion{SoundFormat(kNative, 1, from), SoundFormat(kNative, 1, to), {}, {}, pieceBytes}.run(
          AsBytes(sound))));
}

// Without the ends, where the sound sets in and breaks off.
std::span<const int16_t> Middle(const Samples& sound) {
  // The sound has to be at least 600 samples long, or the unsigned length wraps. The shortest one
  // here is a quarter second at 8000, 2000 samples.
  return std::span(sound).subspan(300, sound.size() - 600);
}

TEST_F(Converter, ChangesTheRateWithoutDelayOrDistortion) {
  for (const auto& [from, to] : {std::pair{44100, 48000}, {48000, 44100}, {8000, 44100}, {48000, 8000}}) {
    // 0.39 of the lower rate stays below half of it, so both rates can carry the tone: 3120 Hz for
    // 8000.
    const double frequency = 0.39 * std::min(from, to);
    const Samples tone = Tone(from / 4, frequency, from);
    const Samples converted = Resampled(tone, from, to);
    ASSERT_EQ(converted.size(), to / 4u);
    // The comparison goes sample by sample with a tone made at the new rate, so a delay would
    // lower the ratio just as noise does.
    EXPECT_GT(Snr(Middle(Tone(to / 4, frequency, to)), Middle(converted)), 80) << from << " to " << to;
    // 33 bytes end in the middle of a 16-bit sample, so the converter must carry both its filter
    // state and a split sample from piece to piece.
    EXPECT_TRUE(Resampled(tone, from, to, 33) == converted);
  }
}

TEST_F(Converter, RemovesWhatWouldAlias) {
  // The sweep starts at 11100 Hz, above the 11025 that 22050 can carry, so all of it must vanish
  // but for a step or two of rounding.
  const Samples converted = Resampled(Sweep(12000, 11100, 23000, 48000, 0.99), 48000, 22050);
  for (int16_t sample : Middle(converted)) ASSERT_LE(std::abs(sample), 2);
}

TEST_F(Converter, ChangesFormAndChannels) {
  SoundDataRecord signedBytes = SoundFormat("twos"_4cc);
  signedBytes.sampleSize = 8;
  const auto convert = [](SoundDataRecord from, SoundDataRecord to, const Bytes& sound) {
    return Must(SoundConversion{from, to}.run(sound));
  };
  // 'raw ' is unsigned around 0x80, so 0xC0 is 0x40 above silence and becomes 0x4000 in both
  // channels. In the next case the mean of 0x0102 and 0x0304 is 0x0203, stored low byte first.
  // Then 0xC000 keeps its high byte, and 0xC0 moves by 0x80 to 0x40.
  EXPECT_THAT(convert(SoundFormat("raw "_4cc), SoundFormat("twos"_4cc, 2), {0xC0}),
              ElementsAre(0x40, 0, 0x40, 0));
  EXPECT_THAT(convert(SoundFormat("twos"_4cc, 2), SoundFormat(kNative), {1, 2, 3, 4}), ElementsAre(3, 2));
  EXPECT_THAT(convert(SoundFormat(kNative), SoundFormat("raw "_4cc), {0, 0xC0}), ElementsAre(0x40));
  EXPECT_THAT(convert(signedBytes, SoundFormat(kNative), {0xFE}), ElementsAre(0, 0xFE));
}

TEST_F(Converter, CopiesCodedSoundThatNeedNotChange) {
  // 768 bytes are 256 whole samples of 24 bits. Being random, they would hardly survive decoding
  // and coding again, so equality means a copy. kMsAdpcmFormat cannot even be made from PCM, as
  // RefusesWhatItCannotDo shows.
  const Bytes sound = Random().bytes(3 * 256);
  for (const FourCC format : {"in24"_4cc, kMsAdpcmFormat}) {
    EXPECT_EQ(Must(SoundConversion{SoundFormat(format), SoundFormat(format)}.run(sound)), sound);
  }
  const SoundConversion swap{SoundFormat("in24"_4cc), SoundFormat("in24"_4cc),
                             PcmWaveList("in24"_4cc, std::endian::little)};
  // Only the byte order changes, so no bit is lost.
  EXPECT_THAT(Must(swap.run(Bytes{1, 2, 3, 4, 5, 6})), ElementsAre(3, 2, 1, 6, 5, 4));
}

// Wide samples whose channels change keep their low bits: the mean of two is taken in floats, and a sample
// goes at its own size to each channel. 16 bits on the way would give 12 34 12, 12 34 12 34 and 0.19998.
TEST_F(Converter, WideSoundChangesChannelsAtItsOwnSize) {
  EXPECT_THAT(Must(SoundConversion{SoundFormat("in24"_4cc, 2), SoundFormat("in24"_4cc, 1)}.run(
                  Bytes{0x12, 0x34, 0x56, 0x12, 0x34, 0x58})),
              ElementsAre(0x12, 0x34, 0x57));
  EXPECT_THAT(Must(SoundConversion{SoundFormat("in24"_4cc, 1), SoundFormat("in32"_4cc, 2)}.run(
                  Bytes{0x12, 0x34, 0x56})),
              ElementsAre(0x12, 0x34, 0x56, 0, 0x12, 0x34, 0x56, 0));
  const Bytes little = PcmWaveList("fl32"_4cc, std::endian::little);
  const SoundConversion floats{SoundFormat("fl32"_4cc, 2), SoundFormat("fl32"_4cc, 1), little, little};
  // The third member describes the input and the fourth the output, so both sides are
  // little-endian here.
  const std::vector<float> mean = FromBytes<float>(Must(floats.run(AsBytes(std::vector{0.1f, 0.3f}))));
  ASSERT_EQ(mean.size(), 1u);
  EXPECT_FLOAT_EQ(mean[0], 0.2f);
}

// Floats bound for bytes are rounded once, halves to the even step, and clipped: through 16 bits, 0.7 and 1.5
// steps above silence would come out as 0 and 1.
TEST_F(Converter, FloatsBecomeBytesRoundedOnce) {
  // In steps of 1/128 these are 0.5, 1.5, 0.7, -0.7, 38.4, 128 and -153.6. They round to 0, 2, 1,
  // -1 and 38, and the last two clip to 127 and -128. Unsigned bytes add 0x80 to that.
  const std::vector<float> floats{0.5f / 128, 1.5f / 128, 0.7f / 128, -0.7f / 128, 0.3f, 1.0f, -1.2f};
  SoundDataRecord signedBytes = SoundFormat("twos"_4cc);
  signedBytes.sampleSize = 8;
  const Bytes little = PcmWaveList("fl32"_4cc, std::endian::little);
  EXPECT_THAT(
      Must(SoundConversion{SoundFormat("fl32"_4cc), SoundFormat("raw "_4cc), little}.run(AsBytes(floats))),
      ElementsAre(0x80, 0x82, 0x81, 0x7F, 0xA6, 0xFF, 0x00));
  EXPECT_THAT(Must(SoundConversion{SoundFormat("fl32"_4cc), signedBytes, little}.run(AsBytes(floats))),
              ElementsAre(0x00, 0x02, 0x01, 0xFF, 0x26, 0x7F, 0x80));
}

TEST_F(Converter, AListThatNamesTheOutputGoesToTheCompressor) {
  // The list stands in the input's place but names 'fl32', the output's format, so it sets the
  // byte order of what is written: 0x4000 becomes a little-endian 0.5.
  const SoundConversion conversion{SoundFormat(kNative), SoundFormat("fl32"_4cc),
                                   PcmWaveList("fl32"_4cc, std::endian::little)};
  EXPECT_THAT(FromBytes<float>(Must(conversion.run(Bytes{0, 0x40}))), ElementsAre(0.5f));
}

TEST_F(Converter, FillingGivesTheSameStreamAsConverting) {
  const Bytes sound = AsBytes(Noise(2 * 5000));
  const SoundConversion conversion{SoundFormat(kNative, 2, 32000), SoundFormat("ima4"_4cc, 2)};
  const OwnedSoundConverter converter = Must(conversion.open());

  struct Supply {
    SoundDataRecord record;
    ByteSpan rest;
  } supply{conversion.from, sound};
  // The callback takes no captures, as a plain function pointer requires, so its state comes
  // through `refCon`. It hands out 4000 bytes, 1000 stereo frames, at a time; 20000 bytes make
  // exactly five calls. The record points into `sound`, which has to outlive the filling.
  const SoundFillProc next = [](SoundDataRecord** input, RefCon refCon) {
    auto& [record, rest] = *static_cast<Supply*>(refCon);
    if (rest.empty()) return false;
    record.buffer = std::exchange(rest, rest.subspan(4000)).data();
    record.sampleCount = 1000;
    *input = &record;
    return true;
  };

  Bytes filled;
  const auto drain = [&] {
    // The flag starts set so that the first call is made. 500 bytes hold seven packets of 68, and
    // no packet may be split.
    for (uint32_t flags = kSoundConverterHasMore; flags & kSoundConverterHasMore;) {
      Bytes buffer(500);
      uint32_t bytes = 0, packets = 0;
      Must(HostFillSoundConverterBuffer(converter, next, &supply, buffer.data(), 500, &bytes, &packets,
                                        &flags));
      EXPECT_EQ(bytes, packets * 68);
      filled.insert(filled.end(), buffer.begin(), buffer.begin() + bytes);
    }
  };
  drain();
  // An empty supply only means that nothing is there now. The end has to be told, and only then
  // does the second drain give the rest: 5000 frames at 32000 become 6891 at 44100, which fill 107
  // packets and part of one more.
  ASSERT_OK(HostSetSoundConverterInfo(converter, kSoundConverterInputEnded, &supply));
  drain();
  EXPECT_EQ(filled.size(), 108u * 68) << "6891 frames, and the last packet padded";
  EXPECT_TRUE(filled == Must(conversion.run(sound)));
}

TEST_F(Converter, RefusesWhatItCannotDo) {
  const auto open = [](SoundDataRecord from, SoundDataRecord to) {
    return SoundConversion{from, to}.open().status();
  };
  EXPECT_EQ(open(SoundFormat("what"_4cc), SoundFormat(kNative)), Status::UnknownSoundCompression);
  EXPECT_EQ(open(SoundFormat(kNative), SoundFormat(kMsAdpcmFormat)), Status::UnknownSoundCompression);
  EXPECT_EQ(open(SoundFormat(kNative, 0), SoundFormat(kNative)), Status::BadParameter);
  EXPECT_EQ(open(SoundFormat(kNative, 1, 0), SoundFormat(kNative)), Status::BadParameter);
  // With the system heap full, the codecs' storage has one place to go.
  standin::StandInSetHeapSpace(true, 0);
  ExpectSurvivesAllocationFailures([&] { return open(SoundFormat("fl32"_4cc), SoundFormat("ima4"_4cc)); });
}

TEST_F(Converter, TheHostKnowsThePacketsOfEveryFormat) {
  const auto geometry = [](int16_t id, FourCC format) {
    // With an id of -1 the format decides; with a format of 0 the id does. The frame size counts
    // both channels, so 'ima4' gives 2 * 34 = 68.
    SoundCompressionInfo info;
    Must(HostGetCompressionInfo(id, format, 2, 16, &info));
    return std::vector<int>{info.compressionID, info.samplesPerPacket, info.bytesPerFrame,
                            info.bytesPerSample};
  };
  EXPECT_THAT(geometry(-1, "twos"_4cc), ElementsAre(0, 1, 4, 2));
  EXPECT_THAT(geometry(-1, "ima4"_4cc), ElementsAre(-1, 64, 68, 2));
  EXPECT_THAT(geometry(-1, "in24"_4cc), ElementsAre(-1, 1, 6, 2));
  EXPECT_THAT(geometry(kSoundVoxa3, 0), ElementsAre(3, 6, 4, 1));
}

TEST_F(Converter, TheLinearCompressorsSetTheByteOrder) {
  SoundLinkUnderTest link(kSoundCompressorType, "twos"_4cc);
  link.queue(SoundFormat(kNative), 1, {1, 2});
  const uint8_t* made = Must(link.pull())->buffer;
  EXPECT_THAT(Bytes(made, made + 2), ElementsAre(2, 1));
  EXPECT_TRUE(HostFindNextComponent({}, {kSoundCompressorType, kNative}));
}

TEST(WaveList, AStoredListIsCutAtItsDamageAndTerminated) {
  // The first entry is whole: 9 bytes with its size and name. The second claims 256 bytes where 8
  // are left, so it is dropped and an empty entry of 8 bytes ends the list.
  const Bytes stored{0, 0, 0, 9, 'g', 'o', 'o', 'd', 1, 0, 0, 1, 0, 'l', 'o', 'n', 'g'};
  EXPECT_THAT(TerminatedWaveList(stored),
              ElementsAre(0, 0, 0, 9, 'g', 'o', 'o', 'd', 1, 0, 0, 0, 8, 0, 0, 0, 0));
}

}  // namespace
}  // namespace kv::test
