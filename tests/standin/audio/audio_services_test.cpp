/*
 * Runs the audio services end to end: sample conversion, channel mix maps, the matrix mixer, and
 * stored objects. Conversions go through Convert, which pulls input by a callback and drains
 * output in unrelated piece sizes, so results can't depend on how the data is cut. Expected values
 * come from arithmetic or from freshly generated tones. The mixer test follows a fixed order:
 * formats and callback first, then initialization, levels and rendering.
 */
#include <algorithm>

#include "host/audio_converter.h"
#include "host/matrix_mixer.h"
#include "support/host_test.h"
#include "support/test_sounds.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using AudioServicesTest = HostTest;

AudioStreamFormat Format(FourCC code, double rate, uint32_t channels, uint32_t bits = 16,
                         uint32_t flags = kPcmIsSignedInteger) {
  AudioStreamFormat format{rate, code, flags, 0, 0, 0, channels, bits};
  // Fills in the three sizes left at zero above; Convert divides by bytesPerPacket, so it needs
  // them set.
  Must(HostCompleteStreamFormat(&format));
  return format;
}

// Feeds and drains the converter in pieces that have nothing to do with each other.
Bytes Convert(const AudioStreamFormat& from, const AudioStreamFormat& to, ByteSpan input) {
  struct Source {
    ByteSpan rest;
    uint32_t packetBytes;
  } source{input, from.bytesPerPacket};
  const auto supply = [](AudioConverter, uint32_t* packets, AudioBufferList* list, AudioPacketDescription**,
                         RefCon refCon) {
    // Hands out at most 333 packets a call, pointing into the input without copying it, so the
    // input must outlive the conversion. Once less than a packet is left, the count is 0, which
    // tells the converter that the input has ended.
    auto& [rest, packetBytes] = *static_cast<Source*>(refCon);
    *packets = std::min(static_cast<uint32_t>(rest.size() / packetBytes), 333u);
    list->first = {list->first.channels, *packets * packetBytes, const_cast<uint8_t*>(rest.data())};
    rest = rest.subspan(list->first.byteSize);
    return Status::Ok;
  };

  const OwnedAudioConverter converter = Must(NewAudioConverter(from, to));
  // The size is in bytes, so a round may yield fewer than the 77 packets asked for: of 16-byte
  // packets, at most 62 fit.
  AudioBuffers buffers(to, 1000);
  Bytes output;
  // The starting 1 only lets the loop begin. The converter then overwrites the request with the
  // number of packets it made, and 0 ends the loop.
  for (uint32_t packets = 1; packets != 0;) {
    packets = 77;
    Must(HostFillAudioConverterBuffer(converter, supply, &source, &packets, buffers.restored(), nullptr));
    const AudioBuffer& filled = buffers.list()->first;
    EXPECT_EQ(filled.byteSize, packets * to.bytesPerPacket);
    output.insert(output.end(), filled.data, filled.data + filled.byteSize);
  }
  return output;
}

// The channels carry different tones, so swapping or blending them would spoil the signal-to-noise
// ratio.
Samples TwoTones(size_t frames, double rate) {
  return Interleave(Tone(frames, 440, rate), Tone(frames, 1000, rate));
}

TEST_F(AudioServicesTest, SoundKeepsItsPitchAndLengthThroughEachFormatAtAnotherRate) {
  const std::pair<AudioStreamFormat, double> cases[] = {
      {Format(kLinearPcmFormat, 32000, 2, 24, kPcmIsSignedInteger | kPcmIsBigEndian), 45},
      {Format(kLinearPcmFormat, 32000, 2, 64, kPcmIsFloat), 45},
      {Format("ulaw"_4cc, 32000, 2), 33},
      {Format("ima4"_4cc, 32000, 2), 22}};
  for (const auto& [coded, leastSnr] : cases) {
    const Bytes stored = Convert(Format(kLinearPcmFormat, 48000, 2), coded, MemoryOf(TwoTones(9600, 48000)));
    // 9600 frames at 48000 Hz last 0.2 seconds, which is 6400 frames at 32000 Hz. As 24-bit stereo
    // that is 6400 packets of 6 bytes, 38400 in all; ima4 packs 64 frames to a packet, so it gives
    // 100 packets.
    EXPECT_EQ(stored.size(), 6400 / coded.framesPerPacket * coded.bytesPerPacket);
    const Bytes decoded = Convert(coded, Format(kLinearPcmFormat, 32000, 2), stored);
    EXPECT_GT(Snr(TwoTones(6400, 32000), ValuesIn<int16_t>(decoded)), leastSnr) << FourCCText(coded.format);
  }
}

