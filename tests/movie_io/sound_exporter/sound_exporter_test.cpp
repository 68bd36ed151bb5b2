#include <bit>

#include "base/value_bytes.h"
#include "host/properties.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sndfile_memory.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using SoundExporter = HostTest;

// Stereo samples of one format, in the format's own bytes, and as a reader gives them: left-aligned in 32
// bits.
struct StoredSound {
  StoredSound(FourCC format, int bits, size_t frames)
      : description(SoundDescription(format, 22050, 2, bits)) {
    const Samples noise = Noise(2 * frames, 0.9);
    for (size_t i = 0; i < noise.size(); ++i) {
      // Below 16 bits the low bits go; above, noise of its own fills them.
      const int wider = std::max(bits - 16, 0);
      const auto value =
          static_cast<uint32_t>(bits <= 16 ? noise[i] >> (16 - bits) : noise[i] * (1 << wider)) |
          static_cast<uint32_t>(i * 37 % (1 << wider));
      read.push_back(static_cast<int32_t>(value << (32 - bits)));
      if (bits == 8) bytes.push_back(static_cast<uint8_t>(value + 128));
      if (bits == 16) bytes.insert(bytes.end(), {uint8_t(value), uint8_t(value >> 8)});
      for (int shift = bits - 8; bits > 16 && shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
    }
  }

  uint32_t frameBytes() const { return static_cast<uint32_t>(2 * description.sampleSize / 8); }

  SoundFormatDescription description;
  Bytes bytes;
  std::vector<int32_t> read;
};

// At most the size of one step of the logarithmic code, for a 16-bit sample.
int32_t G711Step(FourCC format, int32_t sample) {
  const auto magnitude = static_cast<uint32_t>(std::abs(sample));
  if (format == "ulaw"_4cc)
    return 8 << std::max(0, static_cast<int>(std::bit_width((magnitude >> 2) + 33)) - 6);
  return 16 << std::max(0, static_cast<int>(std::bit_width(magnitude >> 3)) - 6);
}

TEST_F(SoundExporter, EveryPathWritesExactSamplesToEveryFileType) {
  constexpr size_t kFrames = 4410;
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  struct Case {
    FourCC type;
    FourCC source;  // of the movie's track and the added source
    int bits;
    FourCC output;  // 0 for linear
  };
  const Case cases[] = {{"WAVE"_4cc, "raw "_4cc, 8, 0},           {"WAVE"_4cc, "sowt"_4cc, 16, 0},
                        {"WAVE"_4cc, "in24"_4cc, 24, 0},          {"AIFF"_4cc, "raw "_4cc, 8, 0},
                        {"AIFF"_4cc, "sowt"_4cc, 16, 0},          {"AIFF"_4cc, "in24"_4cc, 24, 0},
                        {"ULAW"_4cc, "raw "_4cc, 8, 0},           {"ULAW"_4cc, "sowt"_4cc, 16, 0},
                        {"ULAW"_4cc, "sowt"_4cc, 16, "ulaw"_4cc}, {"ULAW"_4cc, "sowt"_4cc, 16, "alaw"_4cc},
                        {"AIFF"_4cc, "sowt"_4cc, 16, "ulaw"_4cc}, {"WAVE"_4cc, "in32"_4cc, 32, 0},
                        {"AIFF"_4cc, "in32"_4cc, 32, 0},          {"ULAW"_4cc, "in32"_4cc, 32, 0}};
  for (const Case& row : cases) {
    const StoredSound sound(row.source, row.bits, kFrames);
    const OwnedHandle stored = Must(NewSoundDescription(sound.description));
    const OwnedMovie movie = Must(NewMovie());
    AddSoundTrack(movie, stored, sound.bytes, kFrames);
    FourCC wanted = row.output != 0 ? row.output : row.source;
    const OwnedHandle output = Must(NewSoundDescription(SoundDescription(wanted, 22050, 2, row.bits)));
    for (int variant = 0; variant < 6; ++variant) {
      SCOPED_TRACE(FourCCText(row.type) + FourCCText(wanted) + std::to_string(row.bits) + " variant " +
                   std::to_string(variant));
      const bool mixer = variant % 3 == 2;
      const OwnedComponent exporter = Must(OpenComponent(
          HostFindNextComponent({}, {kMovieExporterType, row.type, mixer ? "smgr"_4cc : kSoundMedia})));
      if (variant % 3 == 1) Must(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, true));
      ClientSource source{kSoundMedia, 22050, kFrames, Must(NewSoundDescription(sound.description))};
      source.read = [&](ExportDataRequest& request) {
        const auto frames = std::min<uint32_t>(2205, kFrames - request.requestedTime);
        request.data = &sound.bytes[request.requestedTime * sound.frameBytes()];
        request.actualSampleCount = frames;
        request.dataSize = frames * sound.frameBytes();
        return Status::Ok;
      };
      source.addTo(exporter);
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, output, kSoundMedia));
      ASSERT_OK(variant < 3 ? ExportMovie(exporter, movie, path) : ExportSources(exporter, path));
      std::vector<uint8_t> bytes = ReadFile(path);
      const MemorySoundFile file(bytes, SFM_READ);
      std::vector<int32_t> read(2 * sound.read.size());
      read.resize(sf_read_int(file, read.data(), std::ssize(read)));
      ASSERT_EQ(read.size(), sound.read.size());
      // The mixer works in 16 bits, and floats keep 24 bits of 32.
      const int32_t step = mixer && row.bits > 16 ? 1 << 16 : row.bits == 32 ? 1 << 8 : 1;
      size_t wrong = 0;
      for (size_t i = 0; i < read.size(); ++i) {
        const int32_t sample = sound.read[i] >> 16;
        const int64_t tolerance = row.output != 0 ? int64_t{G711Step(row.output, sample)} << 16 : step - 1;
        wrong += std::abs(int64_t{read[i]} - sound.read[i]) > tolerance;
      }
      EXPECT_EQ(wrong, 0u) << read[0] << ' ' << sound.read[0] << ' ' << read[1] << ' ' << sound.read[1];
    }
  }
}

