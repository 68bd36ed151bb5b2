/*
 * Checks how the audio settings are saved and restored, both as a flat block of records and as an
 * atom container, and how the wave cookie reader treats broken atom sizes. The fixture tests share
 * one instance, audio_: they set values, take state(), call reopen() to get back to fresh
 * settings, read something in and compare. heard() hands over the change notices gathered so far,
 * so a test calls it once to empty the list before the step it watches. A read that is refused
 * must leave the state as it was.
 */
#include "audio_fixture.h"
#include "host/wave_list.h"
#include "settings/audio/cookies.h"
#include "support/random.h"

namespace kv::test {
namespace {

using AudioStorage = AudioSettingsTest;

OwnedAtomContainer AtomsOf(ComponentInstance settings) {
  OwnedAtomContainer atoms;
  Must(StdCompressionGetSettingsAsAtomContainer(settings, atoms.out()));
  return atoms;
}

TEST_F(AudioStorage, BothFormsBringEverythingToAnotherInstance) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 0, 2)));
  Must(set(kAudioOutputLayout, LayoutWithTag(0x660002)));
  Must(set(kAudioRateQuality, 100));
  Must(StdAudioRequestCodecOptions(audio_));
  const Bytes saved = state();
  const OwnedAtomContainer atoms = AtomsOf(audio_);
  heard();
  Must(setState(saved));
  EXPECT_THAT(heard(), ::testing::IsEmpty());

  for (bool flat : {true, false}) {
    // A fresh instance for each form, or the second read would find the values the first one left
    // and prove nothing.
    reopen();
    ASSERT_OK(flat ? setState(saved) : StdCompressionSetSettingsFromAtomContainer(audio_, atoms));
    EXPECT_EQ(state(), saved);
    EXPECT_EQ(output().bytesPerPacket, 40u);
    EXPECT_EQ(get<uint32_t>(kAudioRateQuality), 100u);
  }
  const AtomRef audio = *AtomRef(atoms).child("soun"_4cc)->child("audi"_4cc);
  EXPECT_EQ(audio.value<uint32_t>(kAudioOutputLayout), 0x660002u);
  EXPECT_EQ(audio.value<uint64_t>(kAudioOutputFormat), 0x40EF400000000000u);  // 64000.0
}

// Records of {size, type, data} in native order, without padding, and a size of 0 at the end.
TEST_F(AudioStorage, TheFlatStateIsItsRecordsBackToBack) {
  // At the input's rate the output converter has neither settings nor a rate quality to keep.
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  ByteBuilder expected;
  // A record's size counts its own 8 bytes of size and type. The format has 40 bytes of data, 8
  // for the rate, 4 for the code and 7 fields of 4, which makes 48.
  expected.little<uint32_t>(48).little<FourCC>("osbd"_4cc).little<double>(44100).little<FourCC>("lpcm"_4cc);
  for (const uint32_t field : {12, 4, 1, 4, 2, 16, 0}) expected.little<uint32_t>(field);
  expected.little<uint32_t>(40).little<FourCC>("clay"_4cc).little<uint32_t>(0x650002).fill(28);
  expected.little<uint32_t>(9).little<FourCC>("uacs"_4cc).byte(0);
  expected.little<uint32_t>(9).little<FourCC>("reco"_4cc).byte(0);
  expected.little<uint32_t>(0);
  EXPECT_EQ(state(), expected.take());
}

