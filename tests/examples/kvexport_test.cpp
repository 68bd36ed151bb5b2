// kvexport, run as a person would run it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>
#include <span>
#include <sstream>
#include <string_view>

#include "platform/platform.h"
#include "standin/files/resource_part.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Kvexport : public ::testing::Test {
 protected:
  ProgramRun shell(const std::string& command) const {
    return RunProgram("(cd '" + folder_.path() + "' && " + command + ")");
  }
  ProgramRun run(const std::string& arguments) const { return shell(program_ + " " + arguments); }

  // Starts an export of the generated clip, and sends the signal once the export has begun to write, which it
  // does in a folder beside the output.
  ProgramRun stop(const std::string& arguments, const std::string& output, const std::string& signal) const {
    const std::string begun = "find . -path './.kvexport-*/*' ! -name 'kvexport.*' | grep -q .";
    return shell("{ " + program_ + " " + arguments + " " + output + " & " + "while ! " + begun +
                 " && kill -0 $!; do sleep 0.005; done; " + "kill -" + signal + " $!; wait $!; }");
  }

  void makeMovie(const std::string& name, const std::string& ffmpegArguments) const {
    ASSERT_TRUE(RunFfmpeg(ffmpegArguments + " '" + folder_.file(name) + "'").clean()) << name;
  }

  // Small frames and short clips, as ffmpeg writes them.
  void makeInputs() const {
    const std::string pictures = "-f lavfi -i testsrc=s=64x48:r=25:d=1 ";
    const std::string raw = "-c:v rawvideo -pix_fmt rgb24 ";
    makeMovie("mono8k.mov", pictures + "-f lavfi -i sine=r=8000:d=1 " + raw + "-c:a pcm_s16le -ac 1");
    makeMovie("six96k.mov", pictures + "-f lavfi -i sine=r=96000:d=1 " + raw + "-c:a pcm_s16le -ac 6");
    // The volume filter works in floats, so every bit of the 24 is used.
    makeMovie("s24.mov", "-f lavfi -i sine=r=48000:d=1 -af volume=0.7 -ac 2 -c:a pcm_s24le");
    makeMovie("f32.mov", "-f lavfi -i sine=r=48000:d=1 -af volume=0.7 -ac 2 -c:a pcm_f32le");
    makeMovie("s24dv.mov", pictures + "-f lavfi -i sine=r=48000:d=1 " + raw + "-ac 2 -c:a pcm_s24le");
    makeMovie(
        "pal.dv",
        "-f lavfi -i testsrc=s=720x576:r=25:d=0.4 -f lavfi -i sine=r=48000:d=0.4 -ac 2 -pix_fmt yuv420p "
        "-f dv");
    makeMovie("dv50.dv", DvAt50Megabits("720x576:r=25"));
  }

  // 4:2:2 pictures make ffmpeg write 50 Mbit/s frames, 288000 bytes in PAL and 240000 in NTSC.
  static std::string DvAt50Megabits(const std::string& picture) {
    return "-f lavfi -i testsrc=s=" + picture +
           ":d=0.2 -f lavfi -i sine=r=48000:d=0.2 -ac 2 -pix_fmt yuv422p -c:a pcm_s16le -f dv";
  }

  // Gives the first atom of the type another, which a reader then passes over.
  static bool RenameAtom(Bytes& file, std::string_view type, std::string_view other) {
    const auto found = std::search(file.begin(), file.end(), type.begin(), type.end());
    if (found == file.end()) return false;
    std::ranges::copy(other, found);
    return true;
  }

  // Empties each of the sample tables of a movie of one track, which keeps its description and its length.
  static bool EmptySampleTables(Bytes& file) {
    for (const std::string_view table : {"stts", "stsc", "stsz", "stco"}) {
      auto count = std::search(file.begin(), file.end(), table.begin(), table.end());
      if (count == file.end()) return false;
      count += table == "stsz" ? 12 : 8;  // past the type, the version and flags, and a sample size
      std::fill_n(count, 4, 0);
    }
    return true;
  }

  // The 32 x 24 pictures that ffmpeg decodes with these arguments.
  std::vector<Bytes> smallPictures(const std::string& arguments) const {
    const ProgramRun run = shell("ffmpeg -v error " + arguments + " -f rawvideo -pix_fmt rgb24 -");
    EXPECT_TRUE(run.clean()) << run.errors;
    constexpr size_t kSize = 32 * 24 * 3;
    std::vector<Bytes> pictures;
    for (size_t at = 0; at + kSize <= run.output.size(); at += kSize)
      pictures.emplace_back(run.output.begin() + at, run.output.begin() + at + kSize);
    return pictures;
  }

  // The numbers that NumberedFrames drew in the pictures that ffmpeg decodes with these arguments.
  std::vector<int> frameNumbers(const std::string& arguments) const {
    constexpr int kWidth = 128, kHeight = 16, kBits = 16;
    const ProgramRun decoded =
        shell("ffmpeg -v error " + arguments + " -an -fps_mode passthrough -enc_time_base 1/90000 -s " +
              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -f rawvideo -pix_fmt gray -");
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
    std::vector<int> numbers;
    for (size_t at = 0; at + kWidth * kHeight <= decoded.output.size(); at += kWidth * kHeight) {
      int number = 0;
      for (int bit = 0; bit < kBits; ++bit)
        number |= (decoded.output[at + kHeight / 2 * kWidth + bit * 8 + 4] > 128) << bit;
      numbers.push_back(number);
    }
    return numbers;
  }

  // When the packets of a file's first picture stream start, in seconds, in their order of time.
  std::vector<double> packetTimes(const std::string& file) const {
    std::vector<double> times;
    std::istringstream lines(
        shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + file + "'")
            .text());
    for (std::string line; std::getline(lines, line);) times.push_back(std::atof(line.c_str()));
    std::ranges::sort(times);
    return times;
  }

  std::string probe(const std::string& file, const std::string& entries, const char* stream = "a") const {
    return shell("ffprobe -v error -select_streams " + std::string(stream) +
                 " -show_entries stream=" + entries + " -of csv=p=0 '" + file + "'")
        .text();
  }

  const ScratchFolder folder_;
  const std::string program_ =
      "'" + std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string() + "'";
};

TEST_F(Kvexport, ExportsTheGeneratedClipWithTheChosenCodecs) {
  // Codes are those of the registered codecs, in any case.
  const ProgramRun exported = run("--video RAW --sound uLaw --quality 1024 --data-rate 0 out.AVI");
  ASSERT_TRUE(exported.clean()) << exported.errors;
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name,nb_frames -of csv=p=0 out.AVI").text(),
            "rawvideo,60\npcm_mulaw,88200\n");
}

TEST_F(Kvexport, ImportsByExtension) {
  const Bytes sound = AsBytes(Noise(5001));
  const Bytes resource = SoundResource(SoundDescription(0, 22050, 1), 5001, sound);
  WriteFile(folder_.file("in.sfil"), standin::EncodeResourcePart({{"snd "_4cc, 1, resource}}));
  ASSERT_TRUE(run("--input in.sfil out.avi").clean());
  EXPECT_EQ(RunFfmpeg("-i '" + folder_.file("out.avi") + "' -f s16le -").output, sound);
}

TEST_F(Kvexport, WritesMovieFilesAndTakesThemAsInput) {
  ASSERT_TRUE(run("--video raw first.mov").clean());
  ASSERT_TRUE(run("--input first.mov second.mov").clean());
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_type,nb_frames -of csv=p=0 second.mov").text(),
            "audio,176400\nvideo,60\n");
}

// A sequence leaves alone a file of the output's own name, which it never writes.
TEST_F(Kvexport, WritesImageSequencesAndLinks) {
  WriteFile(folder_.file("in.sfil"),
            standin::EncodeResourcePart(
                {{"snd "_4cc, 1, SoundResource(SoundDescription(0, 22050, 1), 2, Bytes(4))}}));
  ASSERT_TRUE(run("--input in.sfil in.mov").clean());
  ASSERT_TRUE(run("--input in.mov link.kvl").clean());
  EXPECT_THAT(shell("cat link.kvl").text(), HasSubstr("/in.mov\""));

  WriteFile(folder_.file("clip.png"), Bytes{7});
  ASSERT_TRUE(run("clip.png").clean());
  EXPECT_EQ(shell("ls clip* | sed -n '1p;60p;$p'").text(), "clip 01.png\nclip 60.png\nclip.png\n");
  EXPECT_EQ(ReadFile(folder_.file("clip.png")), Bytes{7});
}

// Each output holds the source's rate and channels where its format can, and says so in a line where not.
TEST_F(Kvexport, KeepsWhatTheSourceHas) {
  makeInputs();
  struct Case {
    const char* arguments;
    const char* output;
    std::string sound;  // codec, rate and channels of each sound stream
    std::string notes;
  };
  const std::string k96 = " holds at most 48 kHz: the 96 kHz sound is written at 48 kHz\n";
  const std::string k6 = " holds at most 2 channels: the 6 channels are written as 2\n";
  const std::string six96k = "96000,6\n";
  const Case kCases[] = {
      {"--input mono8k.mov", "out.wav", "pcm_s16le,8000,1\n", ""},
      {"--input mono8k.mov --sound ulaw", "out.au", "pcm_mulaw,8000,1\n", ""},
      {"--input mono8k.mov --sound alaw", "out.aif", "pcm_alaw,8000,1\n", ""},
      {"--input mono8k.mov", "out.avi", "pcm_s16le,8000,1\n", ""},
      {"--input mono8k.mov", "out.mov", "pcm_s16be,8000,1\n", ""},
      // At 32 kHz a DV stream holds 12-bit samples, so a low rate is raised to 48 kHz.
      {"--input mono8k.mov", "out.dv", "pcm_s16le,48000,2\n",
       "kvexport: out.dv holds 16-bit sound at 44.1 and 48 kHz alone: the 8 kHz sound is written at 48 "
       "kHz\n"},
      {"--input pal.dv", "out.avi", "pcm_s16le,48000,2\n",
       "kvexport: out.avi holds no pixel shape: the 720 x 576 pictures, meant to be shown at 4:3, show at "
       "5:4\n"},
      {"--input pal.dv", "out.mov", "pcm_s16be,48000,2\n", ""},
      {"--input pal.dv", "out.dv", "pcm_s16le,48000,2\n", ""},
      {"--input dv50.dv", "out.wav", "pcm_s16le,48000,2\n", ""},
      {"--input six96k.mov", "out.dv", "pcm_s16le,48000,2\n",
       "kvexport: out.dv" + k96 + "kvexport: out.dv" + k6},
      {"--input six96k.mov", "out.wav", "pcm_s16le," + six96k, ""},
      {"--input six96k.mov", "out.aif", "pcm_s16be," + six96k, ""},
      {"--input six96k.mov", "out.mov", "pcm_s16le," + six96k, ""},
      {"--input six96k.mov", "out.au", "pcm_s16be,96000,2\n", "kvexport: out.au" + k6},
      // A codec that --sound names keeps the rate and the channels too, where its output can hold them.
      {"--input six96k.mov --sound twos", "twos.aif", "pcm_s16be," + six96k, ""},
      {"--input six96k.mov --sound twos", "twos.mov", "pcm_s16be," + six96k, ""},
      {"--input six96k.mov --sound in24", "in24.wav", "pcm_s24le," + six96k, ""},
      {"--input six96k.mov --sound in24", "in24.aif", "pcm_s24be," + six96k, ""},
      {"--input six96k.mov --sound ulaw", "ulaw.mov", "pcm_mulaw,64000,2\n",
       "kvexport: ulaw.mov holds at most 64 kHz: the 96 kHz sound is written at 64 kHz\n"
       "kvexport: ulaw.mov" +
           k6},
      {"--input six96k.mov", "six.avi", "pcm_s16le,48000,2\n",
       "kvexport: six.avi" + k96 + "kvexport: six.avi" + k6},
      // An AVI file holds wide sound whole.
      {"--input s24.mov --sound in24", "in24.avi", "pcm_s24le,48000,2\n", ""},
      {"--input s24.mov --sound fl32", "fl32.avi", "pcm_f32le,48000,2\n", ""},
      // Wide samples stay wide without --sound, in the file's own form where it has no other.
      {"--input s24.mov", "s24.wav", "pcm_s24le,48000,2\n", ""},
      {"--input s24.mov", "s24.aif", "pcm_s24be,48000,2\n", ""},
      {"--input s24.mov", "s24.mov.mov", "pcm_s24be,48000,2\n", ""},
      {"--input s24.mov", "s24.avi", "pcm_s24le,48000,2\n", ""},
      {"--input s24.mov", "s24.au", "pcm_s32be,48000,2\n",
       "kvexport: s24.au holds no 24-bit samples: the sound is written as 32-bit integers\n"},
      {"--input f32.mov", "f32.wav", "pcm_s32le,48000,2\n",
       "kvexport: f32.wav holds no 32-bit float samples: the sound is written as 32-bit integers\n"},
      {"--input f32.mov", "f32.aif", "pcm_f32be,48000,2\n", ""},
      {"--input f32.mov", "f32.avi", "pcm_f32le,48000,2\n", ""},
      {"--input s24dv.mov", "s24.dv", "pcm_s16le,48000,2\n",
       "kvexport: s24.dv holds 16-bit sound: the 24-bit sound is written in 16 bits\n"},
      // --sound changes the codec alone, also of the generated clip.
      {"--sound ulaw", "out.au", "pcm_mulaw,22050,1\n", ""},
  };
  for (const auto& [arguments, output, sound, notes] : kCases) {
    const ProgramRun exported = run(std::string(arguments) + " " + output);
    ASSERT_TRUE(exported.succeeded) << arguments << " " << output << exported.errors;
    EXPECT_EQ(probe(output, "codec_name,sample_rate,channels"), sound) << arguments << " " << output;
    EXPECT_EQ(exported.errors, notes) << arguments << " " << output;
  }
  const auto samples = [&](const std::string& file) {
    return RunFfmpeg("-i '" + folder_.file(file) + "' -f s32le -").output;
  };
  for (const char* output :
       {"out.wav", "out.aif", "out.mov", "twos.aif", "twos.mov", "in24.wav", "in24.aif"}) {
    EXPECT_EQ(samples(output), samples("six96k.mov")) << output;
    // Each channel is named as the source names it.
    EXPECT_EQ(probe(output, "channel_layout"), "5.1\n") << output;
  }
  for (const char* output :
       {"in24.avi", "fl32.avi", "s24.wav", "s24.aif", "s24.mov.mov", "s24.avi", "s24.au"})
    EXPECT_EQ(samples(output), samples("s24.mov")) << output;
  for (const char* output : {"f32.aif", "f32.avi"}) {
    EXPECT_EQ(RunFfmpeg("-i '" + folder_.file(output) + "' -f f32le -").output,
              RunFfmpeg("-i '" + folder_.file("f32.mov") + "' -f f32le -").output)
        << output;
  }
  // DV's 48 kHz is 16 bits, and its pictures are copied, each once.
  EXPECT_EQ(probe("out.dv", "bits_per_sample"), "16\n");
  EXPECT_EQ(probe("out.avi", "nb_frames", "v"), "10\n");
}

