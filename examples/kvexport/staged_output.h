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
  // None when no folder can be made beside the output; `problem` then says why, in words for the user. An
  // output that is a symbolic link is staged beside the file that it names, which is then replaced; one that
  // is `numbered` is never written itself, and each of its numbered files is looked at on its own. What
  // exports whose process has ended left beside it is removed first, and `notes` gets a line for each of
  // their folders that stays, since it holds what kvexport did not put there.
  static std::optional<StagedOutput> Begin(const std::string& output, bool numbered, std::string& problem,
                                           std::vector<std::string>& notes);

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

  // Moves every written file beside the output, each with the mode and group of the file that it replaces,
  // over the file that a symbolic link of its name names. Empty when all went; else why not, in a sentence
  // for the user, and then nothing has moved unless a move failed half way. `notes` gets a line for each
  // replaced file whose group could not be kept, and for each that had other hard links, which keep its old
  // content.
  std::string commit(std::vector<std::string>& notes);

  // Removes the folder with all that was written, and answers the names of the files, in order.
  std::vector<std::string> discard();

 private:
  StagedOutput(std::filesystem::path output, std::filesystem::path folder, FileLock lock);

  std::vector<std::filesystem::path> written() const;
  // The file that a staged file replaces.
  std::filesystem::path targetOf(const std::filesystem::path& file) const;

  std::filesystem::path output_;
  std::filesystem::path folder_;
  std::optional<FileLock> lock_;
};

// Whether `name` is one of the numbered files that stand for `output` in a sequence: its name without the
// extension, a blank, the frame's number with as many digits as the count of frames needs, and the
// extension, in any case.
bool IsNumberedName(const std::string& output, const std::string& name);

// The file that writing to `path` writes: where it is a symbolic link, the file that the link names, and so
// on through a chain of them. The path itself when it is no link.
std::filesystem::path LinkedFile(const std::filesystem::path& path);

// The folder that `output` is written into: "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& output);

// Why that folder cannot take `output`, in words for the user: it does not exist, or is not a folder. Empty
// when it can.
std::string FolderFault(const std::filesystem::path& output);

// The name of a staging folder, which no output of kvexport can have: it has no extension.
inline constexpr char kStagingPrefix[] = ".kvexport-";

}  // namespace kv::example