// A container of the legacy settings component has no 'audi' atom.
TEST_F(AudioStorage, ALegacyContainerIsReadThroughItsOwnChildren) {
  const auto legacy = [](const std::vector<FourCC>& without) {
    OwnedAtomContainer atoms = Must(NewAtomContainer());
    const AtomRef sound = Must(AtomRef(atoms).addChild("soun"_4cc));
    const auto has = [&](FourCC type) { return std::ranges::count(without, type) == 0; };
    if (has(kSoundFormatSetting)) Must(sound.addValue<FourCC>(kSoundFormatSetting, "twos"_4cc));
    if (has(kSampleSizeSetting)) Must(sound.addValue<uint16_t>(kSampleSizeSetting, 16));
    if (has(kChannelCountSetting)) Must(sound.addValue<uint16_t>(kChannelCountSetting, 2));
    // Rates are 16.16 fixed point here. The unsigned literal matters: 44100 << 16 is 2890137600,
    // more than a signed 32-bit number holds.
    Must(sound.addValue<uint32_t>(kSampleRateSetting, 44100u << 16));
    return atoms;
  };
  // Without a code the container is for the output's, which takes a sample size when it is linear.
  const std::pair<AudioStreamFormat, std::vector<FourCC>> incomplete[] = {
      {Format("ima4"_4cc, 22050, 1), {kChannelCountSetting}},
      {Linear(22050, 1), {kSoundFormatSetting, kSampleSizeSetting}}};
  // The compressed format lacks its channel count, the linear one its sample size; either way the
  // read must stop before it changes a value or tells a listener.
  for (const auto& [format, without] : incomplete) {
    SCOPED_TRACE(FourCCText(format.format));
    Must(set(kAudioOutputFormat, format));
    const Bytes before = state();
    heard();
    EXPECT_EQ(StdCompressionSetSettingsFromAtomContainer(audio_, legacy(without).get()),
              Status::AtomNotFound);
    EXPECT_EQ(state(), before);
    EXPECT_THAT(heard(), ::testing::IsEmpty());
  }
  // The same two atoms are missing as in the linear case, but a compressed output needs no sample
  // size, so the read succeeds and the code stays 'ima4'.
  Must(set(kAudioOutputFormat, Format("ima4"_4cc, 22050, 1)));
  ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(
      audio_, legacy({kSoundFormatSetting, kSampleSizeSetting}).get()));
  EXPECT_EQ(output().format, "ima4"_4cc);

  ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(audio_, legacy({}).get()));
  // Signed, big-endian and packed.
  EXPECT_EQ(output(), (AudioStreamFormat{44100, kLinearPcmFormat, 14, 4, 1, 4, 2, 16}));
  EXPECT_EQ(list<uint32_t>(kAudioOutputLayout).at(0), 0x650002u);
}

TEST_F(AudioStorage, TheLegacyComponentReadsOurAtomsAndWeReadItsAtoms) {
  const AudioStreamFormat formats[] = {Linear(44100, 2, 16, 6),      Linear(11025, 1, 8, 0),
                                       Linear(48000, 2, 24),         Linear(8000, 1, 32, 3),
                                       Format("ima4"_4cc, 22050, 1), Format(kAdjustableFormat, 32000, 2)};
  for (const AudioStreamFormat& format : formats) {
    SCOPED_TRACE(FourCCText(format.format) + std::to_string(format.bitsPerChannel));
    Must(set(kAudioOutputFormat, format));
    Must(StdAudioRequestCodecOptions(audio_));
    AudioStreamFormat expected = output();
    if (format.bitsPerChannel == 8) expected.formatFlags |= kPcmIsBigEndian;

    const OwnedComponent legacy = Must(OpenDefault(kStdCompressionType, kStdSoundSubtype));
    ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(legacy, AtomsOf(audio_).get()));
    EXPECT_EQ(Must(GetSetting(legacy, kSampleRateSetting)), format.sampleRate * kFixedOne);
    reopen();
    ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(audio_, AtomsOf(legacy).get()));
    EXPECT_EQ(output(), expected);
  }
}