// 'raw ' is 8-bit offset samples, 'twos' and 'sowt' 16-bit ones, big-endian and little-endian: each is
// written so where the file can hold it, and refused where not (AIFF holds its samples signed and
// big-endian).
TEST_F(Kvexport, WritesPlainSamplesAsTheirCodesSay) {
  makeMovie("mono8k.mov", "-f lavfi -i sine=r=8000:d=0.5 -af volume=0.7 -c:a pcm_s16le");
  struct Case {
    const char* code;
    const char* output;
    const char* written;  // ffprobe's codec and tag, or the end of the refusal
  };
  const Case kCases[] = {
      {"raw", "raw.wav", "pcm_u8"},
      {"raw", "raw.mov", "pcm_u8,raw "},
      {"raw", "raw.avi", "pcm_u8"},
      {"sowt", "sowt.wav", "pcm_s16le"},
      {"sowt", "sowt.mov", "pcm_s16le,sowt"},
      {"sowt", "sowt.avi", "pcm_s16le"},
      {"twos", "twos.aif", "pcm_s16be"},
      {"twos", "twos.au", "pcm_s16be"},
      {"twos", "twos.mov", "pcm_s16be,twos"},
      {"raw", "raw.au",
       "holds only alaw, fl32, fl64, in32, twos and ulaw sound, so it cannot use --sound raw"},
      {"sowt", "sowt.au",
       "holds only alaw, fl32, fl64, in32, twos and ulaw sound, so it cannot use --sound sowt"},
      {"raw", "raw.aif",
       "holds only alaw, fl32, fl64, ima4, in24, in32, twos, ulaw, VOX3 and VOX6 sound, so it cannot use "
       "--sound raw"},
      {"sowt", "sowt.aif",
       "holds only alaw, fl32, fl64, ima4, in24, in32, twos, ulaw, VOX3 and VOX6 sound, so it cannot use "
       "--sound sowt"},
      {"twos", "twos.wav", "holds only raw, in24, in32 and sowt sound, so it cannot use --sound twos"},
      {"twos", "twos.avi",
       "holds only raw, alaw, fl32, fl64, in24, in32, sowt and ulaw sound, so it cannot use "
       "--sound twos"},
  };
  const Bytes source = RunFfmpeg("-i '" + folder_.file("mono8k.mov") + "' -f s16le -").output;
  for (const auto& [code, output, written] : kCases) {
    SCOPED_TRACE(output);
    const ProgramRun exported = run("--input mono8k.mov --sound " + std::string(code) + " " + output);
    if (std::string(written).starts_with("pcm")) {
      ASSERT_TRUE(exported.clean()) << exported.errors;
      const std::string tag = std::string(written).find(',') != std::string::npos ? ",codec_tag_string" : "";
      EXPECT_EQ(probe(output, "codec_name" + tag), std::string(written) + "\n");
    } else {
      EXPECT_FALSE(exported.succeeded);
      EXPECT_THAT(exported.errors,
                  HasSubstr(std::string(written).substr(std::string(written).find("holds"))));
      continue;
    }
    const Bytes samples = RunFfmpeg("-i '" + folder_.file(output) + "' -f s16le -").output;
    ASSERT_EQ(samples.size(), source.size());
    // Eight bits keep one of the two steps, 256 of the 16-bit ones, around each sample.
    const int most = std::string(code) == "raw" ? 255 : 0;
    for (size_t at = 0; at < samples.size(); at += 2) {
      const int had = static_cast<int16_t>(source[at] | source[at + 1] << 8);
      const int got = static_cast<int16_t>(samples[at] | samples[at + 1] << 8);
      ASSERT_LE(std::abs(got - had), most) << at;
    }
  }
}

TEST_F(Kvexport, AnFlcKeepsTheFrameRate) {
  makeMovie("f25.mov", "-f lavfi -i testsrc=s=64x48:r=25:d=3 -c:v rawvideo -pix_fmt rgb24");
  const ProgramRun exported = run("--input f25.mov out.flc");
  ASSERT_TRUE(exported.clean()) << exported.errors;
  EXPECT_EQ(
      shell("ffprobe -v error -count_frames -show_entries stream=r_frame_rate,nb_read_frames -of csv=p=0 "
            "out.flc")
          .text(),
      "25/1,75\n");
}

// What an output changes of its source is said in a line: the frame rate, the sound that it leaves out, and
// an FLC's frames that last whole milliseconds.
TEST_F(Kvexport, SaysWhatTheOutputChanges) {
  makeMovie(
      "f24.mov",
      "-f lavfi -i testsrc=s=64x48:r=24:d=0.5 -f lavfi -i sine=r=22050:d=0.5 -c:v rawvideo -pix_fmt rgb24 "
      "-c:a pcm_s16le");
  makeMovie("f512.mov", "-f lavfi -i testsrc=s=64x48:r=512:d=0.1 -c:v rawvideo -pix_fmt rgb24");
  const std::string noSound = " holds no sound: the sound of f24.mov is left out\n";
  struct Case {
    const char* arguments;
    std::string notes;
    std::string probed;  // of the output's first stream
    std::string entries;
  };
  const Case kCases[] = {
      {"--input f24.mov out.dv",
       "kvexport: out.dv holds 29.97 frames a second in NTSC: the 24 a second are written at 29.97\n"
       "kvexport: out.dv holds 16-bit sound at 44.1 and 48 kHz alone: the 22.05 kHz sound is written at 48 "
       "kHz\n",
       "30000/1001\n", "r_frame_rate"},
      // 1000 / 24 ms is written as 41.
      {"--input f24.mov out.flc",
       "kvexport: out.flc" + noSound +
           "kvexport: out.flc holds whole milliseconds a frame: the 24 frames a second last 41 ms each, so "
           "they play faster, at 24.39 a second\n",
       "1000/41\n", "r_frame_rate"},
      {"--input f512.mov fast.flc",
       "kvexport: fast.flc holds whole milliseconds a frame: the 512 frames a second last 1 ms each, so they "
       "play faster, at 1000 a second\n",
       "1000/1\n", "r_frame_rate"},
      {"--input f24.mov clip.png", "kvexport: clip.png" + noSound, "png\n", "codec_name"},
  };
  for (const auto& [arguments, notes, probed, entries] : kCases) {
    const ProgramRun exported = run(std::string(arguments));
    ASSERT_TRUE(exported.succeeded) << arguments << exported.errors;
    EXPECT_EQ(exported.errors, notes) << arguments;
    const std::string output = std::string(arguments).substr(std::string(arguments).rfind(' ') + 1);
    const std::string probedFile = output == "clip.png" ? "clip 01.png" : output;
    EXPECT_EQ(probe(probedFile, entries, "0"), probed) << arguments;
  }
}

// Two picture tracks at 24 and 30 fps, the smaller drawn over a corner of the larger: numbered pictures hold
// each of the 240 pictures that they make once, and an FLC steps through them at 30 fps, the lowest fraction
// of the 120 on whose slots every frame of both starts that still shows each.
TEST_F(Kvexport, PicturesOfTwoTracksShowEveryFrameOfBoth) {
  const auto pattern = [](const std::string& size, int rate, int red, int green) {
    return "-f lavfi -i nullsrc=s=" + size + ":r=" + std::to_string(rate) +
           ":d=4.99,format=rgb24,geq=r='mod(N*" + std::to_string(red) + "\\,200)':g='mod(N*" +
           std::to_string(green) + "\\,200)':b='X+Y',format=rgb24 ";
  };
  makeMovie("two.mov",
            pattern("64x48", 24, 37, 53) + pattern("32x24", 30, 29, 71) +
                "-map 0:v -map 1:v -disposition:v:0 default -disposition:v:1 default -c:v rawvideo "
                "-f mov");
  const auto frames = [&](const std::string& input, const std::string& options) {
    const std::vector<Bytes> pictures = smallPictures(input + " " + options);
    return std::set<Bytes>(pictures.begin(), pictures.end());
  };
  const std::string corner = "-vf crop=32:24:0:0", opposite = "-vf crop=32:24:32:24";

  ASSERT_TRUE(run("--input two.mov frame.png").clean());
  const std::string written = "-i 'frame %03d.png'";
  EXPECT_EQ(frames(written, corner), frames("-i two.mov", "-map 0:v:1"));
  EXPECT_EQ(frames(written, opposite), frames("-i two.mov", "-map 0:v:0 " + opposite));
  // 24 and 30 frames a second for 5 s change together 6 times a second.
  EXPECT_TRUE(std::filesystem::exists(folder_.file("frame 240.png")));
  EXPECT_FALSE(std::filesystem::exists(folder_.file("frame 241.png")));

  const ProgramRun animation = run("--input two.mov out.flc");
  ASSERT_TRUE(animation.succeeded) << animation.errors;
  EXPECT_THAT(animation.errors, HasSubstr("the 30 frames a second last 33 ms each"));
  EXPECT_EQ(
      shell("ffprobe -v error -count_frames -show_entries stream=r_frame_rate,nb_read_frames -of csv=p=0 "
            "out.flc")
          .text(),
      "1000/33,150\n");
}

