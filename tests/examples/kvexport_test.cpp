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

class Kvexport : public ::testing::Test {
 protected:
  ProgramRun shell(const std::string& command) const {
    return RunProgram("(cd '" + folder_.path() + "' && " + command + ")");
  }
  ProgramRun run(const std::string& arguments) const { return shell(program_ + " " + arguments); }

  const ScratchFolder folder_;
  const std::string program_ =
      "'" + std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string() + "'";
};

TEST_F(Kvexport, ExportsTheGeneratedClipWithTheChosenCodecs) {
  const ProgramRun exported = run("--video raw --sound ulaw --quality 1024 --data-rate 0 out.AVI");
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

TEST_F(Kvexport, WritesImageSequencesAndLinks) {
  WriteFile(folder_.file("in.sfil"),
            standin::EncodeResourcePart(
                {{"snd "_4cc, 1, SoundResource(SoundDescription(0, 22050, 1), 2, Bytes(4))}}));
  ASSERT_TRUE(run("--input in.sfil in.mov").clean());
  ASSERT_TRUE(run("--input in.mov link.kvl").clean());
  EXPECT_THAT(shell("cat link.kvl").text(), HasSubstr("/in.mov\""));

  ASSERT_TRUE(run("clip.png").clean());
  EXPECT_EQ(shell("ls clip* | sed -n '1p;$p'").text(), "clip 01.png\nclip 60.png\n");
}

TEST_F(Kvexport, SaysWhatWentWrong) {
  WriteFile(folder_.file("in.avi"), Bytes{1});
  const std::pair<const char*, const char*> kCases[] = {
      {"", "OUTPUT is missing"},
      {"--quality 1025 out.avi", "cannot take \"1025\""},
      {"out.xyz", "cannot find an exporter for out.xyz"},
      {"--video nope out.avi", "(-8961)"},
      {"--input missing.sfil out.avi", "(-43)"},
      {"--input ./in.avi in.avi", "cannot write over the input"},
      {"--video raw out.wav", "out.wav holds no pictures, so it cannot use --video"},
      {"--quality 10 out.flc", "out.flc codes its pictures its own way, so it cannot use --quality"},
      {"--sound ulaw out.dv", "out.dv codes its sound its own way, so it cannot use --sound"},
      {"--sound ulaw out.flc", "out.flc holds no sound"},
      {"--video cvid out.dv", "--video can only name dvc, dvcp, dvpp"},
  };
  for (const auto& [arguments, message] : kCases) {
    const ProgramRun failed = run(arguments);
    EXPECT_FALSE(failed.succeeded) << arguments;
    EXPECT_THAT(failed.errors, HasSubstr(message));
  }
  EXPECT_EQ(ReadFile(folder_.file("in.avi")), Bytes{1});
}

TEST_F(Kvexport, AnInterruptCancels) {
  // The file appears when the export begins, and the slowest quality leaves time to interrupt it.
  const ProgramRun stopped =
      shell("{ " + program_ + " --quality 1024 --data-rate 0 out.avi & " +
            "while [ ! -e out.avi ] && kill -0 $!; do sleep 0.01; done; kill -INT $!; wait $!; }");
  EXPECT_FALSE(stopped.succeeded);
  EXPECT_THAT(stopped.errors, HasSubstr("(-128)"));
  EXPECT_THAT(stopped.errors, HasSubstr("removed the unfinished out.avi"));
  EXPECT_FALSE(std::filesystem::exists(folder_.file("out.avi")));
}

// A folder where the third picture should go stops the export; the files before it go, and others stay.
TEST_F(Kvexport, AFailedExportLeavesNothingBehind) {
  std::filesystem::create_directory(folder_.file("clip 03.png"));
  WriteFile(folder_.file("clip 99.png"), Bytes{1});
  const ProgramRun failed = run("clip.png");
  EXPECT_FALSE(failed.succeeded);
  EXPECT_THAT(failed.errors, HasSubstr("removed the 2 unfinished files, clip 01.png to clip 02.png"));
  EXPECT_EQ(shell("ls").text(), "clip 03.png\nclip 99.png\n");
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
