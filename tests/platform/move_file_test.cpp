// The move that puts a finished export in place, on both targets.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

TEST(MoveFileOver, ReplacesAFileOfTheSameName) {
  const ScratchFolder folder;
  WriteFile(folder.file("new"), std::vector<uint8_t>{1, 2});
  WriteFile(folder.file("old"), std::vector<uint8_t>{3});
  ASSERT_TRUE(MoveFileOver(folder.file("new"), folder.file("old")));
  EXPECT_EQ(ReadFile(folder.file("old")), (std::vector<uint8_t>{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(folder.file("new")));

  // A folder of that name stays, and so does the file that would have replaced it.
  std::filesystem::create_directory(folder.file("folder"));
  EXPECT_FALSE(MoveFileOver(folder.file("old"), folder.file("folder")));
  EXPECT_EQ(ReadFile(folder.file("old")), (std::vector<uint8_t>{1, 2}));
}

}  // namespace
}  // namespace kv::test
