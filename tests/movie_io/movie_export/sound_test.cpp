// Sound tracks, through the audio converters and through the older sound converter.
#include <deque>

#include "base/atoms.h"
#include "base/byte_writer.h"
#include "export_fixture.h"
#include "host/wave_list.h"
#include "movie_io/engine/sound_settings.h"

namespace kv::test {
namespace {

constexpr uint32_t kRate = 22050;

// A client's sound, one piece for each request.
class PiecewiseSound {
 public:
  // The read callback captures this, so the object must stay where it is until the export ends.
  explicit PiecewiseSound(ComponentInstance exporter) {
    source.answer(kSoundFormatSetting, "sowt"_4cc);
    source.answer(kSampleSizeSetting, int16_t{16});
    source.answer(kChannelCountSetting, int16_t{2});
    source.read = [this](ExportDataRequest& request) {
      if (next_ == pieces_.size()) return ending;
      const Piece& piece = pieces_[next_++];
      request.description = piece.description;
      // next_ has already moved on, so the seeds run 1, 2, 3 and differ between pieces even where
      // the descriptions are equal.
      request.descriptionSeed = static_cast<int32_t>(next_);
      request.data = piece.bytes.data();
      request.dataSize = static_cast<uint32_t>(piece.bytes.size());
      request.actualSampleCount = piece.frames;
      return Status::Ok;
    };
    source.addTo(exporter);
  }

  // The piece keeps ownership of the handle returned here, which lets a test attach an extension
  // before the export reads it.
  template <class Description>
  Handle add(const Description& description, Bytes bytes, uint32_t frames) {
    return pieces_.emplace_back(Piece{Must(NewSoundDescription(description)), std::move(bytes), frames})
        .description;
  }

  ClientSource source{kSoundMedia, kRate, INT32_MAX};
  Status ending = Status::EndOfData;

 private:
  struct Piece {
    OwnedHandle description;
    Bytes bytes;
    uint32_t frames;
  };

  std::deque<Piece> pieces_;
  size_t next_ = 0;
};

class BothSoundPaths : public MovieExport, public ::testing::WithParamInterface<bool> {
 protected:
  // True selects the sound converter and false the audio converters; the flag is set before a test
  // body runs.
  BothSoundPaths() { setFlag("smec"_4cc, GetParam()); }

  Samples heardByFfmpeg() const {
    const Bytes bytes = RunFfmpeg("-i '" + path_ + "' -f s16le -").output;
    Samples samples(bytes.size() / 2);
    // The s16le bytes are copied as they are, which counts on a little-endian host. An odd last
    // byte is left out by the division above.
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
  }
};

INSTANTIATE_TEST_SUITE_P(, BothSoundPaths, ::testing::Bool(),
                         [](const auto& run) { return run.param ? "SoundConverter" : "AudioConverters"; });

TEST_P(BothSoundPaths, WritesEachFormatSoThatBothReadersHearIt) {
  struct Case {
    ExportSettings::Sound settings;
    // What the file must name as its format: raw sound at 16 bits comes back as 'twos', while at 8
    // bits it stays 'raw '.
    FourCC stored;
    double leastSnr;
  };
  // The wide formats scale to their own full range, which may cost the last bit on the way back.
  const Case kCases[] = {
      {{"raw "_4cc, kRate, 16, 2}, "twos"_4cc, 200}, {{"raw "_4cc, kRate, 8, 2}, "raw "_4cc, 35},
      {{"in24"_4cc, kRate, 16, 2}, "in24"_4cc, 80},  {{"fl32"_4cc, kRate, 16, 2}, "fl32"_4cc, 85},
      {{"ulaw"_4cc, kRate, 16, 2}, "ulaw"_4cc, 33},  {{"ima4"_4cc, kRate, 16, 2}, "ima4"_4cc, 25},
  };
  // One second with a different tone in each channel, so that swapped or mixed channels would
  // lower the ratio.
  const Samples sound = Interleave(Tone(kRate, 440, kRate), Tone(kRate, 300, kRate));
  AddSoundTrack(movie_, sound, kRate, 2);
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.stored);
    const OwnedMovie written = exported({{.sound = test.settings}, true});
    EXPECT_EQ(
        RecordOf<SoundFormatDescription>(Must(SampleDescriptionOf(MediaOf(written, kSoundMedia), 1)).get())
            .format,
        test.stored);
    EXPECT_GE(Snr(sound, ExtractSound(written, kRate, 2)), test.leastSnr);
    Samples heard = heardByFfmpeg();
    // ima4 codes 64 frames to a packet and 22050 is no multiple of that, so the decoded length may
    // differ. Surplus samples are cut and missing ones become 0 before the comparison.
    heard.resize(sound.size());
    EXPECT_GE(Snr(sound, heard), test.leastSnr);
  }
}

