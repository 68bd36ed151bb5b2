/*
 * Writes the reference AVI movie to a scratch folder and compares it byte for byte with
 * reference.avi, which must lie beside the test program. A missing or empty reference stops the
 * test before anything is exported.
 */
#include <filesystem>

#include "platform/platform.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

using AviExportOnWindows = HostTest;

TEST_F(AviExportOnWindows, GivesTheSameBytesAsOnLinux) {
  // scripts/test-windows has the Linux build write it.
  const auto reference = std::filesystem::path(ExecutablePath()).replace_filename("reference.avi");
  const std::vector<uint8_t> expected = ReadFile(reference.string());
  ASSERT_FALSE(expected.empty()) << reference << " is missing";

  const ScratchFolder folder;
  ASSERT_OK(WriteReferenceAvi(folder.file("out.avi")));
  EXPECT_TRUE(ReadFile(folder.file("out.avi")) == expected);
}

}  // namespace
}  // namespace kv::test
