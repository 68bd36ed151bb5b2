// An export run again and again while the host fails it in a new place each time, or the client cancels it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/value_bytes.h"
#include "host/movie_exporter.h"
#include "support/outside_tools.h"

namespace kv::test {

// Every file in a folder, by name, with its bytes.
using FolderContents = std::map<std::string, Bytes>;
FolderContents ContentsOf(const ScratchFolder& folder);

struct RepeatedExport {
  ComponentInstance exporter;
  // Writes the export anew, replacing what an earlier run left.
  std::function<Status()> run;
  // What the run left for a reader: a folder's files, a handle's bytes.
  std::function<FolderContents()> output;
  // Whether it writes through the host's data handlers, whose writes can be failed.
  bool writes = true;
};

// Fails the n-th host allocation of the export, then the n-th write, for every n up to 50 and a spread of
// the later ones up to the last; then cancels it at each progress call. Each disturbed run answers an error,
// or success with just what an undisturbed run leaves (a failed allocation may only cost a cache, a cancel
// at a close may come too late), and afterwards the host holds as many objects as before.
void ExpectExportSurvivesEveryFailure(const RepeatedExport& job);

}  // namespace kv::test