TEST_P(BothSoundPaths, ChangesTheRateAndTheChannels) {
  AddSoundTrack(movie_, Tone(kRate, 440, kRate), kRate);
  const OwnedMovie written = exported({{.sound = ExportSettings::Sound{"sowt"_4cc, 44100, 16, 2}}});
  EXPECT_EQ(HostGetMediaTimeScale(MediaOf(written, kSoundMedia)), 44100);
  // The mono tone is expected in both channels, and the reference is generated at 44100 rather
  // than converted.
  EXPECT_GT(
      Snr(Interleave(Tone(44100, 440, 44100), Tone(44100, 440, 44100)), ExtractSound(written, 44100, 2)), 40);
}

TEST_P(BothSoundPaths, AChangeOfFormatInMidStreamKeepsEverySample) {
  // Noise shows up a lost, repeated or shifted sample, which a steady tone could hide.
  const Samples mono = Noise(20000, 0.5, 1);
  const Samples stereo = Noise(2 * 777, 0.5, 2);
  const Samples wide = Noise(300, 0.5, 3);
  Bytes littleEndian24;
  // Each 16-bit value fills the upper two bytes, so 0x1234 becomes 00 34 12 and returning to 16
  // bits loses nothing.
  for (const int16_t sample : wide)
    littleEndian24.insert(littleEndian24.end(),
                          {0, static_cast<uint8_t>(sample), static_cast<uint8_t>(sample >> 8)});

  PiecewiseSound sound(exporter_);
  sound.add(SoundDescription("sowt"_4cc, kRate, 1), AsBytes(mono), 20000);
  sound.add(SoundDescription("sowt"_4cc, kRate, 2), AsBytes(stereo), 777);
  // The code 'in24' does not say that the data is little-endian; the wave list attached to the
  // piece does.
  const OwnedHandle order = Must(NewHandleFrom(PcmWaveList("in24"_4cc, std::endian::little)));
  ASSERT_OK(SetSoundExtension(sound.add(SoundDescription("in24"_4cc, kRate, 1), littleEndian24, 300),
                              kWaveExtension, order));
  sound.add(SoundDescription("ulaw"_4cc, kRate, 1), Bytes(5, 0x80), 5);
  ASSERT_OK(ExportSources(exporter_, path_));

  // The source asks for two channels, so mono pieces are doubled. The u-law byte 0x80 decodes to
  // 32124, and its 5 frames give 10 samples.
  Samples expected = Interleave(mono, mono);
  for (const Samples& more : {stereo, Interleave(wide, wide), Samples(10, 32124)})
    expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(heardByFfmpeg(), expected);
  // Four input formats must still end in one stored description, because the output format stays
  // the same throughout.
  EXPECT_EQ(HostGetMediaSampleDescriptionCount(MediaOf(reopen().get(), kSoundMedia)), 1);
}

TEST_P(BothSoundPaths, TheSourcesOwnListReachesItsDecoder) {
  // Only the list says that a block has 12 bytes. With codes of 0, a block repeats its first sample 17 times.
  ByteBuilder list;
  WriteFlatAtom(list, kWaveFormatAtom, [&] { list.big<FourCC>(kDviAdpcmFormat); });
  WriteFlatAtom(list, kDviAdpcmFormat, [&] {
    // A mono block has a 4-byte header that holds the first sample, then 8 bytes of 4-bit codes: 1
    // + 8 * 2 = 17 samples in 12 bytes.
    list.little<uint16_t>(0x11).little<uint16_t>(1).fill(8).little<uint16_t>(12).little<uint16_t>(4);
    list.little<uint16_t>(2).little<uint16_t>(17);
  });
  const OwnedHandle wave = Must(NewHandleFrom(TerminatedWaveList(list.written())));
  SoundFormatDescriptionV1 description{SoundDescription(kDviAdpcmFormat, kRate, 1), 17, 12, 12, 2};
  description.base.size = sizeof description;
  description.base.version = 1;

  PiecewiseSound sound(exporter_);
  // Each block is a 2-byte sample and 10 zero bytes. Step index 0 means a step of 7, and code 0
  // adds 7 >> 3 = 0, so the sample holds.
  const Bytes blocks = ByteBuilder().little<int16_t>(1000).fill(10).little<int16_t>(-500).fill(10).take();
  ASSERT_OK(SetSoundExtension(sound.add(description, blocks, 34), kWaveExtension, wave));
  ASSERT_OK(ExportSources(exporter_, path_));
  // 17 mono frames fill 34 stereo samples; the resize keeps those and adds 34 more of -500.
  Samples expected(2 * 17, 1000);
  expected.resize(4 * 17, -500);
  EXPECT_EQ(heardByFfmpeg(), expected);
}