TEST_F(AudioStorage, DamagedSettingsChangeNothing) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 1)));
  const Bytes other = state();
  reopen();
  const Bytes before = state();
  heard();
  // No shorter prefix may pass, not even one that ends exactly after a record, since the closing
  // size of 0 is then missing.
  for (size_t size = 0; size < other.size(); ++size)
    EXPECT_EQ(setState(ByteSpan(other).first(size)), Status::BadParameter) << size;
  // Size 12 leaves 4 bytes of data where a format has 40. The other 4 filled bytes are the closing
  // 0, so the record's length is the one thing wrong.
  EXPECT_EQ(setState(ByteBuilder().little<uint32_t>(12).little<FourCC>(kAudioOutputFormat).fill(8).written()),
            Status::BadParameter);
  EXPECT_EQ(setState(ByteBuilder().little<uint32_t>(4).fill(8).written()), Status::BadParameter);

  const OwnedAtomContainer atoms = Must(NewAtomContainer());
  EXPECT_EQ(StdCompressionSetSettingsFromAtomContainer(audio_, atoms), Status::BadAtomContainer);
  const AtomRef sound = Must(AtomRef(atoms).addChild("soun"_4cc));
  Must(sound.addValue<FourCC>(kSoundFormatSetting, "what"_4cc));
  Must(sound.addValue<uint32_t>(kSampleRateSetting, 8000u << 16));
  EXPECT_EQ(StdCompressionSetSettingsFromAtomContainer(audio_, atoms), Status::AtomNotFound);
  Must(sound.addValue<uint16_t>(kChannelCountSetting, 1));
  EXPECT_EQ(StdCompressionSetSettingsFromAtomContainer(audio_, atoms), Status::WrongFormat);
  EXPECT_THAT(heard(), ::testing::IsEmpty());

  Random random;
  for (int round = 0; round < 1000; ++round) {
    Bytes damaged = other;
    damaged[random.next() % damaged.size()] = static_cast<uint8_t>(random.next());
    // A changed byte can still make a valid state, which the read then takes. Reopening brings the
    // instance back to the state in before for the following rounds.
    if (setState(damaged) == Status::Ok) {
      reopen();
    } else {
      ASSERT_EQ(state(), before);
    }
  }
}

// The read takes the stored format, fails to build a converter for it, and sets everything back; the
// listeners hear of the format, which changed twice.
TEST_F(AudioStorage, AReadThatFailsAfterTakingValuesAnnouncesThemAsTheyAreSetBack) {
  const Bytes before = state();
  Bytes unknown = before;
  // Skips the first record's size and type, 4 bytes each, and the 8 bytes of the sample rate; the
  // format code comes next.
  constexpr size_t kFormatCodeAt = 8 + 8;
  StoreLittle<FourCC>(&unknown[kFormatCodeAt], "zzzz"_4cc);
  heard();
  const Status status = setState(unknown);
  EXPECT_NE(status, Status::Ok);
  // BadParameter would mean that the records were refused as malformed, and then nothing would
  // have been set or announced.
  EXPECT_NE(status, Status::BadParameter);
  EXPECT_EQ(state(), before);
  EXPECT_THAT(heard(), ::testing::Contains("osbd"));
}

TEST_F(AudioStorage, AReadThatRunsOutOfMemoryIsWholeOrNothing) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  Must(StdAudioRequestCodecOptions(audio_));
  const Bytes other = state();
  const OwnedHandle stored = Must(NewHandleFrom(other));
  reopen();
  const Bytes before = state();
  FailEachInTurn(
      standin::Fallible::Allocation, [&] { return set(kAudioState, stored.get()); },
      [&](Status status) {
        EXPECT_EQ(state(), status == Status::Ok ? other : before);
        reopen();
      });
}

TEST(Cookies, AnAtomThatIsNotWhollyThereEndsTheWalk) {
  // The 'esds' atom starts at offset 12 and takes 8 bytes of header, 4 more and then the cookie,
  // so 15 is its true size with the 3 bytes of 'abc'.
  const auto listWith = [](uint32_t descriptorSize) {
    ByteBuilder list;
    list.big<uint32_t>(12).text("frmamp4a").big<uint32_t>(descriptorSize).text("esds").fill(4).text("abc");
    return list.big<uint32_t>(8).fill(4).take();
  };
  EXPECT_THAT(ReadWaveExtension(listWith(15)).cookie, ::testing::ElementsAre('a', 'b', 'c'));
  // 8 and 11 end before the cookie can begin, 24 is one more than the 23 bytes left in the list,
  // and 0xFFFFFFF4 added to offset 12 in 32 bits wraps to 0.
  for (uint32_t size : {8u, 11u, 24u, 0xFFFFFFF4u})
    EXPECT_TRUE(ReadWaveExtension(listWith(size)).cookie.empty()) << size;

  AudioStreamFormat format{.format = "HVK2"_4cc};
  const Bytes wraps =
      ByteBuilder().big<uint32_t>(8).text("skip").big<uint32_t>(0xFFFFFFF8).text("back").fill(16).take();
  // 'back' lies at offset 8, and 8 + 0xFFFFFFF8 is 0 in 32 bits: a walk that went by that sum
  // would start over for ever.
  EXPECT_TRUE(IsLegacyCookieFormat(CookieTest::Strict, wraps, format));
}

}  // namespace
}  // namespace kv::test