TEST_F(AudioServicesTest, ChangingTheByteOrderKeepsEveryBit) {
  // One stereo frame of the little-endian samples 0x74030201 and 0x88070605. Both need more than
  // the 24 significant bits of a 32-bit float, so a detour through float would change the low
  // bytes.
  const Bytes input{1, 2, 3, 0x74, 5, 6, 7, 0x88};
  EXPECT_THAT(Convert(Format(kLinearPcmFormat, 8000, 2, 32),
                      Format(kLinearPcmFormat, 8000, 2, 32, kPcmIsSignedInteger | kPcmIsBigEndian), input),
              ElementsAre(0x74, 3, 2, 1, 0x88, 7, 6, 5));
}

TEST_F(AudioServicesTest, FormatsThatCannotBeMadeAreRefused) {
  AudioStreamFormat wrongSize = Format(kLinearPcmFormat, 44100, 2);
  // Set after the format was completed, so it contradicts the rest: two 16-bit channels take 4
  // bytes a frame.
  wrongSize.bytesPerFrame = 3;
  const AudioStreamFormat refused[] = {wrongSize,
                                       Format(kLinearPcmFormat, 44100, 2, 16, kPcmIsFloat),
                                       Format(kLinearPcmFormat, 100, 2),
                                       Format("ulaw"_4cc, 96000, 2),
                                       Format("ulaw"_4cc, 44100, 6),
                                       {44100, "dvca"_4cc, 0, 0, 0, 0, 2},
                                       {44100, "what"_4cc, 0, 0, 0, 0, 2}};
  for (const AudioStreamFormat& format : refused) {
    // The source is a canonical format with the same channel count, which leaves the target as the
    // reason for the refusal.
    EXPECT_EQ(NewAudioConverter(Must(CanonicalFormat(44100, format.channelsPerFrame)), format).status(),
              Status::WrongFormat);
  }
}

TEST_F(AudioServicesTest, MixMapsFollowTheChannelsRoles) {
  const Bytes mono = LayoutWithTag(kMonoLayoutTag);
  const Bytes stereo = LayoutWithTag(kStereoLayoutTag);
  const auto lessLoud = FloatNear(0.707f, 0.001f);
  EXPECT_THAT(Must(ChannelMixMap(mono, stereo)), ElementsAre(1, 1));
  EXPECT_THAT(Must(ChannelMixMap(stereo, mono)), ElementsAre(0.5, 0.5));
  EXPECT_THAT(Must(ChannelMixMap(stereo, stereo)), ElementsAre(1, 0, 0, 1));
  // Read as six inputs with a left and a right gain apiece: the first two pass straight through,
  // the third goes to both sides at 0.707, the fourth is dropped, and the fifth and sixth go to
  // the left and the right at 0.707.
  EXPECT_THAT(Must(ChannelMixMap(LayoutWithTag(0x790006), stereo)),
              ElementsAre(1, 0, 0, 1, lessLoud, lessLoud, 0, 0, lessLoud, 0, 0, lessLoud));
  // The record claims 1000 descriptions, but the memory passed ends with the record itself.
  const ChannelLayoutRecord cutShort{.descriptionCount = 1000};
  EXPECT_EQ(ChannelMixMap(MemoryOf(cutShort), stereo).status(), Status::WrongFormat);
}