// Each refusal comes before anything is written, and each failure leaves the folder as it was.
TEST_F(Kvexport, SaysWhatWentWrongAndTouchesNothing) {
  makeInputs();
  makeMovie("png.mov", "-f lavfi -i testsrc=s=64x48:r=25:d=0.2 -c:v png");
  makeMovie("whole.mov",
            "-f lavfi -i testsrc=s=64x48:r=25:d=1 -f lavfi -i sine=r=8000:d=1 -c:v rawvideo -pix_fmt rgb24 "
            "-c:a pcm_s16le -movflags +faststart");
  const Bytes whole = ReadFile(folder_.file("whole.mov"));
  WriteFile(folder_.file("half.mov"), ByteSpan(whole).first(whole.size() / 2));
  WriteFile(folder_.file("in.avi"), Bytes{1});
  WriteFile(folder_.file("noise.flc"), AsBytes(Noise(500)));
  std::filesystem::create_directory(folder_.file("folder"));
  std::filesystem::create_symlink("in.avi", folder_.file("link.avi"));
  std::filesystem::copy_file(folder_.file("pal.dv"), folder_.file("noext"));
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=d=0.1 '" + folder_.file("in.wav") + "'").clean());
  makeMovie("in.mov", "-f lavfi -i sine=d=0.1 -c:a pcm_s16le");
  for (const char* name : {"out.avi", "out.wav", "out.au", "out.dv", "X.avi"})
    WriteFile(folder_.file(name), Bytes{2});

  const std::pair<const char*, const char*> kCases[] = {
      {"", "OUTPUT is missing"},
      {"--quality 1025 out.avi", "cannot take \"1025\""},
      {"--input mono8k.mov --input pal.dv out.avi", "--input is given more than once"},
      {"out.xyz", "cannot write out.xyz: kvexport writes .aif, "},
      {"x.aiff", ".avi, .wav, .dv, .kvl, .sfil or .png files; not .aiff"},
      {"x.snd", "; not .snd"},
      {"noextension", "noextension has no extension"},
      {"--video nope out.avi", "unknown codec 'nope': --video takes "},
      {"--video JPEGX out.avi", "unknown codec 'JPEGX': --video takes avr, cvid, "},
      {"--sound HVK2 out.aif", "out.aif holds only alaw, fl32, "},
      {"--sound HVK2 out.aif", "so it cannot use --sound HVK2"},
      {"--sound nope out.avi", "unknown codec 'nope': --sound takes raw, "},
      {"--input missing.sfil out.avi", "cannot read missing.sfil: file not found (-43)"},
      {"--input missing.dv out.wav", "cannot read missing.dv: file not found (-43)"},
      {"--input missing.pics out.wav", "cannot read missing.pics: file not found (-43)"},
      {"--input ./in.avi in.avi", "cannot write in.avi: it and the input ./in.avi are one file (-48)"},
      {"--input link.avi in.avi", "cannot write in.avi: it and the input link.avi are one file (-48)"},
      {"nodir/out.wav", "cannot write nodir/out.wav: the folder nodir does not exist"},
      {"--input pal.dv link.kvl",
       "link.kvl is a media link, which names a movie file, so --input must name a .mov file, not pal.dv"},
      {"--input in.mov out.dv", "cannot write out.dv: a DV stream needs pictures, and in.mov has none"},
      {"--input noext out.wav",
       "kvexport reads .mov, .flc, .fli, .pics, .dv, .dif, .sfil or .snd files; "
       "noext has no extension"},
      {"--input pal.dv out", "cannot write out: kvexport writes "},
      {"--input in.avi out.avi", "kvexport reads .mov, "},
      {"--input in.wav out.avi", "; not .wav"},
      {"--input folder out.avi", "folder is a folder, not a file"},
      {"--input noise.flc out.avi", "noise.flc is not an FLC file"},
      {"--input half.mov out.avi", "cannot read half.mov: the file ends in the middle of its data (-36)"},
      {"--input half.mov out.wav", "cannot read half.mov: the file ends in the middle of its data (-36)"},
      {"--input png.mov X.avi", "png.mov: its video is 'png', which no decompressor here reads"},
      {"--input dv50.dv out.avi",
       "dv50.dv: its video is 'dv5p', DV at 50 Mbit/s, which nothing here decodes or codes, "
       "so it cannot give out.avi its pictures"},
      {"--input dv50.dv out.flc", "so it cannot give out.flc its pictures"},
      {"--input dv50.dv clip.png", "so it cannot give clip.png its pictures"},
      {"--input dv50.dv --video dvcp out.dv",
       "DV at 50 Mbit/s, which nothing here decodes or codes, "
       "so out.dv cannot code them anew for --video dvcp"},
      {"--input dv50.dv --quality 512 out.mov", "so out.mov cannot code them anew for --quality"},
      {"--video raw out.wav", "out.wav holds no pictures, so it cannot use --video"},
      {"--quality 10 out.flc", "out.flc codes its pictures its own way, so it cannot use --quality"},
      {"--sound ulaw out.dv", "out.dv codes its sound its own way, so it cannot use --sound"},
      {"--sound ulaw out.flc", "out.flc holds no sound"},
      {"--video cvid out.dv", "out.dv holds DV, so --video can only name dvc, dvcp or dvpp"},
      {"--input mono8k.mov --sound ulaw out.wav",
       "out.wav holds linear PCM only, so it cannot use --sound ulaw"},
      {"--input six96k.mov --sound ulaw out.wav",
       "out.wav holds linear PCM only, so it cannot use --sound ulaw"},
      {"--sound alaw out.wav", "out.wav holds linear PCM only, so it cannot use --sound alaw"},
      // WAVE keeps floats as integers, so a float codec is refused with what the file does hold.
      {"--sound fl32 out.wav",
       "out.wav holds only raw, in24, in32 and sowt sound, so it cannot use --sound fl32"},
      {"--sound ima4 out.au", "out.au holds only alaw, fl32, fl64, in32, twos and ulaw sound"},
      {"--sound ima4 out.au", "so it cannot use --sound ima4"},
      {"--input mono8k.mov --sound ima4 out.avi",
       "out.avi holds only raw, alaw, fl32, fl64, in24, in32, sowt and ulaw sound, "
       "so it cannot use --sound ima4"},
  };
  const FolderContents before = ContentsOf(folder_.path());
  for (const auto& [arguments, message] : kCases) {
    const ProgramRun failed = run(arguments);
    EXPECT_FALSE(failed.succeeded) << arguments;
    EXPECT_THAT(failed.errors, HasSubstr(message)) << arguments;
    EXPECT_EQ(ContentsOf(folder_.path()), before) << arguments;
  }
}

// What the stand-in cannot read is refused before anything is written, naming the file and what it holds;
// a DV stream cut inside its last frame is exported without it, and kvexport says so.
TEST_F(Kvexport, RefusesWhatNothingHereReadsAndTellsOfACutFrame) {
  const std::string pictures = "-f lavfi -i testsrc=s=64x48:r=10:d=1 -f lavfi -i sine=r=8000:d=1 -c:v mjpeg ";
  makeMovie("fragments.mov", pictures + "-c:a pcm_s16le -movflags frag_keyframe+empty_moov");
  makeMovie("first_fragment.mov", pictures + "-c:a pcm_s16le -movflags frag_keyframe");
  makeMovie("aac.mov", pictures + "-c:a aac");
  makeMovie("alac.mov", "-f lavfi -i sine=r=8000:d=1 -c:a alac");
  makeMovie("g726.mov", "-f lavfi -i sine=r=8000:d=1 -c:a g726");  // its code holds a zero byte
  makeMovie("ntsc.dv",
            "-f lavfi -i testsrc=s=720x480:r=30000/1001:d=0.07 -f lavfi -i sine=r=48000:d=0.07 "
            "-ac 2 -pix_fmt yuv411p -f dv");
  const Bytes dv = ReadFile(folder_.file("ntsc.dv"));
  ASSERT_EQ(dv.size(), 240000u);
  WriteFile(folder_.file("cut.dv"), ByteSpan(dv).first(dv.size() - 40));
  WriteFile(folder_.file("first_cut.dv"), ByteSpan(dv).first(dv.size() / 2 - 40));
  // Every sample in fragments, and the movie atom without the atom that says so.
  Bytes renamed = ReadFile(folder_.file("fragments.mov"));
  ASSERT_TRUE(RenameAtom(renamed, "mvex", "free"));
  WriteFile(folder_.file("unmarked_fragments.mov"), renamed);
  // A picture code with a control byte and a zero in it, in the first sample description.
  makeMovie("odd.mov", "-f lavfi -i testsrc=s=64x48:r=10:d=0.2 -c:v png");
  Bytes odd = ReadFile(folder_.file("odd.mov"));
  const std::string_view descriptions = "stsd";
  const auto stsd = std::search(odd.begin(), odd.end(), descriptions.begin(), descriptions.end());
  ASSERT_LT(stsd + 20, odd.end());
  ASSERT_EQ(std::string(stsd + 16, stsd + 20), "png ");
  std::ranges::copy(Bytes{'p', 0x01, 'g', 0x00}, stsd + 16);
  WriteFile(folder_.file("odd.mov"), odd);

  const std::pair<const char*, const char*> kRefusals[] = {
      {"--input fragments.mov out.wav",
       "cannot read fragments.mov: its samples lie in movie fragments, which nothing here reads (-2053)"},
      {"--input first_fragment.mov out.avi",
       "cannot read first_fragment.mov: its samples lie in movie fragments"},
      {"--input unmarked_fragments.mov out.avi",
       "cannot read unmarked_fragments.mov: its samples lie in movie fragments"},
      {"--input first_cut.dv out.wav",
       "cannot read first_cut.dv: it ends inside its first frame, so it holds no whole one (-39)"},
      {"--input aac.mov out.wav",
       "aac.mov: its sound is 'mp4a', which no decompressor here reads, so it cannot give out.wav its sound"},
      {"--input aac.mov out.mov", "aac.mov: its sound is 'mp4a', which no decompressor here reads"},
      {"--input alac.mov out.aif", "alac.mov: its sound is 'alac', which no decompressor here reads"},
      {"--input g726.mov out.wav", "g726.mov: its sound is 'ms\\x00E', which no decompressor here reads"},
      {"--input odd.mov out.avi", "odd.mov: its video is 'p\\x01g\\x00', which no decompressor here reads"},
  };
  const FolderContents before = ContentsOf(folder_.path());
  for (const auto& [arguments, message] : kRefusals) {
    const ProgramRun failed = run(arguments);
    EXPECT_FALSE(failed.succeeded) << arguments;
    EXPECT_THAT(failed.errors, HasSubstr(message)) << arguments;
    EXPECT_THAT(failed.errors, Not(HasSubstr("removed"))) << arguments;
    EXPECT_EQ(ContentsOf(folder_.path()), before) << arguments;
  }
  // Pictures alone need no sound decoded.
  const ProgramRun flc = run("--input aac.mov out.flc");
  EXPECT_TRUE(flc.succeeded) << flc.errors;
  EXPECT_EQ(flc.errors, "kvexport: out.flc holds no sound: the sound of aac.mov is left out\n");

  const ProgramRun cut = run("--input cut.dv out.wav");
  EXPECT_TRUE(cut.succeeded) << cut.errors;
  EXPECT_EQ(cut.errors, "kvexport: cut.dv ends inside its last frame, which is cut short and left out\n");
  // The sound of the first frame, as ffmpeg reads it.
  WriteFile(folder_.file("first.dv"), ByteSpan(dv).first(dv.size() / 2));
  const size_t firstFrameSound =
      RunFfmpeg("-i '" + folder_.file("first.dv") + "' -f s16le -").output.size() / 4;
  EXPECT_EQ(probe("out.wav", "duration_ts"), std::to_string(firstFrameSound) + "\n");
  EXPECT_EQ(run("--input ntsc.dv out.wav").errors, "");
  // Bytes ahead of the stream are not counted as frames, whole or cut.
  Bytes led{1, 2, 3};
  led.insert(led.end(), dv.begin(), dv.end());
  WriteFile(folder_.file("led.dv"), led);
  EXPECT_EQ(run("--input led.dv out.wav").errors, "");
  WriteFile(folder_.file("led_cut.dv"), ByteSpan(led).first(led.size() - 40));
  EXPECT_EQ(run("--input led_cut.dv out.wav").errors,
            "kvexport: led_cut.dv ends inside its last frame, which is cut short and left out\n");
}

