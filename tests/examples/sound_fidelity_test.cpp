// What kvexport keeps of sound that ffmpeg made, judged against ffmpeg's own conversions: wide samples
// through a change of rate, the one rule by which samples become smaller, folds into integers, and rates just
// below 64 kHz.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>

#include "platform/platform.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sndfile_memory.h"
#include "support/sound_conversion.h"
#include "support/tone_fit.h"

namespace kv::test {
namespace {

class SoundFidelity : public ::testing::Test {
 protected:
  void make(const std::string& name, const std::string& ffmpegArguments) const {
    ASSERT_TRUE(RunFfmpeg(ffmpegArguments + " '" + folder_.file(name) + "'").clean()) << name;
  }

  void exportTo(const std::string& input, const std::string& output, const std::string& sound = "") const {
    const ProgramRun run = exported(input, output, sound);
    ASSERT_TRUE(run.succeeded) << input << " to " << output << ": " << run.errors;
  }

  // Its errors are the lines that it prints.
  ProgramRun exported(const std::string& input, const std::string& output,
                      const std::string& sound = "") const {
    return RunProgram("(cd '" + folder_.path() + "' && " + program_ + " --input " + input +
                      (sound.empty() ? "" : " --sound " + sound) + " " + output + ")");
  }

  std::string streamField(const std::string& file, const std::string& field) const {
    std::string value = RunProgram("ffprobe -v error -select_streams a:0 -show_entries stream=" + field +
                                   " -of csv=p=0 '" + folder_.file(file) + "'")
                            .text();
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    return value;
  }

  // As ffmpeg decodes it, channel after channel, in floats of full scale 1.
  std::vector<std::vector<double>> channelsOf(const std::string& file, const std::string& filter = "") const {
    const std::string path = folder_.file(file);
    const int channels = std::atoi(
        RunProgram("ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 '" + path +
                   "'")
            .text()
            .c_str());
    const std::vector<double> interleaved =
        FromBytes<double>(RunFfmpeg("-i '" + path + "' -map 0:a:0 " + filter + " -f f64le -").output);
    std::vector<std::vector<double>> split(std::max(channels, 1));
    for (size_t i = 0; i < interleaved.size(); ++i) split[i % split.size()].push_back(interleaved[i]);
    return split;
  }

  // The first sound track's samples, in one of ffmpeg's sample formats, little-endian.
  std::vector<uint8_t> samplesOf(const std::string& file, const std::string& format) const {
    const std::string raw = format == "u8" ? format : format + "le";
    return RunFfmpeg("-i '" + folder_.file(file) + "' -map 0:a:0 -f " + raw + " -").output;
  }

  std::string sampleFormatOf(const std::string& file) const { return streamField(file, "sample_fmt"); }

  std::vector<int16_t> wordsOf(const std::string& file) const {
    return FromBytes<int16_t>(RunFfmpeg("-i '" + folder_.file(file) + "' -map 0:a:0 -f s16le -").output);
  }

  int rateOf(const std::string& file) const {
    return std::atoi(RunProgram("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of "
                                "csv=p=0 '" +
                                folder_.file(file) + "'")
                         .text()
                         .c_str());
  }

