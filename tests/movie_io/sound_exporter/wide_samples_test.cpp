// 16-bit sound written as 24-bit or 32-bit integers or as floats, in every kind of file that holds them.
#include <algorithm>
#include <cstring>
#include <map>

#include "host/properties.h"
#include "host/sound_components.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

constexpr uint32_t kRate = 22050;
constexpr FourCC kWideFormats[] = {"in24"_4cc, "in32"_4cc, "fl32"_4cc, "fl64"_4cc};

int16_t BitsOf(FourCC format) {
  if (format == "in24"_4cc) return 24;
  if (format == "fl64"_4cc) return 64;
  return format == "in32"_4cc || format == "fl32"_4cc ? 32 : 16;
}

class WideSamples : public HostTest {
 protected:
  WideSamples() {
    // Full scale both ways, and the smallest steps, among the noise.
    sound_ = Noise(2 * 4000, 1.0);
    std::ranges::copy(Samples{INT16_MIN, INT16_MAX, -1, 1, 0, INT16_MIN + 1}, sound_.begin());
    AddSoundTrack(movie_, sound_, kRate, 2);
  }

  // The library's compressor for the format, by how often it has been called since the last look.
  uint32_t compressorCalls(FourCC format) {
    const Component compressor = HostFindNextComponent({}, {kSoundCompressorType, format});
    const uint32_t calls = standin::StandInCountComponentCalls(compressor);
    return calls - std::exchange(callsSeen_[format], calls);
  }

  Samples heardByFfmpeg() const {
    const Bytes bytes = RunFfmpeg("-i '" + path_ + "' -f s16le -").output;
    Samples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
  }

  const ScratchFolder folder_;
  const std::string path_ = folder_.file("sound");
  const OwnedMovie movie_ = Must(NewMovie());
  Samples sound_;
  std::map<FourCC, uint32_t> callsSeen_;
};

TEST_F(WideSamples, AMovieFileOfEitherSoundPathHoldsExactlyTheSamplesAndTheLibraryMadeThem) {
  for (const FourCC format : kWideFormats) {
    for (const bool soundConverter : {false, true}) {
      SCOPED_TRACE(FourCCText(format) + (soundConverter ? " sound converter" : " audio converters"));
      const OwnedComponent exporter = OpenExporter(kMovieFileType);
      ASSERT_OK(SetProperty<uint8_t>(exporter, kMovieExporterType, "smec"_4cc, soundConverter));
      ExportSettings{.sound = ExportSettings::Sound{format, kRate, 16, 2}}.applyTo(exporter);
      ASSERT_OK(ExportMovie(exporter, movie_, path_));
      EXPECT_GT(compressorCalls(format), 0u);
      EXPECT_TRUE(heardByFfmpeg() == sound_);
    }
  }
}

TEST_F(WideSamples, WaveAndAiffFilesHoldExactlyTheSamples) {
  for (const FourCC type : {"WAVE"_4cc, "AIFF"_4cc}) {
    for (const FourCC format : kWideFormats) {
      SCOPED_TRACE(FourCCText(type) + FourCCText(format));
      const OwnedComponent exporter = OpenExporter(type);
      const OwnedHandle wanted =
          Must(NewSoundDescription(SoundDescription(format, kRate, 2, BitsOf(format))));
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, wanted, kSoundMedia));
      ASSERT_OK(ExportMovie(exporter, movie_, path_));
      EXPECT_TRUE(heardByFfmpeg() == sound_);
    }
  }
}

// A mono track at half the rate, widened to stereo and resampled on the way, as kvexport's generated clip is:
// each wide format holds exactly what the 16-bit export holds, and the library's compressor made it.
TEST_F(WideSamples, AMixedAndResampledSixteenBitSourceReadsAsItsSixteenBitExport) {
  constexpr uint32_t kOutputRate = 2 * kRate;
  const OwnedMovie mono = Must(NewMovie());
  AddSoundTrack(mono, Noise(6000, 1.0, 7), kRate, 1);
  const auto exported = [&](FourCC type, bool soundConverter, FourCC format) {
    const OwnedComponent exporter = OpenExporter(type);
    if (type == kMovieFileType) {
      Must(SetProperty<uint8_t>(exporter, kMovieExporterType, "smec"_4cc, soundConverter));
      ExportSettings{.sound = ExportSettings::Sound{format, kOutputRate, 16, 2}}.applyTo(exporter);
    } else {
      const OwnedHandle wanted =
          Must(NewSoundDescription(SoundDescription(format, kOutputRate, 2, BitsOf(format))));
      Must(MovieExporterSetSampleDescription(exporter, wanted, kSoundMedia));
    }
    Must(ExportMovie(exporter, mono, path_));
    return heardByFfmpeg();
  };
  for (const auto& [type, soundConverter] :
       {std::pair(kMovieFileType, false), std::pair(kMovieFileType, true), std::pair("WAVE"_4cc, false),
        std::pair("AIFF"_4cc, false)}) {
    const Samples sixteen = exported(type, soundConverter, "twos"_4cc);
    ASSERT_EQ(sixteen.size(), 4 * 6000u);
    for (const FourCC format : kWideFormats) {
      SCOPED_TRACE(FourCCText(type) + FourCCText(format) + (soundConverter ? " sound converter" : ""));
      // A WAVE file holds floats as 32-bit integers.
      const bool asIntegers = type == "WAVE"_4cc && (format == "fl32"_4cc || format == "fl64"_4cc);
      const FourCC written = asIntegers ? "in32"_4cc : format;
      compressorCalls(written);
      EXPECT_TRUE(exported(type, soundConverter, format) == sixteen);
      EXPECT_GT(compressorCalls(written), 0u);
    }
  }
}

}  // namespace
}  // namespace kv::test
