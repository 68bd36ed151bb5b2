// kvexport's staging folders, on both targets: the folders of ended exports go, those of running ones stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "examples/kvexport/staged_output.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

using example::StagedOutput;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// An export's folder names the output that it stages, as kvexport writes it there.
void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(StagedOutput, RemovesTheFoldersOfEndedExportsAlone) {
  const ScratchFolder folder;
  // An ended export's lock is free; a running one holds its own; a folder without a lock is not kvexport's.
  for (const char* name : {".kvexport-1", ".kvexport-2", ".kvexport-3", ".kvexport-x"}) {
    std::filesystem::create_directory(folder.file(name));
    WriteFile(folder.file(name) + "/out.wav", std::vector<uint8_t>{1});
  }
  for (const char* name : {".kvexport-1", ".kvexport-2", ".kvexport-x"}) {
    WriteFile(folder.file(name) + "/kvexport.lock", {});
    WriteText(folder.file(name) + "/kvexport.output", "out.wav");
  }
  const std::optional<FileLock> running =
      FileLock::Take(folder.file(".kvexport-2") + "/kvexport.lock", false);
  ASSERT_TRUE(running);

  std::string problem;
  std::vector<std::string> notes;
  std::optional<StagedOutput> staged = StagedOutput::Begin(folder.file("out.wav"), false, problem, notes);
  ASSERT_TRUE(staged) << problem;
  EXPECT_TRUE(notes.empty());
  const std::string own = ".kvexport-" + std::to_string(CurrentProcessId());
  std::vector<std::string> expected{".kvexport-2", ".kvexport-3", ".kvexport-x", own};
  std::ranges::sort(expected);
  EXPECT_EQ(Names(folder.path()), expected);

  // The lock is no file of the export's, and goes with the folder.
  WriteFile(staged->path(), std::vector<uint8_t>{2});
  EXPECT_EQ(staged->names(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(staged->commit(notes), "");
  EXPECT_EQ(staged->discard(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(folder.file("out.wav")), std::vector<uint8_t>{2});
  EXPECT_FALSE(std::filesystem::exists(folder.file(own)));
  EXPECT_TRUE(notes.empty());
}

// An ended export's folder loses the lock and what the export staged there: the output, or its numbered
// files, and their temporary files. Whatever else is in it stays, with the folder, and a line says so.
TEST(StagedOutput, ClearsOnlyWhatAnEndedExportStaged) {
  const ScratchFolder folder;
  const auto make = [&](const std::string& name, const std::string& output,
                        const std::vector<std::string>& files) {
    std::filesystem::create_directory(folder.file(name));
    WriteFile(folder.file(name) + "/kvexport.lock", {});
    WriteText(folder.file(name) + "/kvexport.output", output);
    for (const std::string& file : files) WriteFile(folder.file(name) + "/" + file, std::vector<uint8_t>{1});
  };
  make(".kvexport-4", "clip.png",
       {"clip 01.png", "clip 02.PNG", "clip 01.png.temporary3", "notes.txt", "clip.png 01", "Clip 03.png"});
  std::filesystem::create_directory(folder.file(".kvexport-4/mine"));
  WriteFile(folder.file(".kvexport-4/mine/clip 04.png"), std::vector<uint8_t>{2});
  make(".kvexport-5", "out.mov", {"out.mov", "out.mov.temporary1"});

  std::string problem;
  std::vector<std::string> notes;
  ASSERT_TRUE(StagedOutput::Begin(folder.file("out.wav"), false, problem, notes)) << problem;
  EXPECT_FALSE(std::filesystem::exists(folder.file(".kvexport-5")));
  EXPECT_EQ(Names(folder.file(".kvexport-4")),
            (std::vector<std::string>{"Clip 03.png", "clip.png 01", "mine", "notes.txt"}));
  EXPECT_EQ(Names(folder.file(".kvexport-4/mine")), std::vector<std::string>{"clip 04.png"});
  EXPECT_EQ(notes,
            std::vector<std::string>{"left " + folder.file(".kvexport-4") +
                                     ", the folder of an ended export, since it holds what kvexport did "
                                     "not put there: Clip 03.png, clip.png 01, mine, notes.txt"});
}

TEST(StagedOutput, SaysWhyItCannotBegin) {
  const ScratchFolder folder;
  std::string problem;
  std::vector<std::string> notes;
  EXPECT_FALSE(StagedOutput::Begin(folder.file("nodir") + "/out.wav", false, problem, notes));
  EXPECT_EQ(problem, "the folder " + folder.file("nodir") + " does not exist");
  WriteFile(folder.file(".kvexport-" + std::to_string(CurrentProcessId())), {});
  EXPECT_FALSE(StagedOutput::Begin(folder.file("out.wav"), false, problem, notes));
  EXPECT_EQ(problem, "a file named .kvexport-" + std::to_string(CurrentProcessId()) +
                         " is in the way, where it stages the export");
}

}  // namespace
}  // namespace kv::test