TEST_F(AudioServicesTest, TheMixerMultipliesItsFourLevels) {
  const OwnedComponent mixer = Must(OpenDefault(kMatrixMixer.type, kMatrixMixer.subtype));
  const AudioStreamFormat mono = Must(CanonicalFormat(8000, 1));
  Must(SetMixerProperty(mixer, MixerProperty::StreamFormat, MixerScope::Input, Must(CanonicalFormat(8000, 2))));
  Must(SetMixerProperty(mixer, MixerProperty::StreamFormat, MixerScope::Output, mono));
  // Writes a single frame, which is enough because the successful render asks for one. The values
  // 1 and 100 keep the two inputs apart in the sum.
  const MixerRenderCallback source{[](RefCon, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t, AudioBufferList* list) {
    *reinterpret_cast<float*>(list->buffers()[0].data) = 1;
    *reinterpret_cast<float*>(list->buffers()[1].data) = 100;
    return Status::Ok;
  }};
  Must(SetMixerProperty(mixer, MixerProperty::RenderCallback, MixerScope::Input, source));
  Must(MatrixMixerInitialize(mixer));
  // An element that pairs an input with kEveryMixerChannel sets that input's level, the reverse
  // sets an output's level, and two channel numbers set the level of one crossing.
  const std::pair<uint32_t, float> levels[] = {{kMixerMasterElement, 2},   {MixerElement(0, kEveryMixerChannel), 3},
                                               {MixerElement(0, 0), 5},    {MixerElement(1, kEveryMixerChannel), 1},
                                               {MixerElement(1, 0), 0.5f}, {MixerElement(kEveryMixerChannel, 0), 7}};
  for (const auto& [element, level] : levels) Must(MatrixMixerSetLevel(mixer, element, level));

  AudioBuffers output(mono, sizeof(float));
  uint32_t flags = 0;
  const AudioTimeStamp time;
  ASSERT_OK(MatrixMixerRender(mixer, &flags, &time, 0, 1, output.list()));
  // Input 0 gives 1 * 3 * 5 = 15 and input 1 gives 100 * 1 * 0.5 = 50. Their sum, 65, times output
  // level 7 and master level 2 is 910.
  EXPECT_EQ(*reinterpret_cast<float*>(output.list()->first.data), 2 * 7 * (3 * 5 + 50));
  // The output buffer has room for one float, so a second frame does not fit.
  EXPECT_EQ(MatrixMixerRender(mixer, &flags, &time, 0, 2, output.list()), Status::BadParameter);
}

TEST_F(AudioServicesTest, ObjectsSurviveStorageAndNoPartOfOneIsTaken) {
  const OwnedObject array = Must(NewArrayObject());
  OwnedObject dictionary = Must(NewDictionaryObject());
  Must(SetObjectFor(dictionary, "count", NewNumberObject(-5)));
  Must(SetObjectFor(dictionary, "bytes", NewDataObject(Bytes{1, 2, 3})));
  Must(AppendObject(array, std::move(dictionary)));
  Must(AppendObject(array, NewStringObject("text")));

  const OwnedObject stored(HostCreateDataFromObject(nullptr, array));
  const OwnedObject copy(HostCreateObjectFromData(nullptr, stored));
  EXPECT_TRUE(HostAreObjectsEqual(array, copy));
  EXPECT_EQ(NumberIn(ObjectFor(ObjectsIn(copy).at(0), "count")), -5);
  // Tries every proper prefix, the empty one included, and stops short of the full size because
  // that one is valid.
  for (size_t size = 0; size < BytesIn(stored).size(); ++size) {
    const OwnedObject part = Must(NewDataObject(BytesIn(stored).first(size)));
    EXPECT_EQ(HostCreateObjectFromData(nullptr, part), nullptr) << size;
  }
}

}  // namespace
}  // namespace kv::test
