// The locks and the access that kvexport's staging relies on, on both targets.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

// Another holder, even in this process, cannot take a held lock; once it is given up, it can.
TEST(FileLock, HoldsUntilItIsGivenUp) {
  const ScratchFolder folder;
  const std::string path = folder.file("lock");
  EXPECT_FALSE(FileLock::Take(path, false));
  EXPECT_FALSE(std::filesystem::exists(path));
  {
    std::optional<FileLock> held = FileLock::Take(path, true);
    ASSERT_TRUE(held);
    EXPECT_FALSE(FileLock::Take(path, false));
    const FileLock moved(std::move(*held));
    held.reset();
    EXPECT_FALSE(FileLock::Take(path, false));
  }
  EXPECT_TRUE(FileLock::Take(path, false));
}

// A small file is read whole; anything else is none, and a lock is taken on a file alone. A symbolic link is
// not followed even to a file, where the system lets this process make one.
TEST(ReadSmallFile, ReadsAFileOfAtMostItsSizeAndNothingElse) {
  const ScratchFolder folder;
  WriteFile(folder.file("name"), std::vector<uint8_t>{'o', 'u', 't'});
  std::filesystem::create_directory(folder.file("folder"));
  EXPECT_EQ(ReadSmallFile(folder.file("name"), 3), "out");
  EXPECT_EQ(ReadSmallFile(folder.file("name"), 2), std::nullopt);
  EXPECT_EQ(ReadSmallFile(folder.file("folder"), 3), std::nullopt);
  EXPECT_EQ(ReadSmallFile(folder.file("missing"), 3), std::nullopt);
  EXPECT_FALSE(FileLock::Take(folder.file("folder"), false));
  EXPECT_FALSE(FileLock::Take(folder.file("folder"), true));

  std::error_code error;
  std::filesystem::create_symlink(folder.file("name"), folder.file("link"), error);
  if (error) return;
  EXPECT_EQ(ReadSmallFile(folder.file("link"), 3), std::nullopt);
  EXPECT_FALSE(FileLock::Take(folder.file("link"), false));
  EXPECT_FALSE(FileLock::Take(folder.file("link"), true));
  EXPECT_EQ(ReadFile(folder.file("name")), (std::vector<uint8_t>{'o', 'u', 't'}));
}

// A replacement takes what says who may use the file that it replaces; on Windows that is the read-only
// attribute, which is one that the system's own permissions show.
TEST(KeepAccessOf, GivesTheReplacementTheAccessOfTheReplaced) {
  const ScratchFolder folder;
  const std::string replaced = folder.file("replaced");
  const std::string replacement = folder.file("replacement");
  WriteFile(replaced, std::vector<uint8_t>{1});
  WriteFile(replacement, std::vector<uint8_t>{2});
  EXPECT_TRUE(MayWriteFile(replaced));
  EXPECT_FALSE(MayWriteFile(folder.file("missing")));

  using std::filesystem::perms;
  std::filesystem::permissions(replaced, perms::owner_read | perms::group_read);
  ASSERT_NE(std::filesystem::status(replaced).permissions(),
            std::filesystem::status(replacement).permissions());
  EXPECT_TRUE(KeepAccessOf(replaced, replacement));
  EXPECT_EQ(std::filesystem::status(replacement).permissions(),
            std::filesystem::status(replaced).permissions());
  // Linux's superuser may write any file; Windows refuses a read-only one to everyone.
  if (KV_IS_PRODUCT_TARGET) {
    EXPECT_FALSE(MayWriteFile(replaced));
  }
  EXPECT_FALSE(KeepAccessOf(folder.file("missing"), replacement));
  std::filesystem::permissions(replaced, perms::owner_all);
  std::filesystem::permissions(replacement, perms::owner_all);
}

}  // namespace
}  // namespace kv::test
