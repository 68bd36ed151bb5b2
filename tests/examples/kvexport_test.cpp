// kvexport, run as a person would run it.
#include <filesystem>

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
  // does beside the output.
  ProgramRun stop(const std::string& arguments, const std::string& output, const std::string& signal) const {
    const std::string begun = "." + output + ".kvexport";
    return shell("{ " + program_ + " " + arguments + " " + output + " & " + "while ! ls '" + begun +
                 "' 2>/dev/null | grep -q . && kill -0 $!; do sleep 0.005; done; " + "kill -" + signal +
                 " $!; wait $!; }");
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
      // At 32 kHz a DV stream holds two pairs of channels.
      {"--input mono8k.mov", "out.dv", "pcm_s16le,32000,2\npcm_s16le,32000,2\n",
       "kvexport: out.dv holds no less than 32 kHz: the 8 kHz sound is written at 32 kHz\n"},
      {"--input pal.dv", "out.avi", "pcm_s16le,48000,2\n", ""},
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
  for (const char* output : {"out.wav", "out.aif", "out.mov", "twos.aif", "twos.mov", "in24.wav", "in24.aif"})
    EXPECT_EQ(samples(output), samples("six96k.mov")) << output;
  for (const char* output : {"in24.avi", "fl32.avi"})
    EXPECT_EQ(samples(output), samples("s24.mov")) << output;
  // DV's 48 kHz is 16 bits, and its pictures are copied, each once.
  EXPECT_EQ(probe("out.dv", "bits_per_sample"), "16\n");
  EXPECT_EQ(probe("out.avi", "nb_frames", "v"), "10\n");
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
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=d=0.1 '" + folder_.file("in.wav") + "'").clean());
  for (const char* name : {"out.avi", "out.wav", "out.au", "out.dv", "X.avi"})
    WriteFile(folder_.file(name), Bytes{2});

  const std::pair<const char*, const char*> kCases[] = {
      {"", "OUTPUT is missing"},
      {"--quality 1025 out.avi", "cannot take \"1025\""},
      {"--input mono8k.mov --input pal.dv out.avi", "--input is given more than once"},
      {"out.xyz", "cannot find an exporter for out.xyz"},
      {"--video nope out.avi", "unknown codec 'nope': --video takes "},
      {"--sound nope out.avi", "unknown codec 'nope': --sound takes raw, "},
      {"--input missing.sfil out.avi", "(-43)"},
      {"--input ./in.avi in.avi", "cannot write over the input"},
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
       "out.wav holds only raw, in24, in32, sowt and twos sound, so it cannot use --sound fl32"},
      {"--sound ima4 out.au", "out.au holds only raw, alaw, "},
      {"--sound ima4 out.au", "so it cannot use --sound ima4"},
      {"--input mono8k.mov --sound ima4 out.avi",
       "out.avi holds only raw, alaw, fl32, fl64, in24, in32, sowt, twos and ulaw sound, "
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

  const std::pair<const char*, const char*> kRefusals[] = {
      {"--input fragments.mov out.wav",
       "cannot read fragments.mov: its samples lie in movie fragments, which nothing here reads (-2053)"},
      {"--input first_fragment.mov out.avi",
       "cannot read first_fragment.mov: its samples lie in movie fragments"},
      {"--input aac.mov out.wav",
       "aac.mov: its sound is 'mp4a', which no decompressor here reads, so it cannot give out.wav its sound"},
      {"--input aac.mov out.mov", "aac.mov: its sound is 'mp4a', which no decompressor here reads"},
      {"--input alac.mov out.aif", "alac.mov: its sound is 'alac', which no decompressor here reads"},
      {"--input g726.mov out.wav", "g726.mov: its sound is 'ms\\x00E', which no decompressor here reads"},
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
  EXPECT_TRUE(run("--input aac.mov out.flc").clean());

  const ProgramRun cut = run("--input cut.dv out.wav");
  EXPECT_TRUE(cut.succeeded) << cut.errors;
  EXPECT_EQ(cut.errors, "kvexport: cut.dv ends inside its last frame, which is cut short and left out\n");
  // The sound of the first frame, as ffmpeg reads it.
  WriteFile(folder_.file("first.dv"), ByteSpan(dv).first(dv.size() / 2));
  const size_t firstFrameSound =
      RunFfmpeg("-i '" + folder_.file("first.dv") + "' -f s16le -").output.size() / 4;
  EXPECT_EQ(probe("out.wav", "duration_ts"), std::to_string(firstFrameSound) + "\n");
  EXPECT_EQ(run("--input ntsc.dv out.wav").errors, "");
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
      {"--quality 1024 --data-rate 0", "out.avi", "kvexport: removed the unfinished out.avi\n"},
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

// A folder that stands where the third picture should go: the new pictures do not replace what is there.
TEST_F(Kvexport, AnExportThatCannotTakeItsPlaceLeavesNothingBehind) {
  std::filesystem::create_directory(folder_.file("clip 03.png"));
  WriteFile(folder_.file("clip 99.png"), Bytes{1});
  const ProgramRun failed = run("clip.png");
  EXPECT_FALSE(failed.succeeded);
  EXPECT_THAT(failed.errors, HasSubstr("clip 03.png is there and is not a file, so it cannot be replaced"));
  EXPECT_THAT(failed.errors, HasSubstr("removed the 60 unfinished files, clip 01.png to clip 60.png"));
  EXPECT_EQ(shell("ls -A").text(), "clip 03.png\nclip 99.png\n");
}

TEST_F(Kvexport, HelpListsTheRegisteredCodecsAndWhatItReads) {
  const ProgramRun help = run("--help");
  ASSERT_TRUE(help.clean()) << help.errors;
  EXPECT_THAT(help.text(), HasSubstr(", TMC1 or TVQ1.\n"));
  EXPECT_THAT(help.text(), HasSubstr("--sound takes raw, alaw, "));
  EXPECT_THAT(help.text(), HasSubstr("kvexport reads .mov, "));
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
    ASSERT_TRUE(exported.clean()) << arguments << exported.errors;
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

}  // namespace
}  // namespace kv::test