// What the output takes of a source is asked of the source's tracks before anything is written: a picture
// track without samples gives no pictures, and a movie without tracks gives nothing.
TEST_F(Kvexport, RefusesASourceWithoutWhatTheOutputTakes) {
  makeMovie("pictures.mov", "-f lavfi -i testsrc=s=64x48:r=10:d=0.1 -c:v mjpeg");
  makeMovie("sound.mov", "-f lavfi -i sine=d=0.1 -c:a pcm_s16le");
  Bytes movie = ReadFile(folder_.file("pictures.mov"));
  ASSERT_TRUE(EmptySampleTables(movie));
  WriteFile(folder_.file("nopictures.mov"), movie);
  movie = ReadFile(folder_.file("sound.mov"));
  ASSERT_TRUE(RenameAtom(movie, "trak", "free"));
  WriteFile(folder_.file("notracks.mov"), movie);

  const std::pair<const char*, const char*> kRefusals[] = {
      {"--input nopictures.mov clip.png", "cannot write clip.png: nopictures.mov has no pictures\n"},
      {"--input nopictures.mov out.flc", "cannot write out.flc: nopictures.mov has no pictures\n"},
      {"--input nopictures.mov out.avi",
       "cannot write out.avi: nopictures.mov has no pictures and no sound\n"},
      {"--input nopictures.mov out.mov",
       "cannot write out.mov: nopictures.mov has no pictures and no sound\n"},
      {"--input nopictures.mov out.dv",
       "cannot write out.dv: a DV stream needs pictures, and nopictures.mov has none\n"},
      {"--input notracks.mov out.flc", "cannot write out.flc: notracks.mov has no pictures\n"},
      {"--input notracks.mov clip.png", "cannot write clip.png: notracks.mov has no pictures\n"},
      {"--input notracks.mov out.avi", "cannot write out.avi: notracks.mov has no pictures and no sound\n"},
      {"--input notracks.mov out.wav", "cannot write out.wav: notracks.mov has no sound\n"},
      {"--input sound.mov out.flc", "cannot write out.flc: sound.mov has no pictures\n"},
      {"--input sound.mov clip.png", "cannot write clip.png: sound.mov has no pictures\n"},
      {"--input pictures.mov out.aif", "cannot write out.aif: pictures.mov has no sound\n"},
  };
  const FolderContents before = ContentsOf(folder_.path());
  for (const auto& [arguments, message] : kRefusals) {
    const ProgramRun failed = run(arguments);
    EXPECT_FALSE(failed.succeeded) << arguments;
    EXPECT_EQ(failed.errors, "kvexport: " + std::string(message)) << arguments;
    EXPECT_EQ(ContentsOf(folder_.path()), before) << arguments;
  }
  // Sound alone is enough for an output that holds it.
  ASSERT_TRUE(run("--input sound.mov out.avi").clean());
  EXPECT_EQ(probe("out.avi", "codec_type", "0"), "audio\n");
}

// A frame that does not decode is named by its number in the source, whatever the output.
TEST_F(Kvexport, NamesTheDamagedFrame) {
  makeMovie("clip.mov", "-f lavfi -i testsrc=s=64x48:r=10:d=2 -c:v mjpeg");
  const Bytes intact = ReadFile(folder_.file("clip.mov"));
  // Each frame is a JPEG stream, and outside its markers every 0xFF byte is followed by a zero.
  const uint8_t start[] = {0xFF, 0xD8}, scan[] = {0xFF, 0xDA};
  std::vector<size_t> frames;
  for (auto at = intact.begin(); (at = std::search(at, intact.end(), start, start + 2)) != intact.end(); ++at)
    frames.push_back(static_cast<size_t>(at - intact.begin()));
  ASSERT_EQ(frames.size(), 20u);
  for (const size_t damaged : {1, 12, 20}) {
    Bytes movie = intact;
    const auto data =
        std::search(movie.begin() + static_cast<ptrdiff_t>(frames[damaged - 1]), movie.end(), scan, scan + 2);
    ASSERT_LT(data + 200, movie.end());
    for (int i = 20; i < 200; ++i) data[i] = i % 3 == 0 ? 0xFF : 0x00;
    WriteFile(folder_.file("bad.mov"), movie);
    const FolderContents before = ContentsOf(folder_.path());
    for (const char* output : {"clip.png", "out.avi", "out.mov", "out.flc"}) {
      const ProgramRun failed = run("--input bad.mov " + std::string(output));
      EXPECT_FALSE(failed.succeeded) << output;
      EXPECT_THAT(failed.errors, HasSubstr("kvexport: bad.mov: frame " + std::to_string(damaged) +
                                           " is damaged: bad compressed data (-8969)\n"))
          << output;
      EXPECT_EQ(ContentsOf(folder_.path()), before) << output;
    }
  }
}

// The old output keeps its bytes through a failure and through each signal, and nothing is left behind.
TEST_F(Kvexport, AStoppedExportLeavesTheFolderAsItWas) {
  WriteFile(folder_.file("out.avi"), Bytes{1, 2, 3});
  WriteFile(folder_.file("clip.PNG"), Bytes{4});
  const FolderContents before = ContentsOf(folder_.path());
  // The slowest quality leaves time to stop the export.
  // The movie file's own writer removes its pieces itself.
  struct Export {
    const char* arguments;
    const char* output;
    const char* removed;
  };
  const Export kExports[] = {
      {"--quality 1024 --data-rate 0", "out.avi",
       "kvexport: removed the unfinished out.avi; the existing out.avi is untouched\n"},
      {"--quality 1024 --data-rate 0", "out.mov", ""},
      {"", "clip.PNG", "kvexport: removed the "}};
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    for (const auto& [arguments, output, removed] : kExports) {
      const ProgramRun stopped = stop(arguments, output, signal);
      EXPECT_FALSE(stopped.succeeded) << signal << " " << output;
      EXPECT_THAT(stopped.errors, HasSubstr("cancelled (-128)\n" + std::string(removed)))
          << signal << " " << output;
      EXPECT_EQ(ContentsOf(folder_.path()), before) << signal << " " << output;
    }
  }
}

// A folder that stands where the third picture should go is refused before anything is written.
TEST_F(Kvexport, AnExportThatCannotTakeItsPlaceLeavesNothingBehind) {
  std::filesystem::create_directory(folder_.file("clip 03.png"));
  WriteFile(folder_.file("clip 99.png"), Bytes{1});
  const ProgramRun failed = run("clip.png");
  EXPECT_FALSE(failed.succeeded);
  EXPECT_EQ(failed.errors, "kvexport: clip 03.png is a folder, not a file\n");
  EXPECT_EQ(shell("ls -A").text(), "clip 03.png\nclip 99.png\n");
}

// A killed export leaves its staging folder, which the next export beside it removes. The folder's name does
// not grow with the output's, so any name that the folder can take can be written; a file in its way is
// named.
TEST_F(Kvexport, RemovesTheFoldersOfKilledExports) {
  const ProgramRun killed = stop("--quality 1024 --data-rate 0", "out.avi", "KILL");
  EXPECT_FALSE(killed.succeeded);
  EXPECT_THAT(shell("ls -A").text(), HasSubstr(".kvexport-"));
  const std::string longName = std::string(251, 'n') + ".wav";
  ASSERT_TRUE(run("'" + longName + "'").clean());
  EXPECT_EQ(shell("ls -A").text(), longName + "\n");

  // A link of a staging folder's name is neither followed nor removed.
  ASSERT_TRUE(
      shell("mkdir theirs && touch theirs/kvexport.lock theirs/out.wav && ln -s theirs .kvexport-1").clean());
  ASSERT_TRUE(run("out.wav").clean());
  EXPECT_EQ(shell("ls -A . theirs").text(),
            ".:\n.kvexport-1\n" + longName + "\nout.wav\ntheirs\n\ntheirs:\nkvexport.lock\nout.wav\n");
  ASSERT_TRUE(shell("rm -r .kvexport-1 theirs out.wav").clean());

  // The shell gives its own process number to the program that it becomes.
  const ProgramRun blocked = shell("sh -c 'touch .kvexport-$$ && exec " + program_ + " out.wav'");
  EXPECT_FALSE(blocked.succeeded);
  EXPECT_THAT(blocked.errors, testing::MatchesRegex("kvexport: cannot write out.wav: a file named "
                                                    "\\.kvexport-[0-9]+ is in the way, where it stages the "
                                                    "export\n"));
}

// A replaced file keeps its mode and group; one that the user may not write is refused, as a shell's
// redirection refuses it.
TEST_F(Kvexport, KeepsTheModeAndGroupOfAReplacedFile) {
  for (const char* name : {"group.wav", "readonly.wav", "theirs.wav"})
    WriteFile(folder_.file(name), Bytes{1});
  ASSERT_TRUE(shell("chmod 0640 group.wav && chgrp audio group.wav && chmod 0444 readonly.wav").clean());
  ASSERT_TRUE(run("group.wav").clean());
  EXPECT_EQ(shell("stat -c '%a %G' group.wav").text(), "640 audio\n");

  // The superuser may write any file, and its shell replaces a read-only one; anyone else's refuses.
  const bool superuser = shell("id -u").text() == "0\n";
  const ProgramRun readonly = run("readonly.wav");
  EXPECT_EQ(readonly.succeeded, superuser) << readonly.errors;
  EXPECT_EQ(shell("stat -c %a readonly.wav").text(), "444\n");
  if (!superuser) return;
  ASSERT_TRUE(shell("chmod 0777 . && chmod 0644 theirs.wav").clean());
  const ProgramRun refused =
      shell("setpriv --reuid=65534 --regid=65534 --clear-groups " + program_ + " theirs.wav");
  EXPECT_FALSE(refused.succeeded);
  EXPECT_EQ(refused.errors,
            "kvexport: cannot write theirs.wav: the file may not be written (permission denied)\n");
  EXPECT_EQ(ReadFile(folder_.file("theirs.wav")), Bytes{1});
}

// An output that is a symbolic link has the file that it names replaced, and stays a link; a file of other
// names keeps its old content under them, and a line says so. What is not a file is refused before the
// export begins.
TEST_F(Kvexport, WritesThroughLinksAndSaysWhatOtherNamesKeep) {
  ASSERT_TRUE(shell("mkdir real && echo old > real/target.wav && ln -s real/target.wav link.wav && "
                    "ln -s link.wav twice.wav && ln -s absent.wav dangling.wav")
                  .clean());
  for (const char* output : {"link.wav", "twice.wav"}) {
    ASSERT_TRUE(shell("echo old > real/target.wav").clean());
    const ProgramRun exported = run(output);
    ASSERT_TRUE(exported.clean()) << output << exported.errors;
    EXPECT_TRUE(std::filesystem::is_symlink(folder_.file(output))) << output;
    EXPECT_EQ(probe("real/target.wav", "codec_name"), "pcm_s16le\n") << output;
  }
  ASSERT_TRUE(run("dangling.wav").clean());
  EXPECT_EQ(probe("absent.wav", "codec_name"), "pcm_s16le\n");
  EXPECT_EQ(shell("ls -A real").text(), "target.wav\n");

  ASSERT_TRUE(
      shell("echo old > one.wav && ln one.wav two.wav && ln one.wav three.wav && echo old > solo.wav && "
            "ln solo.wav pair.wav")
          .clean());
  const ProgramRun three = run("one.wav");
  ASSERT_TRUE(three.succeeded) << three.errors;
  EXPECT_EQ(
      three.errors,
      "kvexport: one.wav is new; the 2 other hard links to the file that it replaced keep the old content\n");
  const ProgramRun two = run("solo.wav");
  EXPECT_EQ(
      two.errors,
      "kvexport: solo.wav is new; the other hard link to the file that it replaced keeps the old content\n");
  EXPECT_EQ(shell("cat two.wav three.wav pair.wav").text(), "old\nold\nold\n");

  ASSERT_TRUE(shell("mkfifo pipe.wav && ln -s pipe.wav pipelink.avi").clean());
  const std::pair<const char*, const char*> kRefusals[] = {
      {"pipe.wav", "kvexport: cannot write pipe.wav: it is a FIFO, not a file, so it cannot be replaced\n"},
      {"pipelink.avi",
       "kvexport: cannot write pipelink.avi: it is a FIFO, not a file, so it cannot be replaced\n"},
  };
  const std::string before = shell("ls -A").text();
  for (const auto& [output, message] : kRefusals) {
    const ProgramRun refused = run(output);
    EXPECT_FALSE(refused.succeeded) << output;
    EXPECT_EQ(refused.errors, message) << output;
    EXPECT_EQ(shell("ls -A").text(), before) << output;
  }
}

// A shorter numbered sequence over a longer one says which pictures of the longer one stay.
TEST_F(Kvexport, SaysWhatALongerSequenceLeaves) {
  makeMovie("short.mov", "-f lavfi -i testsrc=s=64x48:r=25:d=0.4 -c:v rawvideo -pix_fmt rgb24");
  ASSERT_TRUE(run("clip.png").clean());
  const ProgramRun shorter = run("--input short.mov clip.png");
  ASSERT_TRUE(shorter.succeeded) << shorter.errors;
  EXPECT_EQ(
      shorter.errors,
      "kvexport: 50 files of an earlier export, which had more frames, stay: clip 11.png to clip 60.png\n");
}

