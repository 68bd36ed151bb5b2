// Short exports whose bytes must be the same on every target: one for each video compressor of the library
// and one for each file type. One build writes them, and another target's tests compare their own with them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "support/outside_tools.h"

namespace kv::test {

struct ReferenceExport {
  std::string name;
  // Writes the export into an empty folder.
  std::function<Status(const std::string& folder)> write;
  // What it writes that is not made of the export itself: the folder's own path, in a link.
  bool namesItsFolder = false;
};

// Needs the host.
std::vector<ReferenceExport> ReferenceExports();

// What a reference export left in `folder`, with the folder's path, where it is named, replaced.
FolderContents ReferenceContentsOf(const ReferenceExport& reference, const std::string& folder);

}  // namespace kv::test
