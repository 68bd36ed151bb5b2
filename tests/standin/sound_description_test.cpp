/*
 * Stream formats are turned into sound descriptions and back, to check which version gets chosen,
 * that nothing is lost on the way, and what is refused. The tests read the description's record
 * directly for its version and code, and otherwise go through the host's own functions.
 * Extensions, the channel layout and the cookie, are followed through a change of version.
 */
#include "host/sound_description.h"

#include "support/host_test.h"

namespace kv::test {
namespace {

using SoundDescriptions = HostTest;

AudioStreamFormat Pcm(uint32_t bits, uint32_t flags, uint32_t channels = 2, double rate = 44100) {
  // One frame makes one packet, so both sizes are the same. The division comes first, so `bits`
  // has to be a multiple of 8.
  const uint32_t frame = bits / 8 * channels;
  return {rate, kLinearPcmFormat, flags | kPcmIsPacked, frame, 1, frame, channels, bits};
}

TEST_F(SoundDescriptions, EachFormatTakesTheLowestVersionThatCanTellIt) {
  // Version 0 serves plain 8-bit and 16-bit sound, and version 1 adds wider samples, floats and
  // packets. The last three need version 2: unsigned 16-bit samples, six channels, and a rate of
  // 96000, which is too large for a rate stored as 16.16.
  const std::tuple<AudioStreamFormat, int, const char*> cases[] = {
      {Pcm(8, 0), 0, "raw "},
      {Pcm(16, kPcmIsSignedInteger), 0, "sowt"},
      {Pcm(16, kPcmIsSignedInteger | kPcmIsBigEndian, 1, 48000), 0, "twos"},
      {Pcm(24, kPcmIsSignedInteger), 1, "in24"},
      {Pcm(32, kPcmIsFloat | kPcmIsBigEndian), 1, "fl32"},
      {{22050, "ima4"_4cc, 0, 68, 64, 0, 2}, 1, "ima4"},
      {Pcm(16, 0), 2, "lpcm"},
      {Pcm(16, kPcmIsSignedInteger, 6), 2, "lpcm"},
      {Pcm(16, kPcmIsSignedInteger, 2, 96000), 2, "lpcm"}};
  for (const auto& [format, version, code] : cases) {
    const OwnedHandle description =
        Must(NewSoundDescriptionFromFormat(format, SoundForm::MovieLowestVersion));
    const auto& head = RecordOf<SoundFormatDescription>(description);
    EXPECT_EQ(head.version, version) << code;
    EXPECT_EQ(FourCCText(head.format), code);
    EXPECT_EQ(head.size, BytesOf(description).size());
    EXPECT_EQ(Must(StreamFormatOf(description)), format) << code;
    EXPECT_EQ(Must(StreamFormatOf(Must(ConvertSoundDescription(description, SoundForm::Version2)).get())),
              format);
    // Version 2 can hold every case, but version 1 only those that did not need version 2 at
    // first.
    EXPECT_EQ(static_cast<bool>(ConvertSoundDescription(description, SoundForm::Version1)), version < 2);
  }
}

TEST_F(SoundDescriptions, Version0LearnsItsPacketsFromTheCodec) {
  // The record names no packet size, so the 68 bytes and 64 frames of the answer come from the
  // codec.
  const OwnedHandle description = Must(NewSoundDescription(SoundFormatDescription{
      .format = "ima4"_4cc, .channels = 2, .sampleSize = 16, .sampleRate = 8000u << 16}));
  EXPECT_EQ(Must(StreamFormatOf(description)), (AudioStreamFormat{8000, "ima4"_4cc, 0, 68, 64, 0, 2}));
  // Raising the version in place adds none of the packet fields that it promises, so the
  // description is refused.
  RecordOf<SoundFormatDescription>(description).version = 1;
  EXPECT_EQ(StreamFormatOf(description).status(), Status::BadSampleDescription);
}

TEST_F(SoundDescriptions, LayoutAndCookieSurviveAConversion) {
  // The first four bytes are the layout's tag in little-endian order, and the last four say that
  // no channel descriptions follow.
  const std::vector<uint8_t> layout{2, 0, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> cookie{1, 2, 3};
  OwnedHandle description = Must(NewSoundDescriptionFromFormat({44100, "mp4a"_4cc, 0, 0, 1024, 0, 2},
                                                               SoundForm::Version2, layout, cookie));
  description = Must(ConvertSoundDescription(description, SoundForm::Version1));
  // A layout reads as a whole record, and is stored only as long as its descriptions make it.
  std::vector<uint8_t> record = layout;
  record.resize(sizeof(ChannelLayoutRecord));
  EXPECT_EQ(Must(SoundDescriptionProperty(description, kChannelLayoutProperty)), record);
  EXPECT_EQ(Must(SoundDescriptionProperty(description, kMagicCookieProperty)), cookie);
  const OwnedHandle stored = Must(SoundExtensionOf(description, kChannelLayoutExtension));
  // The stored extension is big-endian and has four bytes before the tag.
  EXPECT_EQ(LoadBig<uint32_t>(&BytesOf(stored)[4]), kStereoLayoutTag);
  EXPECT_EQ(BytesOf(stored).size(), 4 + layout.size());
  // A caller may also pass the whole padded record; what is stored is cut to the same 12 bytes.
  const OwnedHandle fromRecord = Must(NewSoundDescriptionFromFormat({44100, "mp4a"_4cc, 0, 0, 1024, 0, 2},
                                                                    SoundForm::Version2, record, cookie));
  const OwnedHandle storedRecord = Must(SoundExtensionOf(fromRecord, kChannelLayoutExtension));
  EXPECT_EQ(BytesOf(storedRecord).size(), 4 + layout.size());
}

}  // namespace
}  // namespace kv::test