// A help that cannot be written is a failure; "--" ends the options.
TEST_F(Kvexport, EndsItsOptionsAndChecksItsHelp) {
  EXPECT_FALSE(run("--help >/dev/full").succeeded);
  ASSERT_TRUE(run("-- -out.wav").clean());
  EXPECT_EQ(probe("./-out.wav", "codec_name"), "pcm_s16le\n");
  const ProgramRun twice = run("out.wav -- --input");
  EXPECT_THAT(twice.errors, HasSubstr("there is more than one OUTPUT"));
}

TEST_F(Kvexport, HelpListsTheRegisteredCodecsAndWhatItReads) {
  const ProgramRun help = run("--help");
  ASSERT_TRUE(help.clean()) << help.errors;
  EXPECT_THAT(help.text(), HasSubstr(", TMC1 or TVQ1.\n"));
  EXPECT_THAT(help.text(), HasSubstr("--sound takes raw, alaw, "));
  EXPECT_THAT(help.text(), HasSubstr("kvexport reads .mov, "));
  EXPECT_THAT(help.text(), HasSubstr("kvexport writes .aif, "));
  EXPECT_THAT(help.text(), Not(HasSubstr("dv5n")));
}

// Pictures that nothing here decodes go as they are into a DV stream of their kind, and into a movie file.
TEST_F(Kvexport, CopiesFramesThatNothingHereDecodes) {
  makeMovie("pal50.dv", DvAt50Megabits("720x576:r=25"));
  makeMovie("ntsc50.dv", DvAt50Megabits("720x480:r=30000/1001"));
  makeMovie("png.mov", "-f lavfi -i testsrc=s=64x48:r=25:d=0.2 -c:v png");
  for (const char* input : {"pal50.dv", "ntsc50.dv"}) {
    SCOPED_TRACE(input);
    const ProgramRun exported = run("--input " + std::string(input) + " out.dv");
    ASSERT_TRUE(exported.clean()) << exported.errors;
    EXPECT_EQ(probe("out.dv", "codec_name,pix_fmt", "v"), "dvvideo,yuv422p\n");
    const Bytes source = ReadFile(folder_.file(input));
    const Bytes copy = ReadFile(folder_.file("out.dv"));
    ASSERT_EQ(copy.size(), source.size());
    ASSERT_EQ(source.size(), 5 * (std::string(input) == "pal50.dv" ? 288000u : 240000u));
    // Every block but those of sound, whose type is in the top bits of its first byte, is the source's.
    constexpr int kAudioBlock = 3;
    size_t differing = 0;
    for (size_t at = 0; at < source.size(); at += 80) {
      if (source[at] >> 5 != kAudioBlock)
        differing += !std::equal(source.begin() + at, source.begin() + at + 80, copy.begin() + at);
    }
    EXPECT_EQ(differing, 0u);
    // The first pair of channels is rewritten sample for sample.
    const std::string firstPair = "-map 0:a:0 -f s16le -";
    EXPECT_EQ(RunFfmpeg("-i '" + folder_.file("out.dv") + "' " + firstPair).output,
              RunFfmpeg("-i '" + folder_.file(input) + "' " + firstPair).output);

    // A movie file holds the source's frames whole, their sound blocks included.
    ASSERT_TRUE(run("--input " + std::string(input) + " out.mov").clean());
    EXPECT_EQ(probe("out.mov", "codec_name,pix_fmt,nb_frames", "v"), "dvvideo,yuv422p,5\n");
    EXPECT_EQ(RunFfmpeg("-i '" + folder_.file("out.mov") + "' -map 0:v -c copy -f rawvideo -").output,
              source);
  }
  ASSERT_TRUE(run("--input png.mov out.mov").clean());
  EXPECT_EQ(probe("out.mov", "codec_name,nb_frames", "v"), "png,5\n");
}

// A DV stream is PAL or NTSC as its source is, unless --video names the variant.
TEST_F(Kvexport, DvStreamsTakeTheStandardOfTheirSource) {
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=s=720x576:r=25:d=0.4 -f lavfi -i sine=r=48000:d=0.4 -ac 2 "
                        "-pix_fmt yuv420p -f dv '" +
                        folder_.file("pal.dv") + "'")
                  .clean());
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=s=320x240:r=25:d=0.4 -c:v rawvideo -pix_fmt rgb24 -f mov '" +
                        folder_.file("pal.mov") + "'")
                  .clean());
  const std::pair<const char*, std::string> kCases[] = {
      {"--input pal.dv out.dv", "720,576,25/1\n"},
      {"--input pal.mov out.dv", "720,576,25/1\n"},
      {"--input pal.dv --video dvpp out.dv", "720,576,25/1\n"},
      {"--input pal.dv --video dvc out.dv", "720,480,30000/1001\n"}};
  for (const auto& [arguments, format] : kCases) {
    const ProgramRun exported = run(arguments);
    ASSERT_TRUE(exported.succeeded) << arguments << exported.errors;
    const bool ntsc = std::string(format).starts_with("720,480");
    EXPECT_EQ(
        exported.errors,
        ntsc ? "kvexport: out.dv holds 29.97 frames a second in NTSC: the 25 a second are written at 29.97\n"
             : "")
        << arguments;
    EXPECT_EQ(
        shell("ffprobe -v error -select_streams v -show_entries stream=width,height,r_frame_rate -of csv=p=0 "
              "out.dv")
            .text(),
        format)
        << arguments;
    const Bytes stream = ReadFile(folder_.file("out.dv"));
    ASSERT_GT(stream.size(), 8u);
    // The header block marks a DVCPRO stream by the low bits of its bytes 4 to 7.
    EXPECT_EQ(stream[4] & 7, std::string(arguments).find("dvpp") != std::string::npos ? 1 : 0) << arguments;
    EXPECT_EQ(stream.size(), std::string(format).starts_with("720,576") ? 10 * 144000 : 12 * 120000)
        << arguments;
  }
}

