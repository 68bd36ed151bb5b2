// An export is written into a folder of its own beside the output, and its files are moved over their
// namesakes only once it has succeeded, so that a failed or stopped export leaves the output's folder as it
// was: no file that was there loses its bytes, and none appears. An image sequence is many files, all staged.
//
// The folder is named after the process, not the output, so that any name that the output's folder can take
// can be staged. It holds a lock that the system lets go when the process ends, however it ends, so that a
// later export can tell the folder of a killed export from that of one still running, and remove it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kv::example {

class StagedOutput {
 public:
  // None when no folder can be made beside the output; `problem` then says why, in words for the user.
  // Folders left by exports whose process has ended are removed first.
  static std::optional<StagedOutput> Begin(const std::string& output, std::string& problem);

  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  StagedOutput& operator=(StagedOutput&&) = delete;
  // Discards what was not committed.
  ~StagedOutput();

  // Where the exporter writes: the output's own name, inside the staging folder.
  std::string path() const { return (folder_ / output_.filename()).string(); }

  // The names of the files written so far, in order.
  std::vector<std::string> names() const;

  // Moves every written file beside the output, each with the mode and group of the file that it replaces.
  // Empty when all went; else why not, in a sentence for the user, and then nothing has moved unless a move
  // failed half way. `notes` gets a line for each replaced file whose group could not be kept.
  std::string commit(std::vector<std::string>& notes);

  // Removes the folder with all that was written, and answers the names of the files, in order.
  std::vector<std::string> discard();

 private:
  StagedOutput(std::filesystem::path output, std::filesystem::path folder, FileLock lock);

  std::vector<std::filesystem::path> written() const;

  std::filesystem::path output_;
  std::filesystem::path folder_;
  std::optional<FileLock> lock_;
};

// The folder that `output` is written into: "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& output);

// Why that folder cannot take `output`, in words for the user: it does not exist, or is not a folder. Empty
// when it can.
std::string FolderFault(const std::filesystem::path& output);

// The name of a staging folder, which no output of kvexport can have: it has no extension.
inline constexpr char kStagingPrefix[] = ".kvexport-";

}  // namespace kv::example
