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

TEST(StagedOutput, RemovesTheFoldersOfEndedExportsAlone) {
  const ScratchFolder folder;
  // An ended export's lock is free; a running one holds its own; a folder without a lock is not kvexport's.
  for (const char* name : {".kvexport-1", ".kvexport-2", ".kvexport-3", ".kvexport-x"}) {
    std::filesystem::create_directory(folder.file(name));
    WriteFile(folder.file(name) + "/out.wav", std::vector<uint8_t>{1});
  }
  for (const char* name : {".kvexport-1", ".kvexport-2", ".kvexport-x"})
    WriteFile(folder.file(name) + "/kvexport.lock", {});
  const std::optional<FileLock> running =
      FileLock::Take(folder.file(".kvexport-2") + "/kvexport.lock", false);
  ASSERT_TRUE(running);

  std::string problem;
  std::optional<StagedOutput> staged = StagedOutput::Begin(folder.file("out.wav"), problem);
  ASSERT_TRUE(staged) << problem;
  const std::string own = ".kvexport-" + std::to_string(CurrentProcessId());
  std::vector<std::string> expected{".kvexport-2", ".kvexport-3", ".kvexport-x", own};
  std::ranges::sort(expected);
  EXPECT_EQ(Names(folder.path()), expected);

  // The lock is no file of the export's, and goes with the folder.
  WriteFile(staged->path(), std::vector<uint8_t>{2});
  EXPECT_EQ(staged->names(), std::vector<std::string>{"out.wav"});
  std::vector<std::string> notes;
  EXPECT_EQ(staged->commit(notes), "");
  EXPECT_EQ(staged->discard(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(folder.file("out.wav")), std::vector<uint8_t>{2});
  EXPECT_FALSE(std::filesystem::exists(folder.file(own)));
  EXPECT_TRUE(notes.empty());
}

TEST(StagedOutput, SaysWhyItCannotBegin) {
  const ScratchFolder folder;
  std::string problem;
  EXPECT_FALSE(StagedOutput::Begin(folder.file("nodir") + "/out.wav", problem));
  EXPECT_EQ(problem, "the folder " + folder.file("nodir") + " does not exist");
  WriteFile(folder.file(".kvexport-" + std::to_string(CurrentProcessId())), {});
  EXPECT_FALSE(StagedOutput::Begin(folder.file("out.wav"), problem));
  EXPECT_EQ(problem, "a file named .kvexport-" + std::to_string(CurrentProcessId()) +
                         " is in the way, where it stages the export");
}

}  // namespace
}  // namespace kv::test