  const ScratchFolder folder_;
  const std::string program_ =
      "'" + std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string() + "'";
};

std::string Tones(const std::vector<int>& frequencies, double level, int rate, const std::string& layout) {
  std::string expression;
  for (const int frequency : frequencies) {
    expression += (expression.empty() ? "" : "|") + std::to_string(level) + "*sin(2*PI*" +
                  std::to_string(frequency) + "*t)";
  }
  return "-f lavfi -i 'aevalsrc=" + expression + ":s=" + std::to_string(rate) + ":d=1" +
         (layout.empty() ? "" : ":c=" + layout) + "'";
}

// 24-bit sound at 96 kHz becomes 48 kHz in an AVI file, resampled once, in floats, and written at its own
// size: as clean as ffmpeg's resampler makes it, where 16 bits on the way left it at -97 dB.
TEST_F(SoundFidelity, WideSoundKeepsItsBitsThroughAChangeOfRate) {
  make("tone.mov", Tones({1000, 1000}, 0.999, 96000, "") + " -c:a pcm_s24le");
  make("ffmpeg.wav", "-i '" + folder_.file("tone.mov") + "' -af aresample=48000 -c:a pcm_f32le");
  const double ffmpegs = ToneFit(channelsOf("ffmpeg.wav")[0], 1000, 48000).distortionDb;
  ASSERT_LT(ffmpegs, -135);
  for (const char* codec : {"in24", "fl32"}) {
    SCOPED_TRACE(codec);
    exportTo("tone.mov", std::string(codec) + ".avi", codec);
    EXPECT_EQ(rateOf(std::string(codec) + ".avi"), 48000);
    for (const std::vector<double>& channel : channelsOf(std::string(codec) + ".avi")) {
      const ToneFit fit(channel, 1000, 48000);
      EXPECT_LT(fit.distortionDb, ffmpegs + 6);
      EXPECT_NEAR(fit.amplitude, 0.999, 0.001);
    }
  }
}

// A rate above 64 kHz that 16.16 holds is kept as it is: a 30 kHz tone at 65,500 Hz, which a detour through
// 64 kHz would filter away.
TEST_F(SoundFidelity, RatesUpTo65535HertzAreNotResampled) {
  make("high.mov", Tones({30000, 30000}, 0.5, 65500, "") + " -c:a pcm_s16le");
  for (const char* output : {"out.mov", "out.avi"}) {
    SCOPED_TRACE(output);
    exportTo("high.mov", output);
    EXPECT_EQ(rateOf(output), 65500);
    EXPECT_TRUE(wordsOf(output) == wordsOf("high.mov"));
  }
}

// Integers become smaller by their top bits and floats by rounding to the nearest, halves to the even one,
// clipped at full scale, as ffmpeg converts them, on every path and into 16 and 8 bits alike; so 16-bit
// sound widened by repeating its high bits comes back whole.
TEST_F(SoundFidelity, SamplesBecomeSmallerByOneRuleOnEveryPath) {
  const std::string noise = "-f lavfi -i anoisesrc=r=48000:d=0.25:a=1:c=white -ac 2";
  make("s24.mov", noise + " -c:a pcm_s24le");
  make("s32.mov", noise + " -c:a pcm_s32le");
  // Beyond full scale, to be clipped.
  make("f32.mov", noise + " -af volume=1.2 -c:a pcm_f32le");
  make("f64.mov", noise + " -c:a pcm_f64le");
  // Floats on a grid of 1/65536, of which half lie half-way between two 16-bit samples, and some between two
  // bytes.
  make("halves.mov",
       "-f lavfi -i 'aevalsrc=(mod(n*40503\\,131072)-65536)/65536|(mod(n*52429\\,131072)-65536)/65536:"
       "s=48000:d=0.25' -c:a pcm_f32le");
  make("s16.mov", noise + " -c:a pcm_s16le");
  exportTo("s16.mov", "in24.mov", "in24");
  exportTo("s16.mov", "in32.mov", "in32");
  // The widening repeats the sample's high bits below it.
  const auto wide = FromBytes<int32_t>(RunFfmpeg("-i '" + folder_.file("in24.mov") + "' -f s32le -").output);
  const auto words = wordsOf("s16.mov");
  ASSERT_EQ(wide.size(), words.size());
  for (size_t i = 0; i < 4; ++i) {
    const auto word = static_cast<uint16_t>(words[i]);
    EXPECT_EQ(static_cast<uint32_t>(wide[i]), (word << 16 | (word >> 8) << 8)) << i;
  }

  const struct {
    const char* output;
    const char* codec;
    std::string samples;  // ffmpeg's name for what the output holds
  } kOutputs[] = {
      {"out.avi", "sowt", "s16"}, {"out.wav", "sowt", "s16"}, {"out.aif", "twos", "s16"},
      {"out.au", "twos", "s16"},  {"out.mov", "twos", "s16"}, {"out.avi", "raw", "u8"},
      {"out.wav", "raw", "u8"},   {"out.mov", "raw", "u8"},
  };
  for (const std::string source :
       {"s24.mov", "s32.mov", "f32.mov", "f64.mov", "halves.mov", "in24.mov", "in32.mov", "s16.mov"}) {
    const std::string original = source[0] == 'i' ? "s16.mov" : source;
    for (const auto& [output, codec, samples] : kOutputs) {
      // 16-bit sound stays as it is in 16 bits.
      if (source == "s16.mov" && samples == "s16") continue;
      SCOPED_TRACE(source + " to " + output + " in " + samples);
      exportTo(source, output, codec);
      EXPECT_EQ(sampleFormatOf(output), samples);
      EXPECT_TRUE(samplesOf(output, samples) == samplesOf(original, samples));
    }
  }
}

// Without --sound, wide samples keep their size past two channels and 64 kHz, where the file holds it; an AU
// file holds no 24-bit integers, and says so, as it does of stereo at 48 kHz. A smaller size that is asked
// for keeps the integers' top bits there too.
TEST_F(SoundFidelity, WideSamplesKeepTheirSizeAtAnyChannelsAndRate) {
  const std::string noise = "-f lavfi -i anoisesrc=d=0.25:a=1:c=white";
  for (const auto& [name, form] :
       {std::pair{"s24_51.mov", ":r=48000 -ac 6 -channel_layout 5.1 -c:a pcm_s24le"},
        {"s24_96k.mov", ":r=96000 -ac 2 -c:a pcm_s24le"},
        {"s32_51.mov", ":r=48000 -ac 6 -channel_layout 5.1 -c:a pcm_s32le"},
        {"f32_71.mov", ":r=48000 -ac 8 -channel_layout 7.1 -c:a pcm_f32le"}})
    make(name, noise + form);
  const std::string noLine;
  const std::string to32 = " holds no 24-bit samples: the sound is written as 32-bit integers";
  const struct {
    const char* source;
    const char* output;
    const char* codec;    // as ffprobe names it
    const char* samples;  // ffmpeg's name for them, in which the output's equal the source's
    const std::string& line;
  } kExports[] = {
      {"s24_51.mov", "out.mov", "pcm_s24le", "s32", noLine},
      {"s24_96k.mov", "out.mov", "pcm_s24le", "s32", noLine},
      {"s32_51.mov", "out.mov", "pcm_s32le", "s32", noLine},
      {"f32_71.mov", "out.mov", "pcm_f32le", "f64", noLine},
      {"s24_96k.mov", "out.au", "pcm_s32be", "s32", to32},
      {"s24_51.mov", "out.au", "pcm_s32be", nullptr, to32},
  };
  for (const auto& [source, output, codec, samples, line] : kExports) {
    SCOPED_TRACE(std::string(source) + " to " + output);
    const ProgramRun run = exported(source, output);
    ASSERT_TRUE(run.succeeded) << run.errors;
    EXPECT_EQ(streamField(output, "codec_name"), codec);
    EXPECT_EQ(run.errors.find(line.empty() ? " holds no " : output + line) != std::string::npos,
              !line.empty())
        << run.errors;
    if (samples) {
      EXPECT_TRUE(samplesOf(output, samples) == samplesOf(source, samples));
    }
  }
  for (const char* source : {"s24_51.mov", "s24_96k.mov"}) {
    SCOPED_TRACE(source);
    exportTo(source, "twos.mov", "twos");
    EXPECT_EQ(streamField("twos.mov", "codec_name"), "pcm_s16be");
    EXPECT_TRUE(samplesOf("twos.mov", "s16") == samplesOf(source, "s16"));
  }
}

// A mono or stereo source whose movie names its channels keeps their roles whatever its rate and samples: in
// a WAVE file's mask, an AIFF file's CHAN chunk and a movie file's 'chan' atom.
TEST_F(SoundFidelity, MonoAndStereoAreNamedAtEveryRateAndSampleType) {
  const struct {
    const char* layout;
    uint32_t mask;
    std::vector<int> speakers;      // as libsndfile reads the mask
    std::vector<int> aiffSpeakers;  // and the layout's tag
  } kLayouts[] = {{"mono", 0x4, {SF_CHANNEL_MAP_CENTER}, {SF_CHANNEL_MAP_MONO}},
                  {"stereo",
                   0x3,
                   {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT},
                   {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}}};
  for (const auto& [layout, mask, speakers, aiffSpeakers] : kLayouts) {
    for (const char* rate : {"48000", "88200"}) {
      for (const char* samples : {"pcm_s24le", "pcm_f32le"}) {
        SCOPED_TRACE(std::string(layout) + " at " + rate + " in " + samples);
        make("source.mov", std::string("-f lavfi -i 'sine=r=") + rate +
                               ":d=0.2' -af 'aformat=channel_layouts=" + layout + "' -c:a " + samples);
        exportTo("source.mov", "out.wav");
        const Bytes wave = ReadFile(folder_.file("out.wav"));
        ByteReader format(WaveChunk(wave, "fmt "_4cc));
        EXPECT_EQ(format.little<uint16_t>(), 0xFFFE);
        format.skip(18);  // to the mask
        EXPECT_EQ(format.little<uint32_t>(), mask);
        EXPECT_EQ(SndfileChannelMap(wave), speakers);
        exportTo("source.mov", "out.aif");
        EXPECT_EQ(SndfileChannelMap(ReadFile(folder_.file("out.aif"))), aiffSpeakers);
        exportTo("source.mov", "out.mov");
        EXPECT_EQ(streamField("out.mov", "channel_layout"), layout);
        const Bytes movie = ReadFile(folder_.file("out.mov"));
        const std::string_view text(reinterpret_cast<const char*>(movie.data()), movie.size());
        const size_t entries = text.find("stsd");
        ASSERT_NE(entries, std::string_view::npos);
        EXPECT_NE(text.substr(entries, LoadBig<uint32_t>(&movie[entries - 4])).find("chan"),
                  std::string_view::npos);
      }
    }
  }
}

// Full-scale tones in every channel fold into integer stereo without clipping, each role keeping its share:
// the gains of each side are scaled to add up to 1, whether the source has integers or floats. A fold into
// floats keeps the plain gains.
TEST_F(SoundFidelity, FoldsIntoIntegersDoNotClip) {
  constexpr double kHalfPower = std::numbers::sqrt2 / 2;
  const struct {
    const char* layout;
    std::vector<int> frequencies;
    std::vector<double> leftGains;  // of each channel, before the scaling
  } kSources[] = {
      {"5.1", {500, 700, 900, 80, 1100, 1300}, {1, 0, kHalfPower, 0, kHalfPower, 0}},
      {"7.1(wide)", {500, 700, 900, 80, 1100, 1300, 1500, 1700}, {1, 0, kHalfPower, 0, kHalfPower, 0, 1, 0}},
  };
  const struct {
    const char* samples;
    const char* output;
    const char* codec;
    bool scaled;
  } kOutputs[] = {
      {"pcm_s16le", "out.avi", "", true},  {"pcm_s16le", "out.dv", "", true},
      {"pcm_s16le", "out.au", "", true},   {"pcm_f32le", "out.avi", "sowt", true},
      {"pcm_f32le", "out.dv", "", true},   {"pcm_f32le", "out.au", "twos", true},
      {"pcm_f32le", "out.avi", "", false},
  };
  for (const auto& [layout, frequencies, leftGains] : kSources) {
    double sum = 0;
    for (const double gain : leftGains) sum += gain;
    for (const char* samples : {"pcm_s16le", "pcm_f32le"}) {
      make(std::string(samples) + ".mov",
           Tones(frequencies, 1, 48000, layout) +
               " -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v rawvideo -pix_fmt rgb24 -c:a " + samples);
    }
    for (const auto& [samples, output, codec, scaled] : kOutputs) {
      SCOPED_TRACE(std::string(layout) + " of " + samples + " to " + output + " " + codec);
      exportTo(std::string(samples) + ".mov", output, codec);
      if (scaled) {
        const auto words = wordsOf(output);
        EXPECT_EQ(std::ranges::count_if(words, [](int16_t word) { return std::abs(word) >= 32767; }), 0);
      }
      const std::vector<std::vector<double>> sides = channelsOf(output);
      ASSERT_EQ(sides.size(), 2u);
      for (size_t channel = 0; channel < frequencies.size(); ++channel) {
        const double left = ToneFit(sides[0], frequencies[channel], rateOf(output)).amplitude;
        EXPECT_NEAR(left, leftGains[channel] / (scaled ? sum : 1), 0.01) << frequencies[channel] << " Hz";
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
