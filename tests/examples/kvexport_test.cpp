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
}

}  // namespace
}  // namespace kv::test