TEST_F(SoundExporter, AdjacentSegmentsJoinToTheWholeInBothBuilds) {
  constexpr size_t kHeadSize = 84;
  const Samples sound = Noise(22050);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, sound);
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    const OwnedComponent exporter =
        Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "snd "_4cc, build})));
    Bytes joined;
    for (TimeValue start = 0; start < 600; start += 75) {
      const OwnedHandle segment = Must(NewHandle());
      ASSERT_OK(MovieExporterToHandle(exporter, segment, movie, nullptr, start, 75));
      joined.insert(joined.end(), BytesOf(segment).begin() + kHeadSize, BytesOf(segment).end());
    }
    EXPECT_TRUE(ValuesIn<int16_t>(joined) == sound) << FourCCText(build);
  }
}

TEST_F(SoundExporter, EmptyEditsAndVolumeReachEveryFormatInBothBuilds) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  const Track track = AddSoundTrack(movie, Tone(22050, 440, 22050, 0.8));
  Must(HostInsertEmptyTrackSegment(track, 0, 300));
  HostSetTrackVolume(track, kFullVolume / 2);
  Samples expected(11025);
  std::ranges::copy(Tone(22050, 440, 22050, 0.4), std::back_inserter(expected));
  const std::tuple<FourCC, FourCC, int> cases[] = {{"WAVE"_4cc, "raw "_4cc, 8},  {"WAVE"_4cc, "in24"_4cc, 24},
                                                   {"ULAW"_4cc, "raw "_4cc, 8},  {"ULAW"_4cc, "ulaw"_4cc, 16},
                                                   {"AIFF"_4cc, "alaw"_4cc, 16}, {"AIFF"_4cc, "raw "_4cc, 8}};
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    for (const auto& [type, format, bits] : cases) {
      SCOPED_TRACE(FourCCText(build) + FourCCText(type) + FourCCText(format));
      const OwnedComponent exporter =
          Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, type, build})));
      const OwnedHandle description = Must(NewSoundDescription(SoundDescription(format, 22050, 1, bits)));
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, description, kSoundMedia));
      const OwnedAtomContainer settings = SettingsOf(exporter);
      ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
      ASSERT_OK(ExportMovie(exporter, movie, path));
      std::vector<uint8_t> bytes = ReadFile(path);
      const MemorySoundFile file(bytes, SFM_READ);
      Samples read(expected.size());
      read.resize(sf_read_short(file, read.data(), std::ssize(read)));
      EXPECT_GT(Snr(expected, read), 30);
    }
  }
}

TEST_F(SoundExporter, AFailureOrACancelIsNeverReportedAsSuccess) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(22050));
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    SCOPED_TRACE(FourCCText(build));
    const OwnedComponent exporter =
        Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "WAVE"_4cc, build})));
    const auto run = [&] { return ExportMovie(exporter, movie, path); };
    ASSERT_OK(run());
    const Bytes whole = ReadFile(path);
    for (const auto kind : {standin::Fallible::Allocation, standin::Fallible::Write}) {
      FailEachInTurn(kind, run,
                     [&](Status status) { EXPECT_TRUE(status != Status::Ok || ReadFile(path) == whole); });
    }

    ProgressLog progress;
    ASSERT_OK(MovieExporterSetProgressProc(exporter, ProgressLog::Proc, &progress));
    ASSERT_OK(run());
    EXPECT_TRUE(progress.isOrderly());
    progress = {.cancelAtCall = 2};
    EXPECT_EQ(run(), Status::UserCancelled);
  }
}

TEST_F(SoundExporter, TheDialogsChoiceReachesTheFile) {
  constexpr int16_t kCompressor = 13;
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2205));
  const OwnedComponent exporter =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "ULAW"_4cc, "smgr"_4cc})));
  DialogScript script;
  for (const bool confirms : {false, true}) {
    script.choose(kCompressor, "A-law 2:1").click(confirms ? kOkButton : kCancelButton);
    bool cancelled = confirms;
    ASSERT_OK(MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 600, &cancelled));
    EXPECT_EQ(cancelled, !confirms);
    ASSERT_OK(ExportMovie(exporter, movie, path));
    constexpr size_t kEncodingOffset = 12;
    constexpr uint32_t kMuLaw = 1;  // the default of this file type
    constexpr uint32_t kALaw = 27;
    EXPECT_EQ(LoadBig<uint32_t>(&ReadFile(path).at(kEncodingOffset)), confirms ? kALaw : kMuLaw);
  }
}

}  // namespace
}  // namespace kv::test