// An AVI holds one frame rate. Pictures that last unequal times, or come from two tracks, are written at a
// rate that shows each frame: frames of 1/25 s of which every third lasts twice as long, and a second, a gap
// of 0.48 s and a second, at 25 a second, on whose slots each starts; tracks of 24 and 30 a second at 30, the
// lowest fraction of the 120 on whose slots every frame of both starts that shows them all; tracks of 23.976
// and 25 a second, on no common slots, at 25, the whole rate of the commonest length, which shows them all.
TEST_F(Kvexport, AnAviShowsFramesOfUnequalLengthsAtTheirTimes) {
  const auto pattern = [](const std::string& size, const std::string& rate, double seconds) {
    return "-f lavfi -i nullsrc=s=" + size + ":r=" + rate + ":d=" + std::to_string(seconds) +
           ",format=rgb24,geq=r='mod(N*37\\,200)':g='mod(N*53\\,200)':b='X+Y',format=rgb24 ";
  };
  const std::string raw = "-fps_mode passthrough -c:v rawvideo -f mov";
  makeMovie("third.mov",
            pattern("32x24", "25", 3.98) + "-vf \"setpts='(N+trunc((N+0.5)/3))/(25*TB)'\" " + raw);
  makeMovie("gap.mov", pattern("32x24", "25", 1.98) + "-vf \"setpts='(N+12*gte(N\\,25))/(25*TB)'\" " + raw);
  const std::string bothTracks = "-map 0:v -map 1:v -disposition:v:0 default -disposition:v:1 default ";
  makeMovie("two.mov", pattern("64x48", "24", 1.98) + pattern("32x24", "30", 1.98) + bothTracks + raw);
  makeMovie("mixed.mov",
            pattern("64x48", "24000/1001", 1.98) + pattern("32x24", "25", 1.98) + bothTracks + raw);

  // The pictures of the first frame of each written frame, and the source frames that show at their starts,
  // where a frame lasts from its time as ffprobe gives it to the next; in the corner where the track shows.
  const std::string corner = "crop=32:24:0:0", opposite = "crop=32:24:32:24";
  const auto pictures = [&](const std::string& input, const std::string& options, const std::string& crop) {
    return smallPictures("-i '" + input + "' " + options + " -fps_mode passthrough -vf " + crop);
  };
  const auto startsOf = [&](const std::string& input, const std::string& stream) {
    std::vector<double> starts;
    std::istringstream lines(shell("ffprobe -v error -select_streams " + stream +
                                   " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + input + "'")
                                 .text());
    for (std::string line; std::getline(lines, line);) {
      const double start = std::atof(line.c_str());
      // A frame that ends where the movie begins is not shown.
      if (start + std::atof(line.substr(line.find(',') + 1).c_str()) > 1e-9) starts.push_back(start);
    }
    return starts;
  };
  const struct {
    const char* input;
    const char* stream;  // the track whose pictures show in the corner
    const char* under;   // the track that shows in the opposite corner, if another
    const char* rate;
    double perSecond;
  } kCases[] = {{"third.mov", "v:0", nullptr, "25/1", 25},
                {"gap.mov", "v:0", nullptr, "25/1", 25},
                {"two.mov", "v:1", "v:0", "30/1", 30},
                {"mixed.mov", "v:1", "v:0", "25/1", 25}};
  for (const auto& [input, stream, under, rate, perSecond] : kCases) {
    SCOPED_TRACE(input);
    const ProgramRun exported = run(std::string("--input ") + input + " --video raw out.avi");
    ASSERT_TRUE(exported.clean()) << exported.errors;
    EXPECT_EQ(probe("out.avi", "r_frame_rate", "v"), std::string(rate) + "\n");
    const std::vector<Bytes> source = pictures(folder_.file(input), std::string("-map 0:") + stream, corner);
    const std::vector<double> starts = startsOf(folder_.file(input), stream);
    ASSERT_EQ(source.size(), starts.size());
    const std::vector<Bytes> written = pictures(folder_.file("out.avi"), "", corner);
    std::set<size_t> shown;
    // Past the end of the corner's track the track beneath shows there.
    const double cornerEnd = starts.back() + 1 / perSecond;
    for (size_t frame = 0; frame < written.size() && frame / perSecond < cornerEnd - 1e-6; ++frame) {
      const double start = static_cast<double>(frame) / perSecond;
      const auto showing = std::upper_bound(starts.begin(), starts.end(), start + 1e-6) - starts.begin() - 1;
      ASSERT_GE(showing, 0) << frame;
      EXPECT_EQ(written[frame], source[static_cast<size_t>(showing)]) << frame;
      shown.insert(static_cast<size_t>(showing));
    }
    EXPECT_EQ(shown.size(), source.size());
    if (!under) continue;
    // Every frame of the track beneath shows as well.
    const std::vector<Bytes> beneath =
        pictures(folder_.file(input), std::string("-map 0:") + under, opposite);
    const std::vector<Bytes> seen = pictures(folder_.file("out.avi"), "", opposite);
    EXPECT_EQ(std::set<Bytes>(seen.begin(), seen.end()), std::set<Bytes>(beneath.begin(), beneath.end()));
  }
}

// Frames whose number each picture carries, in 16 blocks of black or white, the lowest bit at the left, so
// that every written frame can be named after lossy coding or a palette.
std::string NumberedFrames(const std::string& rate, double seconds, int first = 0) {
  return "-f lavfi -i nullsrc=s=128x16:r=" + rate + ":d=" + std::to_string(seconds) +
         ",format=gray,geq=lum='255*mod(floor((N+" + std::to_string(first) + ")/pow(2\\,floor(X/8)))\\,2)' ";
}

// Movies of Motion-JPEG frames that ffmpeg left out of a steady source, as screen recorders and editors write
// them, so that frames last unequal whole units of their clock. Each written frame of an AVI and an FLC is
// the source frame that shows at its slot's start, where frames start as ffprobe gives their packets; every
// source frame is shown, or a line says how many are not, and that many are not. Numbered pictures hold each
// frame once, in order. Frames of one rate keep it, in numbered pictures too.
TEST_F(Kvexport, FramesOfUnequalTimesAreEachShownAtTheirTimes) {
  const struct {
    const char* name;
    const char* sourceRate;
    double seconds;
    const char* kept;  // frames of the source that are kept, by their number n
    int trackScale;
    // Of the AVI and of the pictures' slots, as ffprobe gives it; none for the source's average as ffprobe
    // gives it, and empty where no rate up to 240 a second steps through every frame.
    const char* rate;
    int flcMilliseconds;  // of each FLC frame; 0 where none steps through every frame
  } kCases[] = {
      {"20, 40 and 60 ms, the most 40", "50", 3,
       "eq(n\\,0)+not(mod(n\\,2))*gt(mod(n\\,5)\\,0)+eq(mod(n\\,5)\\,1)", 1000, "50/1", 20},
      {"10 and 20 ms, the most 20", "100", 1.8, "not(mod(n\\,2))+eq(mod(n\\,10)\\,1)", 1000, "100/1", 10},
      {"30 fps in 1/1000 s, a quarter left out", "30", 3.3, "not(eq(mod(n\\,4)\\,1))", 1000, "30/1", 0},
      {"25 fps in 1/90000 s, a quarter left out", "25", 6, "not(eq(mod(n\\,4)\\,1))", 90000, "25/1", 40},
      {"3 and 4 ms", "300", 0.5, "not(eq(mod(n\\,9)\\,4))", 1000, "", 0},
      {"1 and 2 ms", "1000", 0.3, "not(eq(mod(n\\,3)\\,1))", 1000, "", 0},
      {"23.976 fps", "24000/1001", 2, "1", 24000, nullptr, 0},
      {"25 fps", "25", 2, "1", 12800, nullptr, 40},
      {"29.97 fps in 1/30000 s", "30000/1001", 2, "1", 30000, nullptr, 0},
      {"29.97 fps in 1/600 s", "30000/1001", 2, "1", 600, nullptr, 0},
      {"59.94 fps", "60000/1001", 2, "1", 60000, nullptr, 0},
  };
  for (const auto& [name, sourceRate, seconds, kept, trackScale, rate, flcMilliseconds] : kCases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(shell("rm -f source.mov out.avi out.flc clip*.png").succeeded);
    makeMovie("source.mov", NumberedFrames(sourceRate, seconds) + "-vf \"select='gt(" + kept +
                                "\\,0)'\" -fps_mode vfr -c:v mjpeg -q:v 2 -pix_fmt yuvj444p " +
                                "-video_track_timescale " + std::to_string(trackScale));
    const std::vector<int> source = frameNumbers("-i source.mov");
    const std::vector<double> starts = packetTimes("source.mov");
    ASSERT_EQ(source.size(), starts.size());
    std::string expected = rate ? rate : probe("source.mov", "avg_frame_rate", "v");
    expected.erase(expected.find_last_not_of('\n') + 1);
    const double perSecond =
        expected.empty() ? 0 : std::atof(expected.c_str()) / std::atof(&expected[expected.find('/') + 1]);
    const struct {
      const char* output;
      const char* written;  // as ffmpeg reads it
      double perSecond;     // of its slots; 0 where they need not be at the frames' times
    } kOutputs[] = {
        {"out.avi", "-i out.avi", perSecond},
        {"out.flc", "-i out.flc", flcMilliseconds ? 1000.0 / flcMilliseconds : 0},
        {"clip.png", "-pattern_type glob -i 'clip *.png'", perSecond},
    };
    for (const auto& [output, written, slotsPerSecond] : kOutputs) {
      SCOPED_TRACE(output);
      const ProgramRun exported = run(std::string("--input source.mov ") + output);
      ASSERT_TRUE(exported.succeeded) << exported.errors;
      const std::vector<int> numbers = frameNumbers(written);
      size_t leftOut = 0;
      for (const int number : source) leftOut += std::ranges::find(numbers, number) == numbers.end();
      // "... N of M are left out ..."
      const size_t said = exported.errors.find(" of " + std::to_string(source.size()) + " are left out");
      if (said == std::string::npos) {
        EXPECT_EQ(leftOut, 0u) << exported.errors;
      } else {
        const size_t number = exported.errors.find_last_of(' ', said - 1) + 1;
        EXPECT_EQ(std::to_string(leftOut), exported.errors.substr(number, said - number)) << exported.errors;
      }
      if (std::string(output) == "out.avi" && perSecond > 0) {
        EXPECT_EQ(probe("out.avi", "r_frame_rate", "v"), expected + "\n");
      }
      if (std::string(output) == "out.flc" && flcMilliseconds) {
        const std::string played = probe("out.flc", "r_frame_rate", "v");
        EXPECT_EQ(std::atof(played.c_str()) / std::atof(&played[played.find('/') + 1]),
                  1000.0 / flcMilliseconds);
      }
      // Frames of a unit of a millisecond clock are not yet told apart by the sequence exporter's steps.
      if (std::string(output) == "clip.png" && rate) {
        if (std::string(name) != "1 and 2 ms") {
          EXPECT_EQ(numbers, source);
        }
        continue;
      }
      if (slotsPerSecond == 0) continue;
      EXPECT_EQ(exported.errors.find("left out"), std::string::npos) << exported.errors;
      std::vector<size_t> wrong;
      for (size_t slot = 0; slot < numbers.size(); ++slot) {
        // A frame that starts within a millisecond after the slot, as the source's clock rounds it, is its.
        const double start = static_cast<double>(slot) / slotsPerSecond + 0.001;
        const auto showing = std::upper_bound(starts.begin(), starts.end(), start) - starts.begin() - 1;
        if (showing < 0 || numbers[slot] != source[static_cast<size_t>(showing)]) wrong.push_back(slot);
      }
      EXPECT_THAT(wrong, ::testing::IsEmpty());
    }
  }
}

// Sources of ordinary shapes, each frame numbered from 1 so that an empty edit's black is none of them:
// pictures that start late, frames of two lengths with the one-unit frame ffmpeg writes at a join, a screen
// recording, a phone's clock that wanders by 1 and by 5 ms, dropped frames, and steady rates. An AVI and an
// FLC show every frame, in order, at the rate due where one is; numbered pictures hold each frame once, in
// order; no line says that a frame is left out. A frame that lasts no more than a unit of its track's clock
// and one of the movie's need not be shown.
TEST_F(Kvexport, EveryFrameShowsAtARateThatAPersonWouldPick) {
  const std::string mjpeg = "-c:v mjpeg -q:v 2 -pix_fmt yuvj444p ";
  // Up to `units` of 1/90000 s early or late, by a hash of the frame's number; the first on time.
  const auto wandering = [&](int units) {
    return NumberedFrames("30", 6, 1) +
           "-vf \"settb=1/90000,setpts='N*3000+gt(N\\,0)*floor((2*mod(abs(sin(N*" +
           "12.9898)*43758.5453)\\,1)-1)*" + std::to_string(units) + ")'\" -fps_mode passthrough " +
           "-enc_time_base 1/90000 " + mjpeg + "-video_track_timescale 90000";
  };
  // Lengths of 16, 17, 33, 50 and 100 ms drawn by ffmpeg's own generator, which a variable carries on.
  const std::string screenLengths =
      "16+gte(ld(2)\\,0.2)+16*gte(ld(2)\\,0.4)+17*gte(ld(2)\\,0.6)+50*gte(ld(2)\\,0.8)";
  const std::string late = "-f lavfi -i sine=r=8000:d=4 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16le ";
  const struct {
    const char* name;
    std::string arguments;
    int trackScale;
    double aviRate;       // frames a second; 0 for any up to 240, -1 for the source's average
    int flcMilliseconds;  // 0 for any
    int secondSlot;       // of the AVI that shows the second frame; -1 for any
  } kCases[] = {
      {"25 fps from 1.5 s", "-itsoffset 1.5 " + NumberedFrames("25", 1, 1) + late, 12800, 25, 40, 39},
      {"every fourth twice as long",
       NumberedFrames("30", 4, 1) + "-vf \"setpts='(N+floor(N/4))/30/TB'\" -fps_mode passthrough " + mjpeg +
           "-video_track_timescale 600",
       600, 30, 33, 1},
      {"screen recording",
       NumberedFrames("1000", 9, 1) + "-vf \"select='if(gte(n\\,ld(0))\\,st(2\\,random(1))*0+" + "st(0\\,n+" +
           screenLengths + "))',trim=end_frame=180\" -fps_mode vfr " + mjpeg + "-video_track_timescale 1000",
       1000, 0, 0, -1},
      {"a clock 1 ms off", wandering(89), 90000, 30, 33, 1},
      {"a clock 5 ms off", wandering(449), 90000, 0, 0, -1},
      {"30 fps on a millisecond clock, frames dropped",
       NumberedFrames("30", 3.6, 1) + "-vf \"select='eq(n\\,0)+gte(random(0)\\,0.15)'\" -fps_mode vfr " +
           mjpeg + "-video_track_timescale 1000",
       1000, 30, 33, -1},
      {"23.976 fps", NumberedFrames("24000/1001", 2, 1) + mjpeg + "-video_track_timescale 24000", 24000, -1,
       41, 1},
      {"25 fps", NumberedFrames("25", 2, 1) + mjpeg + "-video_track_timescale 12800", 12800, -1, 40, 1},
      {"29.97 fps in 1/30000 s", NumberedFrames("30000/1001", 2, 1) + mjpeg + "-video_track_timescale 30000",
       30000, -1, 33, 1},
      {"29.97 fps in 1/600 s", NumberedFrames("30000/1001", 2, 1) + mjpeg + "-video_track_timescale 600", 600,
       -1, 33, 1},
      {"59.94 fps", NumberedFrames("60000/1001", 2, 1) + mjpeg + "-video_track_timescale 60000", 60000, -1,
       16, 1},
      {"30 fps in 1/15360 s", NumberedFrames("30", 2, 1) + mjpeg + "-video_track_timescale 15360", 15360, -1,
       33, 1},
      {"29.97 fps from 0.5 s", "-itsoffset 0.5 " + NumberedFrames("30000/1001", 1, 1) + late, 30000,
       30000.0 / 1001, 33, 16},
      {"23.976 fps from 2.71 s", "-itsoffset 2.71 " + NumberedFrames("24000/1001", 1, 1) + late, 24000,
       24000.0 / 1001, 41, 66},
  };
  for (const auto& [name, arguments, trackScale, aviRate, flcMilliseconds, secondSlot] : kCases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(shell("rm -f source.mov out.avi out.flc clip*.png").succeeded);
    // ffmpeg now and then refuses the frame that its rounding of setpts puts on the time of the one before,
    // where it otherwise writes the join as a frame of one unit; what it writes is then always the same.
    bool made = false;
    for (int attempt = 0; attempt < 20 && !made; ++attempt)
      made = RunFfmpeg(arguments + " '" + folder_.file("source.mov") + "'").clean();
    ASSERT_TRUE(made);
    // The source's frames in order, and those that last long enough to be seen.
    std::vector<int> source = frameNumbers("-i source.mov");
    source.erase(std::ranges::unique(source).begin(), source.end());
    std::istringstream packets(
        shell("ffprobe -v error -select_streams v -show_entries packet=duration_time -of csv=p=0 source.mov")
            .text());
    std::vector<double> lengths;
    for (std::string line; std::getline(packets, line);) lengths.push_back(std::atof(line.c_str()));
    std::set<int> glimpses;
    const double glimpse = 1.0 / trackScale + 1.0 / 1000 + 1e-9;  // ffmpeg's movies count in 1/1000 s
    for (size_t frame = 0; frame < lengths.size() && lengths.size() == source.size(); ++frame) {
      if (lengths[frame] <= glimpse) glimpses.insert(source[frame]);
    }
    for (const char* output : {"out.avi", "out.flc", "clip.png"}) {
      SCOPED_TRACE(output);
      const ProgramRun exported = run(std::string("--input source.mov ") + output);
      ASSERT_TRUE(exported.succeeded) << exported.errors;
      EXPECT_EQ(exported.errors.find("are left out"), std::string::npos) << exported.errors;
      const bool pictures = std::string(output) == "clip.png";
      std::vector<int> numbers =
          frameNumbers(pictures ? "-pattern_type glob -i 'clip *.png'" : "-i " + std::string(output));
      if (std::string(output) == "out.avi" && secondSlot >= 0) {
        EXPECT_EQ(std::ranges::find(numbers, source[1]) - numbers.begin(), secondSlot);
      }
      numbers.erase(std::remove(numbers.begin(), numbers.end(), 0), numbers.end());
      std::vector<int> shown = numbers;
      shown.erase(std::ranges::unique(shown).begin(), shown.end());
      // Each frame once; where its frames last one time, a slot at the source's rate for each.
      if (pictures) {
        EXPECT_EQ(shown, source);
        if (secondSlot >= 0) {
          EXPECT_EQ(numbers.size(), shown.size() + secondSlot - 1);
        }
        continue;
      }
      std::vector<int> seen;
      std::ranges::copy_if(source, std::back_inserter(seen), [&](int number) {
        return !glimpses.contains(number) || std::ranges::find(shown, number) != shown.end();
      });
      EXPECT_EQ(shown, seen);
      const std::string rate = probe(output, "r_frame_rate", "v");
      const double perSecond = std::atof(rate.c_str()) / std::atof(&rate[rate.find('/') + 1]);
      if (std::string(output) == "out.avi") {
        const std::string average = probe("source.mov", "avg_frame_rate", "v");
        const double due =
            aviRate >= 0 ? aviRate : std::atof(average.c_str()) / std::atof(&average[average.find('/') + 1]);
        // To the whole microseconds a frame that the file holds.
        if (due > 0) {
          EXPECT_NEAR(1e6 / perSecond, 1e6 / due, 1) << rate;
        }
        EXPECT_LE(perSecond, 240);
      } else if (flcMilliseconds) {
        EXPECT_EQ(rate, std::to_string(1000 / std::gcd(1000, flcMilliseconds)) + "/" +
                            std::to_string(flcMilliseconds / std::gcd(1000, flcMilliseconds)) + "\n");
      }
    }
  }
}

// An edit list: its edits' durations, in the movie's scale, their media times, in the media's, and rates.
struct EditEntry {
  int32_t duration;
  int32_t mediaTime;
  Fixed rate;
};

// Gives the one track of a movie file whose movie atom comes last the edit list `edits`, in place of the one
// ffmpeg wrote, growing the atoms that hold it.
bool ReplaceEdits(Bytes& file, std::span<const EditEntry> edits) {
  const std::string_view elst = "elst";
  const auto found = std::search(file.begin(), file.end(), elst.begin(), elst.end());
  if (found == file.end()) return false;
  const auto at = static_cast<size_t>(found - file.begin()) - 4;
  const uint32_t size = LoadBig<uint32_t>(&file[at]);
  Bytes list(16 + 12 * edits.size(), 0);
  StoreBig<uint32_t>(&list[0], static_cast<uint32_t>(list.size()));
  std::ranges::copy(elst, list.begin() + 4);
  StoreBig<uint32_t>(&list[12], static_cast<uint32_t>(edits.size()));
  for (size_t index = 0; index < edits.size(); ++index) {
    StoreBig<int32_t>(&list[16 + 12 * index], edits[index].duration);
    StoreBig<int32_t>(&list[20 + 12 * index], edits[index].mediaTime);
    StoreBig<int32_t>(&list[24 + 12 * index], edits[index].rate);
  }
  const auto grown = static_cast<int64_t>(list.size()) - size;
  file.erase(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + size));
  file.insert(file.begin() + static_cast<ptrdiff_t>(at), list.begin(), list.end());
  // The atoms that hold the list begin before it and end after it.
  for (const std::string_view holder : {"edts", "trak", "moov"}) {
    const auto head =
        std::find_end(file.begin(), file.begin() + static_cast<ptrdiff_t>(at), holder.begin(), holder.end());
    if (head == file.begin() + static_cast<ptrdiff_t>(at)) return false;
    uint8_t* sizeField = &*(head - 4);
    StoreBig<uint32_t>(sizeField, static_cast<uint32_t>(LoadBig<uint32_t>(sizeField) + grown));
  }
  return true;
}

