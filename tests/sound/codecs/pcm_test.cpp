/*
 * Checks the PCM sound codecs for float and for 24- and 32-bit integer samples: that values
 * survive both directions, that bulk and one-by-one conversion give the same bytes, and that the
 * byte order set by a wave list or by the options dialog takes effect. Long runs go through
 * SoundConversion, whose piece size decides how much a codec sees at once; single records go
 * through SoundLinkUnderTest, where a record is queued and then pulled. Without a list these
 * codecs use big-endian, so a test that needs little-endian bytes hands over a list first.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "sound_test.h"
#include "support/dialog_script.h"
#include "support/random.h"

namespace kv::test {
namespace {

using enum std::endian;
using Pcm = HostTest;

constexpr FourCC kFloat = "fl32"_4cc;

// The byte order reaches the compressing side through the wave list in the fourth place; the
// third, for the source, stays empty because the source is already plain samples.
Bytes Encode(FourCC from, FourCC to, std::endian order, ByteSpan sound, uint16_t channels = 1) {
  return Must(
      SoundConversion{SoundFormat(from, channels), SoundFormat(to, channels), {}, PcmWaveList(to, order)}.run(
          sound));
}

TEST_F(Pcm, EverySampleIsReadBackByFfmpegAndByTheDecompressor) {
  const std::pair<FourCC, std::string> formats[] = {
      {"in24"_4cc, "s24"}, {"in32"_4cc, "s32"}, {kFloat, "f32"}, {"fl64"_4cc, "f64"}};
  // All 65536 values of 16 bits, taken below as 32768 stereo frames, so a single value that is
  // lost or rounded wrongly fails the test.
  const Samples sound = EverySample();
  for (const auto& [format, name] : formats) {
    // Integers are read by their top bits and floats rounded to the nearest, so both give every sample back.
    const Samples& expected = sound;
    for (const std::endian order : {big, little}) {
      SCOPED_TRACE(name + (order == big ? "be" : "le"));
      const Bytes wide = Encode(kNative, format, order, AsBytes(sound), 2);
      EXPECT_TRUE(DecodedByFfmpeg("-ac 2 -f " + name + (order == big ? "be" : "le"), wide) == sound);
      // Here the list belongs to the source side, as the wide format is what gets read. 9001 is no
      // multiple of a stereo frame, which takes 6, 8 or 16 bytes in these formats.
      const SoundConversion back{
          SoundFormat(format, 2), SoundFormat(kNative, 2), PcmWaveList(format, order), {}, 9001};
      EXPECT_TRUE(FromBytes<int16_t>(Must(back.run(wide))) == expected);
    }
  }
}

// The sample 0x1234 becomes 0x123412 in 24 bits and 0x12341234 in 32: the low bytes start over
// from the sample's high byte instead of being zero. The first result is stored little-endian, the
// second big-endian.
TEST_F(Pcm, IntegersFillTheirLowBitsByRepetition) {
  EXPECT_THAT(Encode(kNative, "in24"_4cc, little, Bytes{0x34, 0x12}), ElementsAre(0x12, 0x34, 0x12));
  EXPECT_THAT(Encode(kNative, "in32"_4cc, big, Bytes{0x34, 0x12}), ElementsAre(0x12, 0x34, 0x12, 0x34));
}

TEST_F(Pcm, EightBitSamplesGoInAndComeOut) {
  // The 8-bit samples are unsigned around 128, so 0 means -128 and 255 means 127. As integers
  // these give 0x80 or 0x7F in every byte; as floats, -128/128 is -1, stored as BF800000, and
  // 127/128 is 0.9921875, stored as 3F7E0000.
  const std::tuple<FourCC, Bytes, Bytes> cases[] = {
      {"in24"_4cc, {0x80, 0x80, 0x80, 0x7F, 0x7F, 0x7F}, {0, 255}},
      {"in32"_4cc, {0x80, 0x80, 0x80, 0x80, 0x7F, 0x7F, 0x7F, 0x7F}, {0, 255}},
      {kFloat, {0xBF, 0x80, 0, 0, 0x3F, 0x7E, 0, 0}, {0, 255}},
  };
  for (const auto& [format, wide, narrow] : cases) {
    SoundLinkUnderTest compressor(kSoundCompressorType, format);
    // A sample size of 8 makes the compressor take raw 8-bit input; without this call fl32 refuses
    // it, as ACompressorRefusesSamplesOfAnotherWidth checks.
    ASSERT_OK(compressor.setOutput({.format = format, .sampleSize = 8}));
    compressor.queue(SoundFormat(kRaw), 2, {0, 255});
    const uint8_t* made = Must(compressor.pull())->buffer;
    EXPECT_EQ(Bytes(made, made + wide.size()), wide);

    SoundLinkUnderTest decompressor(kSoundDecompressorType, format);
    ASSERT_OK(decompressor.setOutput({.format = kRaw, .sampleSize = 8, .sampleCount = 2}));
    decompressor.queue(SoundFormat(format), 2, wide);
    made = Must(decompressor.pull())->buffer;
    EXPECT_EQ(Bytes(made, made + 2), narrow);
  }
}

// 'cmfa' tells one packet of the input: of one channel at open, then of every channel of the first record
// after open, a stop or a record passed on, whether that record is decoded or passed on itself.
TEST_F(Pcm, DecompressorsTellTheirInputAsTheFirstRecordHasIt) {
  const std::pair<FourCC, uint16_t> formats[] = {
      {kFloat, 4}, {"fl64"_4cc, 8}, {"in24"_4cc, 3}, {"in32"_4cc, 4}};
  for (const auto& [format, bytes] : formats) {
    SCOPED_TRACE(FourCCText(format));
    SoundLinkUnderTest link(kSoundDecompressorType, format);
    const auto told = [&] {
      // The request names 40 bytes and the answer must come back with 20. The reserved field
      // starts as 0xFFFF, so the 0 expected later can only have been written by the codec.
      SoundCompressionInfo info{.recordSize = 40, .reserved = 0xFFFF};
      Must(SoundComponentGetInfo(link, nullptr, kSoundInfoCompression, &info));
      return std::vector<int64_t>{info.recordSize,       info.format,         info.compressionID,
                                  info.samplesPerPacket, info.bytesPerPacket, info.bytesPerFrame,
                                  info.bytesPerSample,   info.reserved};
    };
    EXPECT_THAT(told(), ElementsAre(20, format, -1, 1, bytes, bytes, 2, 0));
    // This record is already in the output format and is passed on, yet its two channels double
    // the bytes per frame.
    link.queue(SoundFormat(kNative, 2), 1, Bytes(4));
    ASSERT_TRUE(link.pull());
    EXPECT_THAT(told(), ElementsAre(20, format, -1, 1, bytes, 2 * bytes, 2, 0));
    // A record passed on is forgotten, so the next is a first record too; one that follows it is not.
    link.queue(SoundFormat(format, 2), 1, Bytes(2 * bytes));
    ASSERT_TRUE(link.pull());
    link.queue(SoundFormat(format), 1, Bytes(bytes));
    ASSERT_TRUE(link.pull());
    // Entry 5 is bytesPerFrame. The mono record came after a decoded stereo one without a stop, so
    // fl32 still tells 8 bytes a frame, and 4 only after the stop below.
    EXPECT_EQ(told()[5], 2 * bytes);
    ASSERT_OK(SoundComponentStopSource(link, 0, nullptr));
    link.queue(SoundFormat(format), 1, Bytes(bytes));
    ASSERT_TRUE(link.pull());
    EXPECT_EQ(told()[5], bytes);
  }
}

TEST_F(Pcm, FloatsAreScaledAndClipped) {
  SoundLinkUnderTest link(kSoundDecompressorType, kFloat);
  // The floats below are taken from memory as they lie, which is little-endian on the host, so the
  // list has to say so before the first decode.
  ASSERT_OK(SoundComponentSetInfo(link, nullptr, kSoundInfoWaveList, PcmWaveList(kFloat, little).data()));
  // Each call queues its values as one mono record on the same link, so the list, scaling and
  // output set between calls stay in force.
  const auto decode = [&](const std::vector<float>& values) {
    link.queue(SoundFormat(kFloat), static_cast<uint32_t>(values.size()), AsBytes(values));
    return Must(link.pull());
  };
  // Full scale is 32768 steps, as ffmpeg has it; halves go to the even step.
  EXPECT_THAT(WordsOf(decode({1, -1, 0.5, 1.01f, -3e9, INFINITY, NAN, 0x1.8p-15f, 0x1.4p-14f, -0x1.8p-15f})),
              ElementsAre(32767, -32768, 16384, 32767, -32768, 32767, 0, 2, 2, -2));

  // A value is decoded as (value - offset) / fullScale: 1 gives 0, 2 gives 0.5 or 16384 steps, and
  // -1 gives -1 or -32768.
  const FloatSampleScaling scaling{.fullScale = 2, .offset = 1};
  ASSERT_OK(SoundComponentSetInfo(link, nullptr, kSoundInfoFloatScaling, &scaling));
  EXPECT_THAT(WordsOf(decode({1, 2, -1})), ElementsAre(0, 16384, -32768));

  // The 8-bit output is unsigned with 128 as its middle: values beyond full scale clip to 255 and
  // 0, and a NaN gives the middle, just as it gave 0 in 16 bits.
  ASSERT_OK(link.setOutput({.format = kRaw, .sampleSize = 8, .sampleCount = 4}));
  const uint8_t* bytes = decode({3, 9, -9, NAN})->buffer;
  EXPECT_THAT(Bytes(bytes, bytes + 4), ElementsAre(255, 255, 0, 128));
}

// Each sample over 32768, stored whole. Pieces of 1003 samples leave the vector code a rest; a piece of one
// sample is too short for it.
TEST_F(Pcm, FloatsAreEverySampleScaledExactlyInBulkAndOneByOne) {
  const Samples sound = EverySample();
  // Only the type of the first argument counts: 0.0f builds the bytes of fl32, 0.0 those of fl64.
  // Dividing by 32768.0 is exact in both, since a 16-bit sample fits even a float's 24 significant
  // bits, so the results can be compared byte for byte.
  const auto expected = [&]<class Float>(Float, std::endian order) {
    Bytes wide;
    for (const int16_t sample : sound) {
      const auto bytes =
          std::bit_cast<std::array<uint8_t, sizeof(Float)>>(static_cast<Float>(sample / 32768.0));
      wide.insert(wide.end(), bytes.begin(), bytes.end());
      // Only the bytes just appended are turned round, which reverses each sample on its own.
      if (order != std::endian::native) std::reverse(wide.end() - sizeof(Float), wide.end());
    }
    return wide;
  };
  for (const std::endian order : {big, little}) {
    SCOPED_TRACE(order == big ? "big" : "little");
    for (const auto& [format, wide] :
         {std::pair{kFloat, expected(0.0f, order)}, {"fl64"_4cc, expected(0.0, order)}}) {
      SoundConversion conversion{SoundFormat(kNative), SoundFormat(format), {}, PcmWaveList(format, order)};
      EXPECT_TRUE(Must(conversion.run(AsBytes(sound))) == wide);
      conversion.pieceBytes = 2 * 1003;
      EXPECT_TRUE(Must(conversion.run(AsBytes(sound))) == wide);
      conversion.pieceBytes = 2;
      // Only the first 1000 samples go one by one. The quotient wide.size() / sound.size() is the
      // width of one float, 4 or 8, so the expected part ends at 4000 or 8000 bytes.
      EXPECT_TRUE(Must(conversion.run(AsBytes(Samples(sound.begin(), sound.begin() + 1000)))) ==
                  Bytes(wide.begin(), wide.begin() + 1000 * (wide.size() / sound.size())));
    }
  }
}

// A buffer of one frame is too short for the vector code.
TEST_F(Pcm, FloatsDecodeAlikeInBulkAndOneByOne) {
  for (const auto& [format, size] : {std::pair{kFloat, 4u}, {"fl64"_4cc, 8u}}) {
    Bytes wide = Encode(kNative, format, big, AsBytes(Noise(2003, 1.0)));  // a rest for the plain code
    // The first 1000 samples become random bit patterns, which may be huge, tiny or no number at
    // all; the other 1003 stay ordinary values. The first is then forced to be a NaN, so that case
    // does not depend on chance.
    std::ranges::copy(Random().bytes(1000 * size), wide.begin());
    std::fill_n(wide.begin(), size, 0xFF);  // not a number
    SoundConversion conversion{SoundFormat(format), SoundFormat(kNative)};
    // The bulk result serves as the reference, so this test shows that both ways agree, not that
    // either is right.
    const Bytes inBulk = Must(conversion.run(wide));
    conversion.pieceBytes = size;
    EXPECT_TRUE(Must(conversion.run(wide)) == inBulk);
  }
}

// The bytes are copied out because the handle that holds them is released on return.
Bytes ListOf(ComponentInstance codec, FourCC code) {
  OwnedHandle list;
  Must(SoundComponentGetInfo(codec, nullptr, code, list.out()));
  return {BytesOf(list).begin(), BytesOf(list).end()};
}

TEST_F(Pcm, TheByteOrderTravelsInAListThatIsCheckedFirst) {
  // Three atoms, each with its size in the first four bytes: 12 bytes of 'frma' naming in32, 10
  // bytes of 'enda' holding 1 for little-endian, and an end atom of 8 bytes with type 0.
  const Bytes littleList{0,  0,   0,   12,  'f', 'r', 'm', 'a', 'i', 'n', '3', '2', 0, 0, 0,
                         10, 'e', 'n', 'd', 'a', 0,   1,   0,   0,   0,   8,   0,   0, 0, 0};
  const std::pair<FourCC, FourCC> cases[] = {{kSoundCompressorType, kSoundInfoWaveList},
                                             {kSoundCompressorType, kSoundInfoCompressorWaveList},
                                             {kSoundDecompressorType, kSoundInfoWaveList}};
  for (const auto& [type, code] : cases) {
    const OwnedComponent codec = Must(OpenDefault(type, "in32"_4cc));
    ASSERT_OK(SoundComponentSetInfo(codec, nullptr, code, littleList.data()));
    // The refused list asks for big-endian, but its format atom comes first and is wrong, so
    // reading ends before the order is reached. An atom of size 4 cannot hold its own 8-byte head.
    // After both refusals the codec still answers the little-endian list.
    EXPECT_EQ(SoundComponentSetInfo(codec, nullptr, code, PcmWaveList("in24"_4cc, big).data()),
              Status::WrongFormat);
    EXPECT_EQ(SoundComponentSetInfo(codec, nullptr, code, Bytes{0, 0, 0, 4}.data()), Status::BadAtom);
    EXPECT_EQ(ListOf(codec, code), littleList);
  }
}

// A list is read atom by atom: a byte order takes effect where it stands, and the first atom that is wrong
// (another format, or one shorter than its head) gives the answer, whatever follows it.
TEST_F(Pcm, AListIsReadInItsOrderUpToTheFirstAtomThatIsWrong) {
  const Bytes own{0, 0, 0, 12, 'f', 'r', 'm', 'a', 'f', 'l', '3', '2'};
  const Bytes other{0, 0, 0, 12, 'f', 'r', 'm', 'a', 'i', 'n', '2', '4'};
  const Bytes toLittle{0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 1};
  const Bytes toBig{0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 0};
  // An atom of unknown type is passed over by its size, here an odd 9, and the next one follows at
  // once without padding.
  const Bytes skipped{0, 0, 0, 9, 'x', 'y', 'z', 'w', 7};
  const Bytes shortAtom{0, 0, 0, 4};
  const Bytes end{0, 0, 0, 8, 0, 0, 0, 0};
  // Each case runs on a fresh codec. In the first, toLittle is taken, other ends the reading with
  // WrongFormat and toBig is not reached, so the codec stays little-endian in spite of the error.
  const struct {
    std::vector<Bytes> atoms;
    Status answer;
    std::endian order;  // after it, from big-endian
  } kLists[] = {
      {{toLittle, other, toBig, end}, Status::WrongFormat, little},
      {{other, toLittle, end}, Status::WrongFormat, big},
      {{toLittle, shortAtom}, Status::BadAtom, little},
      {{shortAtom, other, toLittle, end}, Status::BadAtom, big},
      {{own, skipped, toLittle, toBig, toLittle, end}, Status::Ok, little},
      {{toLittle, toBig, end}, Status::Ok, big},
  };
  for (const FourCC type : {kSoundCompressorType, kSoundDecompressorType}) {
    for (const auto& [atoms, answer, order] : kLists) {
      const OwnedComponent codec = Must(OpenDefault(type, kFloat));
      Bytes list;
      for (const Bytes& atom : atoms) list.insert(list.end(), atom.begin(), atom.end());
      EXPECT_EQ(SoundComponentSetInfo(codec, nullptr, kSoundInfoWaveList, list.data()), answer);
      EXPECT_EQ(ListOf(codec, kSoundInfoWaveList), PcmWaveList(kFloat, order)) << static_cast<int>(answer);
    }
  }
}

TEST_F(Pcm, TheOptionsDialogSetsTheByteOrder) {
  for (const FourCC format : {kFloat, "fl64"_4cc, "in24"_4cc, "in32"_4cc}) {
    const OwnedComponent codec = Must(OpenDefault(kSoundCompressorType, format));
    uint16_t hasDialog = 0;
    EXPECT_OK(SoundComponentGetInfo(codec, nullptr, kSoundInfoOptionsDialog, &hasDialog));
    EXPECT_EQ(hasDialog, 1);

    // Of items 3 and 4 exactly one is on: 3 stands for big-endian and 4 for little-endian, as the
    // list read back below shows.
    const auto shows = [](int16_t on, int16_t off) {
      return [=](const DialogView& dialog) { EXPECT_TRUE(dialog[on].value && !dialog[off].value); };
    };
    DialogScript script;
    // The script covers two runs of the dialog. The first opens with item 3 on, chooses 4 and
    // confirms; the second must open with that choice, picks 3 and cancels.
    script.check(shows(3, 4)).click(4).check(shows(4, 3)).ok();
    script.check(shows(4, 3)).click(3).cancel();
    for (int run = 0; run < 2; ++run) {
      EXPECT_OK(SoundComponentSetInfo(codec, nullptr, kSoundInfoOptionsDialog, nullptr));
      // The same answer holds after both runs: the first stored little-endian, and the cancelled
      // one must not change it.
      EXPECT_EQ(ListOf(codec, kSoundInfoWaveList), PcmWaveList(format, little));
    }
  }
}

}  // namespace
}  // namespace kv::test
