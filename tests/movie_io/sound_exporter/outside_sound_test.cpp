// Sound that ffmpeg wrote in movie files, exported to every kind of file that holds its samples whole and
// read back by ffmpeg.
#include <string>

#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

constexpr uint32_t kRate = 44100;

struct Output {
  FourCC fileType;
  FourCC format;
  int16_t sampleSize;
};

// What a WAVE file holds of floats is 32-bit integers, which hold 24 bits as well.
constexpr Output kWideOutputs[] = {
    {kMovieFileType, "in24"_4cc, 24}, {kMovieFileType, "in32"_4cc, 32}, {kMovieFileType, "fl32"_4cc, 32},
    {kMovieFileType, "fl64"_4cc, 64}, {"WAVE"_4cc, "in24"_4cc, 24},     {"WAVE"_4cc, "in32"_4cc, 32},
    {"AIFF"_4cc, "in24"_4cc, 24},     {"AIFF"_4cc, "in32"_4cc, 32},     {"AIFF"_4cc, "fl32"_4cc, 32},
    {"AIFF"_4cc, "fl64"_4cc, 64},     {"VfW "_4cc, "in24"_4cc, 24},
};

class OutsideSound : public HostTest {
 protected:
  // Noise at full scale on each channel, each its own.
  void writeSource(const std::string& codec, int channels) const {
    std::string noises;
    std::string joined;
    for (int channel = 0; channel < channels; ++channel) {
      const std::string name = "[n" + std::to_string(channel) + "]";
      noises += "anoisesrc=r=" + std::to_string(kRate) + ":d=0.5:a=1:seed=" + std::to_string(channel + 1) +
                name + ";";
      joined += name;
    }
    const std::string graph = channels == 1 ? noises.substr(0, noises.size() - 5)
                                            : noises + joined + "amerge=inputs=" + std::to_string(channels);
    ASSERT_TRUE(
        RunFfmpeg("-filter_complex '" + graph + "' -c:a " + codec + " -f mov '" + source_ + "'").clean());
  }

  static Bytes Heard(const std::string& path) {
    const ProgramRun run = RunFfmpeg("-i '" + path + "' -vn -f s32le -");
    EXPECT_TRUE(run.clean()) << run.errors;
    return run.output;
  }

  Status exportTo(const Output& output, int16_t channels, Movie movie) const {
    const OwnedComponent exporter = OpenExporter(output.fileType);
    if (output.fileType == "WAVE"_4cc || output.fileType == "AIFF"_4cc) {
      const OwnedHandle wanted =
          Must(NewSoundDescription(SoundDescription(output.format, kRate, channels, output.sampleSize)));
      Must(MovieExporterSetSampleDescription(exporter, wanted, kSoundMedia));
    } else {
      // The settings take sample sizes of 8 and 16 bits; the format says how wide its samples are.
      ExportSettings{.sound = ExportSettings::Sound{output.format, kRate, 16, channels}}.applyTo(exporter);
    }
    return ExportMovie(exporter, movie, path_);
  }

  const ScratchFolder folder_;
  const std::string source_ = folder_.file("source.mov");
  const std::string path_ = folder_.file("exported");
};

TEST_F(OutsideSound, TwentyFourBitSoundIsExactInEveryOutputOfAsManyBitsOrMore) {
  for (const std::string codec : {"pcm_s24be", "pcm_s24le"}) {
    for (const int16_t channels : {1, 2}) {
      writeSource(codec, channels);
      const Bytes source = Heard(source_);
      ASSERT_EQ(source.size(), 4u * channels * kRate / 2);
      const OwnedHandle alias = Must(NewAlias(FileSpecOf(source_)));
      const OwnedMovie movie = Must(OpenMovie(alias, kAliasDataRef));
      for (const Output& output : kWideOutputs) {
        SCOPED_TRACE(codec + " " + std::to_string(channels) + " channels to " + FourCCText(output.fileType) +
                     FourCCText(output.format));
        ASSERT_OK(exportTo(output, channels, movie));
        EXPECT_TRUE(Heard(path_) == source);
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