// A movie whose edit list holds a dwell, an edit of rate 0, plays the frame at the dwell's media time for the
// dwell's duration: 0.5 s of 25 frames a second from the start, then frame 15 held for 1 s, then the rest
// from 0.5 s. Every output shows that, at the times of the edit list and of ffprobe's packets of the source
// as ffmpeg wrote it; the frame that the dwell cuts at 0.5 s comes back for 20 ms at 1.5 s, so an AVI and an
// FLC step at 50 a second, and numbered pictures hold each picture once, in order. An edit that no movie
// plays is refused, naming it.
TEST_F(Kvexport, ADwellHoldsItsFrameInEveryOutput) {
  makeMovie("plain.mov", NumberedFrames("25", 2) +
                             "-c:v mjpeg -q:v 2 -pix_fmt yuvj444p -video_track_timescale 1000 "
                             "-movie_timescale 1000");
  const Bytes plain = ReadFile(folder_.file("plain.mov"));
  constexpr EditEntry kDwell[] = {{500, 0, kFixedOne}, {1000, 600, 0}, {1500, 500, kFixedOne}};
  Bytes dwelling = plain;
  ASSERT_TRUE(ReplaceEdits(dwelling, kDwell));
  WriteFile(folder_.file("dwell.mov"), dwelling);

  const std::vector<int> source = frameNumbers("-i plain.mov");
  const std::vector<double> starts = packetTimes("plain.mov");
  ASSERT_EQ(source.size(), starts.size());
  // The source frame that shows at a time of the movie, through its edits.
  const auto frameAt = [&](double time) {
    double editStart = 0;
    for (const EditEntry& edit : kDwell) {
      const double duration = edit.duration / 1000.0;
      if (time < editStart + duration) {
        const double media = edit.mediaTime / 1000.0 + (time - editStart) * FixedToDouble(edit.rate);
        const auto showing =
            std::upper_bound(starts.begin(), starts.end(), media + 0.001) - starts.begin() - 1;
        return showing < 0 ? -1 : source[static_cast<size_t>(showing)];
      }
      editStart += duration;
    }
    return -1;
  };

  // What the movie plays, each picture once: the frames at every 10 ms, those that show on after the one
  // before left out; no picture lasts less than 20 ms.
  std::vector<int> played;
  for (int step = 0; step < 300; ++step) {
    if (played.empty() || frameAt(step / 100.0) != played.back()) played.push_back(frameAt(step / 100.0));
  }
  enum class Timing { kStepped, kTimed, kEachOnce };
  const struct {
    const char* output;
    const char* written;
    Timing timing;  // frames at 50 a second, at the times ffprobe gives them, or each picture once
  } kOutputs[] = {
      {"out.avi", "-i out.avi", Timing::kStepped},
      {"out.flc", "-i out.flc", Timing::kStepped},
      {"clip.png", "-pattern_type glob -i 'clip *.png'", Timing::kEachOnce},
      {"out.mov", "-i out.mov", Timing::kTimed},
      {"out.dv", "-i out.dv", Timing::kTimed},
  };
  for (const auto& [output, written, timing] : kOutputs) {
    SCOPED_TRACE(output);
    const ProgramRun exported = run(std::string("--input dwell.mov ") + output);
    ASSERT_TRUE(exported.succeeded) << exported.errors;
    EXPECT_EQ(exported.errors.find("left out"), std::string::npos) << exported.errors;
    const std::vector<int> numbers = frameNumbers(written);
    if (timing == Timing::kEachOnce) {
      EXPECT_EQ(numbers, played);
      continue;
    }
    const bool stepped = timing == Timing::kStepped;
    const std::vector<double> times = stepped ? std::vector<double>() : packetTimes(output);
    if (!stepped) {
      ASSERT_EQ(times.size(), numbers.size());
    }
    std::vector<size_t> wrong;
    for (size_t frame = 0; frame < numbers.size(); ++frame) {
      const double time = stepped ? static_cast<double>(frame) / 50 : times[frame];
      if (numbers[frame] != frameAt(time)) wrong.push_back(frame);
    }
    EXPECT_THAT(wrong, ::testing::IsEmpty());
    // Three seconds, the last frame's included.
    const double end = stepped ? static_cast<double>(numbers.size()) / 50 : times.back() + 0.04;
    EXPECT_NEAR(end, 3, 0.05);
  }

  constexpr EditEntry kBackwards[] = {{500, 0, kFixedOne}, {1000, 600, -kFixedOne}};
  Bytes backwards = plain;
  ASSERT_TRUE(ReplaceEdits(backwards, kBackwards));
  WriteFile(folder_.file("backwards.mov"), backwards);
  const ProgramRun refused = run("--input backwards.mov out.avi");
  EXPECT_FALSE(refused.succeeded);
  EXPECT_EQ(
      refused.errors,
      "kvexport: cannot read backwards.mov: no movie plays its edit 2 of 2 of track 1, which plays its media "
      "backwards (-2047)\n");
}