TEST_P(BothSoundPaths, ASourcesFailureIsTheExports) {
  PiecewiseSound sound(exporter_);
  // One good piece comes first, 200 bytes for 100 mono frames, so the failure arrives after data
  // has been delivered.
  sound.add(SoundDescription("sowt"_4cc, kRate, 1), Bytes(200), 100);
  sound.ending = Status::IoError;
  EXPECT_EQ(ExportSources(exporter_, path_), Status::IoError);
  EXPECT_TRUE(leftNoFile());
}

TEST_P(BothSoundPaths, AnEmptySourceLeavesNoTrack) {
  // With no pieces, the first request already answers EndOfData. That counts as success, and the
  // file still opens as a movie.
  const PiecewiseSound sound(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));
  EXPECT_EQ(HostGetMovieTrackCount(reopen().get()), 0);
}

TEST_F(MovieExport, TheAudioConvertersRefusePacketsOfVaryingSize) {
  SoundFormatDescriptionV1 description{SoundDescription(kVariableDvAudioFormat, 48000, 2), 1602};
  description.base.version = 1;
  description.base.compressionId = kSoundVariablePackets;
  PiecewiseSound sound(exporter_);
  sound.add(description, Bytes(120000), 1602);
  EXPECT_EQ(ExportSources(exporter_, path_), Status::UnsupportedDescription);
}

TEST_F(MovieExport, HighResolutionKeepsItsLayoutAcrossAChangeOfFormat) {
  const AudioStreamFormat floats{96000, kLinearPcmFormat, kPcmIsFloat | kPcmIsPacked, 12, 1, 12, 3, 32};
  // Two frames of three channels. 1e-7 is smaller than one step of 24-bit integer sound, 2^-23, so
  // only a path that stays in floating point keeps it.
  const std::vector<float> samples = {0.5f, 1e-7f, -0.25f, 0.125f, 0, 1};
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  const SoundFormatDescriptionV2 description{
      {.size = 72, .format = kLinearPcmFormat, .version = 2}, 72, 96000, 3, 0, 32, floats.formatFlags, 12, 1};
  const ChannelLayoutRecord layout{kDiscreteLayoutTag | 3};

  setFlag("hrau"_4cc, true);
  PiecewiseSound sound(exporter_);
  sound.source.answer("hrau"_4cc, uint8_t{1});
  sound.source.answer("osbd"_4cc, floats);
  sound.source.answer("clsz"_4cc, uint32_t{sizeof layout});
  sound.source.answer("clay"_4cc, layout);
  // Each piece is one frame of 3 * 4 = 12 bytes. The descriptions are equal, but their seeds are 1
  // and 2, which presents the second piece as a change of format.
  sound.add(description, {bytes, bytes + 12}, 1);
  sound.add(description, {bytes + 12, bytes + 24}, 1);
  ASSERT_OK(ExportSources(exporter_, path_));

  const OwnedHandle stored = Must(SampleDescriptionOf(MediaOf(reopen().get(), kSoundMedia), 1));
  EXPECT_EQ(Must(StreamFormatOf(stored)), floats);
  EXPECT_EQ(LoadLittle<uint32_t>(Must(SoundDescriptionProperty(stored, kChannelLayoutProperty)).data()),
            layout.tag);
  EXPECT_EQ(RunFfmpeg("-ignore_editlist 1 -i '" + path_ + "' -f f32le -").output, Bytes(bytes, bytes + 24));
}

// No exporter restricts its formats, so no entry leads here.
TEST_F(MovieExport, AFormatThatIsNotAllowedGivesWayToTheFirstThatIs) {
  // The source answers every question with an error, so the settings can only come from defaults
  // and the list of allowed formats.
  const ExportSourceRecord source{
      kSoundMedia, 1, {[](RefCon, int32_t, FourCC, void*) -> ShortStatus { return Status::BadParameter; }}};
  const FourCC allowed[] = {"samr"_4cc, "aac "_4cc};
  const SoundExportSettings settings = SoundExportSettings::Of(source, {}, {allowed, true});
  // The rate is 16.16 fixed point, hence 8000 shifted by 16.
  EXPECT_EQ(std::tuple(settings.format, settings.channels, settings.sampleRate),
            std::tuple("samr"_4cc, 1, 8000u << 16));
  EXPECT_TRUE(settings.encoderMissing);
}

}  // namespace
}  // namespace kv::test
