// Sound that ffmpeg wrote in movie files, exported to every kind of file that holds its samples whole and
// read back by ffmpeg.
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

// The noise is made at this rate and every export of it asks for the same rate, so nothing is
// resampled and the samples can be compared byte for byte.
constexpr uint32_t kRate = 44100;

// One export to try. The sample size reaches the exporter only for WAVE and AIFF, through a sound
// description; for the other types the format alone carries the width.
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
    {"AIFF"_4cc, "fl64"_4cc, 64},     {"VfW "_4cc, "in24"_4cc, 24},     {"VfW "_4cc, "in32"_4cc, 32},
    {"VfW "_4cc, "fl32"_4cc, 32},     {"VfW "_4cc, "fl64"_4cc, 64},
};

// An ffmpeg filter graph that makes one channel with each of `channels` and puts them together with `join`.
std::string GraphOf(const std::vector<std::string>& channels, const std::string& join) {
  // A single channel needs neither label nor join, so its filter is the whole graph. Two channels
  // A and B give "A[c0];B[c1];[c0][c1]" followed by `join`, which thus takes its inputs in channel
  // order.
  if (channels.size() == 1) return channels.front();
  std::string graph;
  std::string labels;
  for (size_t channel = 0; channel < channels.size(); ++channel) {
    const std::string label = "[c" + std::to_string(channel) + "]";
    graph.append(channels[channel]).append(label).append(";");
    labels += label;
  }
  return graph.append(labels).append(join);
}

// A test writes source_ with ffmpeg, exports it to path_, and has ffmpeg decode both. Both paths
// are used again for each case, so a source has to be decoded before the next one is written.
class OutsideSound : public HostTest {
 protected:
  // Noise at full scale on each channel, each its own.
  void writeSource(const std::string& codec, int channels) const {
    std::vector<std::string> noises;
    noises.reserve(channels);
    for (int channel = 0; channel < channels; ++channel) {
      // Half a second is 22050 frames, the number the size checks of the tests count on. The seed
      // differs by channel, so swapped or doubled channels can't compare equal.
      noises.push_back("anoisesrc=r=" + std::to_string(kRate) +
                       ":d=0.5:a=1:seed=" + std::to_string(channel + 1));
    }
    const std::string graph = GraphOf(noises, "amerge=inputs=" + std::to_string(channels));
    // ASSERT_TRUE needs a function that returns void, and it ends only this helper, not the test
    // that called it.
    ASSERT_TRUE(
        RunFfmpeg("-filter_complex '" + graph + "' -c:a " + codec + " -f mov '" + source_ + "'").clean());
  }

  // Decodes to bare interleaved samples without a header, so equal bytes mean equal samples
  // whatever the container or byte order of the file. The default of 32-bit integers holds 24-bit
  // samples without rounding; sources of 64-bit floats have to ask for a wider format.
  static Bytes Heard(const std::string& path, const std::string& samples = "s32le") {
    const ProgramRun run = RunFfmpeg("-i '" + path + "' -vn -f " + samples + " -");
    EXPECT_TRUE(run.clean()) << run.errors;
    return run.output;
  }

  // Opens a new exporter for each call, so no setting carries over from one output to the next.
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

  // Has to stay ahead of the two paths, which are initialized from it.
  const ScratchFolder folder_;
  const std::string source_ = folder_.file("source.mov");
  const std::string path_ = folder_.file("exported");
};