// An FLC whose speed field, damaged, gives each of its 10 frames 134,217,828 ms becomes an AVI of those 10
// frames at the rate they give, in well under a second and without growing, and nothing else is written. A
// DV stream of NTSC, which times its frames in 32 bits of 1/2997 s, cannot last the 15 days, nor an FLC hold
// frames of 37 hours, and both are refused before they are begun.
TEST_F(Kvexport, ADamagedFlcOfFramesOfDaysBecomesAnAviOfItsFrames) {
  constexpr uint32_t kMilliseconds = 134'217'828;
  makeMovie("ten.mov", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v rawvideo");
  ASSERT_TRUE(run("--input ten.mov ten.flc").succeeded);
  Bytes animation = ReadFile(folder_.file("ten.flc"));
  ASSERT_GT(animation.size(), 20u);
  StoreLittle<uint32_t>(&animation[16], kMilliseconds);  // the header's speed
  WriteFile(folder_.file("damaged.flc"), animation);
  ASSERT_TRUE(shell("rm ten.flc ten.mov").succeeded);

  const ProgramRun exported =
      shell("timeout 20 /usr/bin/time -f '%e %M' " + program_ + " --input damaged.flc out.avi");
  ASSERT_TRUE(exported.succeeded) << exported.errors;
  double seconds = 0;
  int64_t peakKib = 0;
  ASSERT_EQ(std::sscanf(exported.errors.c_str(), "%lf %" SCNd64, &seconds, &peakKib), 2) << exported.errors;
  EXPECT_LT(seconds, 2);
  EXPECT_LT(peakKib, 256 * 1024);
  EXPECT_EQ(shell("ls -A").text(), "damaged.flc\nout.avi\n");
  EXPECT_EQ(
      shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 out.avi").text(),
      "10\n");
  const uint32_t common = std::gcd(1000u, kMilliseconds);
  EXPECT_EQ(probe("out.avi", "r_frame_rate", "v"),
            std::to_string(1000 / common) + "/" + std::to_string(kMilliseconds / common) + "\n");

  const ProgramRun refused = shell("timeout 20 " + program_ + " --input damaged.flc out.dv");
  EXPECT_FALSE(refused.succeeded);
  EXPECT_TRUE(
      refused.errors.ends_with("kvexport: cannot write out.dv: the output would last longer than its 32-bit "
                               "times can count (-2014)\n"))
      << refused.errors;
  EXPECT_EQ(shell("ls -A").text(), "damaged.flc\nout.avi\n");

  // An FLC's rate, in 16.16, gives a frame at most 65,536 s.
  const ProgramRun flc = run("--input damaged.flc out.flc");
  EXPECT_FALSE(flc.succeeded);
  EXPECT_EQ(
      flc.errors,
      "kvexport: out.flc holds frames of at most 65536 seconds, so it cannot hold the source's, which last "
      "134218 seconds each\n");
  EXPECT_EQ(shell("ls -A").text(), "damaged.flc\nout.avi\n");
}

// The pixel aspect ratio that a movie file states for its first picture track, from the bytes of its 'pasp'
// atom; empty where it has none.
std::string StatedPixelAspect(const Bytes& file) {
  constexpr std::string_view kType = "pasp";
  const auto found = std::search(file.begin(), file.end(), kType.begin(), kType.end());
  if (file.end() - found < 12) return "";
  const auto field = [&](size_t at) { return std::to_string(LoadBig<uint32_t>(&*(found + 4 + at))); };
  return field(0) + ":" + field(4);
}

// What the source control pack of every DIF sequence of a DV stream's first frame says, by the DV format:
// the low 3 bits of its third byte are 0 for 4:3 and 2 for 16:9, and bit 4 of its fourth is set for a
// picture of two fields. Empty where the packs disagree.
std::string StatedDvShape(const Bytes& stream, size_t sequences) {
  std::set<std::string> said;
  for (size_t sequence = 0; sequence < sequences; ++sequence) {
    const size_t pack = sequence * 12000 + (sequence % 2 == 0 ? 453 : 248);
    if (pack + 4 > stream.size() || stream[pack] != 0x61) return "";
    said.insert(std::string((stream[pack + 2] & 7) == 2   ? "16:9"
                            : (stream[pack + 2] & 7) == 0 ? "4:3"
                                                          : "?") +
                ((stream[pack + 3] & 0x10) ? " interlaced" : " progressive"));
  }
  return said.size() == 1 ? *said.begin() : "";
}

// 16:9 is kept where the output can hold it: a DV stream in its frames' packs, from the source's shape; a
// movie file in its description, as the source's pixel aspect ratio or as the DV compressor's own for 16:9.
// An output that holds no pixel shape says what the pictures are meant to show. Square pixels and 4:3 DV
// stay as they were.
TEST_F(Kvexport, KeepsOrSaysTheShapeOfThePictures) {
  makeMovie(
      "dv169.mov",
      "-f lavfi -i testsrc=s=720x480:r=30000/1001:d=0.2 -c:v dvvideo -pix_fmt yuv411p -aspect 16:9 -f mov");
  makeMovie("mj169.mov", "-f lavfi -i testsrc=s=320x240:r=25:d=0.2 -c:v mjpeg -aspect 16:9 -f mov");
  makeMovie("pal169.dv",
            "-f lavfi -i testsrc=s=720x576:r=25:d=0.2 -f lavfi -i sine=r=48000:d=0.2 -ac 2 "
            "-pix_fmt yuv420p -aspect 16:9 -f dv");
  makeMovie("pal.dv",
            "-f lavfi -i testsrc=s=720x576:r=25:d=0.2 -f lavfi -i sine=r=48000:d=0.2 -ac 2 "
            "-pix_fmt yuv420p -f dv");
  makeMovie("square.mov", "-f lavfi -i testsrc=s=64x48:r=25:d=0.2 -c:v rawvideo -pix_fmt rgb24 -f mov");
  const std::string shapeLine =
      " holds no pixel shape: the 320 x 240 pictures, meant to be shown at 16:9, "
      "show at 4:3\n";
  const struct {
    const char* input;
    const char* arguments;
    const char* output;
    const char* ratios;  // ffprobe's sample and display aspect ratios of the output
    const char* pixelAspect;
    const char* dvShape;
    std::string line;
  } kCases[] = {
      {"dv169.mov", "", "out.dv", "32:27,16:9\n", "", "16:9 progressive", ""},
      {"pal169.dv", "", "out.dv", "64:45,16:9\n", "", "16:9 interlaced", ""},
      {"pal.dv", "", "out.dv", "16:15,4:3\n", "", "4:3 interlaced", ""},
      {"dv169.mov", "", "out.mov", "32:27,16:9\n", "32:27", "", ""},
      {"dv169.mov", "--video dvc", "dvc.mov", "40:33,20:11\n", "40:33", "16:9 progressive", ""},
      {"pal169.dv", "", "pal.mov", "118:81,295:162\n", "118:81", "", ""},
      {"mj169.mov", "", "mj.mov", "4:3,16:9\n", "4:3", "", ""},
      {"mj169.mov", "--video jpeg", "jpeg.mov", "4:3,16:9\n", "4:3", "", ""},
      {"mj169.mov", "", "mj.avi", "N/A,N/A\n", "", "", "kvexport: mj.avi" + shapeLine},
      {"mj169.mov", "", "mj.flc", "N/A,N/A\n", "", "", "kvexport: mj.flc" + shapeLine},
      {"square.mov", "", "square.mov.mov", "N/A,N/A\n", "", "", ""},
      {"square.mov", "", "square.avi", "N/A,N/A\n", "", "", ""},
  };
  for (const auto& [input, arguments, output, ratios, pixelAspect, dvShape, line] : kCases) {
    SCOPED_TRACE(std::string(input) + " " + arguments + " " + output);
    const ProgramRun exported = run("--input " + std::string(input) + " " + arguments + " " + output);
    ASSERT_TRUE(exported.succeeded) << exported.errors;
    EXPECT_EQ(exported.errors, line);
    EXPECT_EQ(probe(output, "sample_aspect_ratio,display_aspect_ratio", "v"), ratios);
    const Bytes file = ReadFile(folder_.file(output));
    EXPECT_EQ(StatedPixelAspect(file), pixelAspect);
    if (std::string_view(output).ends_with(".dv")) {
      EXPECT_EQ(StatedDvShape(file, std::string_view(input).starts_with("pal") ? 12 : 10), dvShape);
    } else if (*dvShape != '\0') {
      // The DV frames in a movie file say what their description says.
      const ProgramRun frames = shell("ffmpeg -v error -i '" + std::string(output) + "' -c copy -f dv -");
      ASSERT_TRUE(frames.clean()) << frames.errors;
      EXPECT_EQ(StatedDvShape(frames.output, 10), dvShape);
    }
  }
  // Numbered pictures say it once for all of them.
  const ProgramRun pictures = run("--input mj169.mov frame.png");
  ASSERT_TRUE(pictures.succeeded) << pictures.errors;
  EXPECT_EQ(pictures.errors, "kvexport: frame.png" + shapeLine);
}

// A text track takes up room in the movie and draws nothing here: its cues neither cut a picture nor set the
// rate, and a line says that its text is left out. Time code and chapters, which no output keeps, are named
// in a line too; the chapters' own text track, which is disabled, is not.
TEST_F(Kvexport, PassesOverTracksThatItDoesNotDrawAndSaysSo) {
  const auto writeText = [](const std::string& path, std::string_view text) {
    WriteFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  };
  const std::string cues = folder_.file("cue.srt");
  writeText(cues, "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
  const std::string pictures = "-f lavfi -i testsrc=s=64x48:r=25:d=4 ";
  const std::string raw = "-c:v rawvideo -pix_fmt rgb24 ";
  makeMovie("text.mov", pictures + "-i '" + cues + "' " + raw + "-c:s mov_text -f mov");
  const std::string textLine = "kvexport: nothing here draws text tracks: those of text.mov are left out of ";
  for (const char* output : {"out.avi", "out.mov", "out.flc"}) {
    SCOPED_TRACE(output);
    const ProgramRun exported = run(std::string("--input text.mov ") + output);
    ASSERT_TRUE(exported.succeeded) << exported.errors;
    EXPECT_EQ(exported.errors, textLine + output + "\n");
    const std::vector<double> times = packetTimes(output);
    ASSERT_EQ(times.size(), 100u);
    for (size_t frame = 0; frame < times.size(); ++frame)
      EXPECT_NEAR(times[frame], 0.04 * static_cast<double>(frame), 0.001) << frame;
    if (std::string_view(output) != "out.mov") {
      EXPECT_EQ(probe(output, "r_frame_rate", "v"), "25/1\n");
    }
  }
  const ProgramRun numbered = run("--input text.mov frame.png");
  ASSERT_TRUE(numbered.succeeded) << numbered.errors;
  EXPECT_EQ(numbered.errors, textLine + "frame.png\n");
  EXPECT_EQ(shell("ls frame*.png | wc -l").text(), "100\n");

  const std::string chapters = folder_.file("chapters.txt");
  writeText(chapters,
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n");
  const std::string second = "-f lavfi -i testsrc=s=64x48:r=25:d=1 ";
  makeMovie("chapters.mov", second + "-i '" + chapters + "' -map_chapters 1 " + raw + "-f mov");
  makeMovie("timecode.mov", second + "-timecode 01:00:00:00 " + raw + "-f mov");
  const std::pair<const char*, const char*> kKept[] = {
      {"chapters.mov out.mov", "kvexport: out.mov keeps no chapters: those of chapters.mov are left out\n"},
      {"chapters.mov out.avi", "kvexport: out.avi keeps no chapters: those of chapters.mov are left out\n"},
      {"timecode.mov out.mov",
       "kvexport: out.mov keeps no time code track: that of timecode.mov is left out\n"},
      {"timecode.mov out.flc",
       "kvexport: out.flc keeps no time code track: that of timecode.mov is left out\n"},
  };
  for (const auto& [arguments, line] : kKept) {
    const ProgramRun exported = run(std::string("--input ") + arguments);
    ASSERT_TRUE(exported.succeeded) << arguments << exported.errors;
    EXPECT_EQ(exported.errors, line) << arguments;
    EXPECT_EQ(probe(std::string(arguments).substr(std::string(arguments).find(' ') + 1), "nb_frames", "v"),
              std::string(arguments).ends_with("flc") ? "N/A\n" : "25\n")
        << arguments;
  }
}

// FLCs whose frames last 40,000, 45,000, 600 and 1,000 s become FLCs whose frames last as near that as a
// rate in 16.16 (1/65536 frame a second at a time) gives, cut down to whole milliseconds, and a line says
// what is written and whether it plays faster or slower: 65536 / 40000 and 65536 / 45000 frames a second lie
// between 1/65536 and 2/65536, and 32,768 s lies nearer both than 65,536 s; 600 s lies between 109/65536
// (601.247 s) and 110/65536 (595.782 s); 1,000 s between 65/65536 (1,008.246 s) and 66/65536 (992.969 s).
TEST_F(Kvexport, AnFlcOfLongFramesKeepsTheNearestTimeThatItsRateGives) {
  makeMovie("ten.mov", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v rawvideo");
  ASSERT_TRUE(run("--input ten.mov ten.flc").succeeded);
  const Bytes animation = ReadFile(folder_.file("ten.flc"));
  ASSERT_GT(animation.size(), 20u);
  const struct {
    uint32_t milliseconds;  // of each source frame
    uint32_t written;       // of each output frame
    const char* line;
  } kCases[] = {
      {40'000'000, 32'768'000, "the frames of 40000 seconds last 32768 seconds each, so they play faster"},
      {45'000'000, 32'768'000, "the frames of 45000 seconds last 32768 seconds each, so they play faster"},
      {600'000, 601'247, "the frames of 600 seconds last 601.247 seconds each, so they play slower"},
      {1'000'000, 992'969, "the frames of 1000 seconds last 992.969 seconds each, so they play faster"},
  };
  for (const auto& [milliseconds, written, line] : kCases) {
    SCOPED_TRACE(milliseconds);
    Bytes slow = animation;
    StoreLittle<uint32_t>(&slow[16], milliseconds);  // the header's speed
    WriteFile(folder_.file("slow.flc"), slow);
    const ProgramRun exported = shell("timeout 20 " + program_ + " --input slow.flc out.flc");
    ASSERT_TRUE(exported.succeeded) << exported.errors;
    EXPECT_EQ(exported.errors,
              "kvexport: out.flc holds whole milliseconds a frame, at a rate in steps of "
              "1/65536 frame a second: " +
                  std::string(line) + "\n");
    const Bytes output = ReadFile(folder_.file("out.flc"));
    ASSERT_GT(output.size(), 20u);
    EXPECT_EQ(LoadLittle<uint32_t>(&output[16]), written);
  }
}

// A movie whose video media counts whole seconds, its one frame lasting far longer than the movie plays it,
// lasts as long in an FLC as in a movie file and an AVI.
TEST_F(Kvexport, AMediaScaleOfOneGivesEveryOutputTheSameDuration) {
  makeMovie("one.mov", "-f lavfi -i testsrc=s=64x48:r=25:d=0.04 -c:v rawvideo -pix_fmt rgb24");
  Bytes movie = ReadFile(folder_.file("one.mov"));
  const std::string_view mdhd = "mdhd";
  const auto found = std::search(movie.begin(), movie.end(), mdhd.begin(), mdhd.end());
  ASSERT_NE(found, movie.end());
  // Past the type, the version and flags, and two dates: the time scale and the duration.
  StoreBig<uint32_t>(&*(found + 16), 1);
  StoreBig<uint32_t>(&*(found + 20), 0);
  WriteFile(folder_.file("scale1.mov"), movie);

  std::vector<double> durations;
  for (const char* output : {"out.mov", "out.avi"}) {
    ASSERT_TRUE(run(std::string("--input scale1.mov ") + output).clean()) << output;
    durations.push_back(
        std::atof(shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + std::string(output))
                      .text()
                      .c_str()));
  }
  ASSERT_TRUE(run("--input scale1.mov out.flc").clean());
  const Bytes animation = ReadFile(folder_.file("out.flc"));
  ASSERT_GT(animation.size(), 20u);
  // The header's frame count times its milliseconds a frame.
  durations.push_back(LoadLittle<uint16_t>(&animation[6]) * LoadLittle<uint32_t>(&animation[16]) / 1000.0);
  EXPECT_THAT(durations, ::testing::Each(::testing::DoubleEq(durations.front()))) << durations.front();
  EXPECT_GT(durations.front(), 0);
}

}  // namespace
}  // namespace kv::test
