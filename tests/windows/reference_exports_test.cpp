/*
 * Writes every reference export to a scratch folder of its own and compares the contents with the
 * folder of the same name in references, beside the program. ReferenceContentsOf reads both sides,
 * so they are compared on equal terms.
 */
#include <filesystem>

#include "platform/platform.h"
#include "support/host_test.h"
#include "support/reference_exports.h"

namespace kv::test {
namespace {

using ReferenceExportsOnWindows = HostTest;

TEST_F(ReferenceExportsOnWindows, GiveTheSameBytesAsOnLinux) {
  // scripts/test-windows has the Linux build write them.
  const auto references = std::filesystem::path(ExecutablePath()).replace_filename("references");
  const std::vector<ReferenceExport> exports = ReferenceExports();
  // Keeps the loop from passing on an empty list.
  EXPECT_GT(exports.size(), 20u);
  for (const ReferenceExport& reference : exports) {
    SCOPED_TRACE(reference.name);
    const std::string expected = (references / reference.name).string();
    ASSERT_TRUE(std::filesystem::is_directory(expected)) << expected << " is missing";
    const ScratchFolder folder;
    ASSERT_OK(reference.write(folder.path()));
    const FolderContents written = ReferenceContentsOf(reference, folder.path());
    // Two empty folders would also compare equal.
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(written == ReferenceContentsOf(reference, expected));
  }
}

}  // namespace
}  // namespace kv::test
