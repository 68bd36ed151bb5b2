// An export is written into a folder of its own beside the output, and its files are moved over their
// namesakes only once it has succeeded, so that a failed or stopped export leaves the output's folder as it
// was: no file that was there loses its bytes, and none appears. An image sequence is many files, all staged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::example {

class StagedOutput {
 public:
  // None when no folder can be made beside the output.
  static std::optional<StagedOutput> Begin(const std::string& output);

  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  StagedOutput& operator=(StagedOutput&&) = delete;
  // Discards what was not committed.
  ~StagedOutput();

  // Where the exporter writes: the output's own name, inside the staging folder.
  std::string path() const { return (folder_ / output_.filename()).string(); }

  // Moves every written file beside the output. Empty when all went; else why not, in a sentence for the
  // user, and then nothing has moved unless a move failed half way.
  std::string commit();

  // Removes the folder with all that was written, and answers the names of the files, in order.
  std::vector<std::string> discard();

 private:
  StagedOutput(std::filesystem::path output, std::filesystem::path folder);

  std::vector<std::filesystem::path> written() const;

  std::filesystem::path output_;
  std::filesystem::path folder_;
};

}  // namespace kv::example