TEST_F(OutsideSound, TwentyFourBitSoundIsExactInEveryOutputOfAsManyBitsOrMore) {
  for (const std::string codec : {"pcm_s24be", "pcm_s24le"}) {
    for (const int16_t channels : {1, 2}) {
      writeSource(codec, channels);
      const Bytes source = Heard(source_);
      // Four bytes a sample over half a second: 88200 bytes for mono and 176400 for stereo. This
      // also keeps two empty decodings from passing as equal.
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

// Where nothing is mixed or resampled, samples of the output's own format pass as they are.
TEST_F(OutsideSound, ThirtyTwoBitIntegersAndSixtyFourBitFloatsPassUnchangedIntoTheirOwnFormat) {
  // `samples` has to match the source's own kind of sample, since decoding 64-bit floats as 32-bit
  // integers would round away the very bits under test. WAVE is left out of the float row because
  // it would store them as integers.
  const struct {
    const char* codec;
    const char* samples;  // as ffmpeg reads them back
    FourCC format;
    int16_t sampleSize;
    std::vector<FourCC> fileTypes;
  } kSources[] = {
      {"pcm_s32be", "s32le", "in32"_4cc, 32, {kMovieFileType, "WAVE"_4cc, "AIFF"_4cc, "VfW "_4cc}},
      {"pcm_s32le", "s32le", "in32"_4cc, 32, {kMovieFileType, "WAVE"_4cc, "AIFF"_4cc, "VfW "_4cc}},
      {"pcm_f64be", "f64le", "fl64"_4cc, 64, {kMovieFileType, "AIFF"_4cc, "VfW "_4cc}},
  };
  for (const auto& [codec, samples, format, sampleSize, fileTypes] : kSources) {
    writeSource(codec, 2);
    const Bytes source = Heard(source_, samples);
    // Dividing bits by 8 and multiplying by two channels comes to dividing by 4, which gives bytes
    // a frame: 32 bits make 8 and 176400 in all, 64 bits make 16 and 352800.
    ASSERT_EQ(source.size(), static_cast<size_t>(sampleSize) / 4 * kRate / 2);
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(source_)));
    const OwnedMovie movie = Must(OpenMovie(alias, kAliasDataRef));
    for (const FourCC fileType : fileTypes) {
      SCOPED_TRACE(std::string(codec) + " to " + FourCCText(fileType));
      ASSERT_OK(exportTo({fileType, format, sampleSize}, 2, movie));
      EXPECT_TRUE(Heard(path_, samples) == source);
    }
  }
}

// Layouts as ffmpeg names them, each channel with a tone of its own, and where the mixing rule of the host
// puts each channel in a stereo mix: C and the surrounds at half power, a back centre at half level, LFE
// nowhere.
struct Surround {
  const char* layout;
  // The order matters: a channel's index here picks its tone, its input in the ffmpeg graph and
  // the place where it is looked for in the source file.
  std::vector<const char*> channels;
};
const Surround kSurrounds[] = {{"4.0", {"FL", "FR", "FC", "BC"}},
                               {"5.1", {"FL", "FR", "FC", "LFE", "BL", "BR"}},
                               {"7.1", {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"}}};

// Gives the gains into left and right before any scaling. LFE has no case of its own and falls
// through to the zeros at the end, as any name not listed would.
std::pair<double, double> StereoShare(const std::string& channel) {
  constexpr double kHalfPower = std::numbers::sqrt2 / 2;
  if (channel == "FL") return {1, 0};
  if (channel == "FR") return {0, 1};
  if (channel == "FC") return {kHalfPower, kHalfPower};
  if (channel == "BC") return {0.5, 0.5};
  if (channel == "BL" || channel == "SL") return {kHalfPower, 0};
  if (channel == "BR" || channel == "SR") return {0, kHalfPower};
  return {0, 0};
}

constexpr uint32_t kToneRate = 48000;

// Whole periods in a second, so that each tone has a bin of its own.
double ToneOf(size_t channel) {
  // Channel 0 gets 300 Hz, channel 1 gets 500 Hz, and the eighth channel of 7.1 gets 1700 Hz.
  return 300 + 200.0 * static_cast<double>(channel);
}

// For each channel of the file, the amplitude of each tone in it.
std::vector<std::vector<double>> ToneLevels(const std::string& path, size_t tones) {
  const ProgramRun run = RunFfmpeg("-i '" + path + "' -vn -f f32le -");
  EXPECT_TRUE(run.clean()) << run.errors;
  const std::vector<float> samples = FromBytes<float>(run.output);
  // The raw samples don't say how many channels they interleave, so the count has to come from the
  // file itself.
  const std::string probed =
      RunProgram("ffprobe -v error -show_entries stream=channels -of csv=p=0 '" + path + "'").text();
  const size_t channels = std::stoul(probed);
  // At most one second is measured, so that each tone fits a whole number of periods and adds
  // nothing to the bins of the others. Frames past that second would spoil this and are left out.
  const size_t frames = std::min<size_t>(samples.size() / channels, kToneRate);
  std::vector<std::vector<double>> levels(channels, std::vector<double>(tones));
  for (size_t channel = 0; channel < channels; ++channel) {
    for (size_t tone = 0; tone < tones; ++tone) {
      std::complex<double> sum;
      for (size_t i = 0; i < frames; ++i) {
        // This is one bin of a Fourier transform, worked out directly. A tone of amplitude A adds
        // up to a magnitude of A * frames / 2, so the factor 2 / frames below gives A back,
        // whatever phase the tone starts at.
        const double phase = 2 * std::numbers::pi * ToneOf(tone) * static_cast<double>(i) / kToneRate;
        sum += static_cast<double>(samples[i * channels + channel]) * std::polar(1.0, -phase);
      }
      levels[channel][tone] = 2 * std::abs(sum) / static_cast<double>(frames);
    }
  }
  return levels;
}

// Each source channel carries one tone, so the level of tone `from` in output channel `to` shows
// how much of that source channel was mixed there. Every pair is checked, including those where
// silence is expected.
TEST_F(OutsideSound, SurroundChannelsAreMixedByTheirRolesAndKeptWhereTheFileHoldsThem) {
  for (const Surround& surround : kSurrounds) {
    const size_t count = surround.channels.size();
    std::vector<std::string> tones;
    tones.reserve(count);
    std::string map;
    for (size_t channel = 0; channel < count; ++channel) {
      // The cast gives "300" where the double would be written "300.000000"; the tones are whole
      // numbers, so nothing is lost.
      tones.push_back("sine=f=" + std::to_string(static_cast<int>(ToneOf(channel))) +
                      ":r=" + std::to_string(kToneRate) + ":d=1");
      // Each entry sends the only channel of one input to a named place. For 5.1 the map begins
      // "0.0-FL|1.0-FR|2.0-FC".
      map.append(channel == 0 ? "" : "|").append(std::to_string(channel)).append(".0-");
      map.append(surround.channels[channel]);
    }
    const std::string graph = GraphOf(
        tones, "join=inputs=" + std::to_string(count) + ":channel_layout=" + surround.layout + ":map=" + map);
    ASSERT_TRUE(RunFfmpeg("-filter_complex '" + graph + "' -c:a pcm_s16le -f mov '" + source_ + "'").clean());
    // The levels are measured rather than assumed, so the loudness ffmpeg gives its sine tones
    // cancels out when gains are taken as ratios below.
    const std::vector<std::vector<double>> source = ToneLevels(source_, count);
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(source_)));
    const OwnedMovie movie = Must(OpenMovie(alias, kAliasDataRef));

    // Each output's expected gain of each source channel.
    const auto kept = [&](size_t to, size_t from) { return to == from ? 1.0 : 0.0; };
    const auto stereo = [&](size_t to, size_t from) {
      const auto [left, right] = StereoShare(surround.channels[from]);
      return to == 0 ? left : right;
    };
    // Mono is the mean of the two stereo gains: 0.5 for FL, about 0.707 for FC, 0.5 for BC and
    // about 0.354 for BL.
    const auto mono = [&](size_t, size_t from) { return (stereo(0, from) + stereo(1, from)) / 2; };
    // A fold into integers is scaled so that no output's gains add up to more than 1.
    const auto withinFullScale = [&](std::function<double(size_t, size_t)> gain, size_t outputs) {
      // Starting at 1 means a mix is only ever turned down, never up. For 5.1 in stereo, the left
      // gains are 1 + 0.707 + 0.707 = 2.414, so FL ends at about 0.414 and FC at about 0.293. The
      // largest sum of any output divides them all, which keeps the balance between left and
      // right.
      double loudest = 1;
      for (size_t to = 0; to < outputs; ++to) {
        double sum = 0;
        for (size_t from = 0; from < count; ++from) sum += gain(to, from);
        loudest = std::max(loudest, sum);
      }
      // Captured by value, because `gain` and `loudest` are gone once this returns while the
      // function lives on in kOutputs.
      return [=](size_t to, size_t from) { return gain(to, from) / loudest; };
    };
    const struct {
      FourCC fileType;
      int16_t channels;  // 0: as the file type chooses
      std::function<double(size_t, size_t)> gain;
      // The channel count expected in the file, kept apart from `channels` because that may be 0.
      size_t outputs;
    } kOutputs[] = {{"WAVE"_4cc, 0, kept, count},
                    {"AIFF"_4cc, 0, kept, count},
                    {"WAVE"_4cc, 2, withinFullScale(stereo, 2), 2},
                    {"AIFF"_4cc, 1, withinFullScale(mono, 1), 1},
                    {kMovieFileType, 2, withinFullScale(stereo, 2), 2},
                    {kMovieFileType, 1, withinFullScale(mono, 1), 1}};
    for (const auto& output : kOutputs) {
      SCOPED_TRACE(std::string(surround.layout) + " to " + FourCCText(output.fileType) + " of " +
                   std::to_string(output.channels) + " channels");
      const OwnedComponent exporter = OpenExporter(output.fileType);
      // A WAVE or AIFF row with 0 channels matches neither branch, so its exporter is given no
      // sound description and picks the layout itself.
      if (output.fileType == kMovieFileType) {
        ExportSettings{.sound = ExportSettings::Sound{"twos"_4cc, kToneRate, 16, output.channels}}.applyTo(
            exporter);
      } else if (output.channels != 0) {
        const OwnedHandle wanted =
            Must(NewSoundDescription(SoundDescription("twos"_4cc, kToneRate, output.channels, 16)));
        Must(MovieExporterSetSampleDescription(exporter, wanted, kSoundMedia));
      }
      ASSERT_OK(ExportMovie(exporter, movie, path_));
      const std::vector<std::vector<double>> heard = ToneLevels(path_, count);
      // Has to stop the test on a mismatch, as the gains below are defined only for the expected
      // output channels.
      ASSERT_EQ(heard.size(), output.outputs);
      for (size_t to = 0; to < heard.size(); ++to) {
        for (size_t from = 0; from < count; ++from) {
          // source[from][from] is the tone in its own channel of the source, so the quotient is
          // the gain. The tolerance is absolute, so it also holds for the pairs whose expected
          // gain is 0, such as LFE in a mix.
          EXPECT_NEAR(heard[to][from] / source[from][from], output.gain(to, from), 2e-3)
              << surround.channels[from] << " in output channel " << to;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
