#include "staged_output.h"

#include <algorithm>
#include <utility>

namespace kv::example {
namespace {

// Inside each staging folder; no exporter writes a file of this name.
constexpr char kLockName[] = "kvexport.lock";

bool IsStagingFolderName(const std::string& name) {
  const std::string_view prefix(kStagingPrefix);
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         std::ranges::all_of(name.substr(prefix.size()), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder whose lock can be taken belongs to no running export. One without a lock file is being made, or
// is not kvexport's, and stays.
void RemoveAbandonedFolders(const std::filesystem::path& parent) {
  std::error_code error;
  std::vector<std::filesystem::path> abandoned;
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    if (!IsStagingFolderName(entry.path().filename().string()) || !entry.is_directory(error)) continue;
    if (FileLock::Take((entry.path() / kLockName).string(), false)) abandoned.push_back(entry.path());
  }
  for (const std::filesystem::path& folder : abandoned) std::filesystem::remove_all(folder, error);
}

}  // namespace

std::filesystem::path FolderOf(const std::filesystem::path& output) {
  return output.parent_path().empty() ? "." : output.parent_path();
}

std::string FolderFault(const std::filesystem::path& output) {
  const std::filesystem::path folder = FolderOf(output);
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  return "the folder " + folder.string() +
         (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist");
}

StagedOutput::StagedOutput(std::filesystem::path output, std::filesystem::path folder, FileLock lock)
    : output_(std::move(output)), folder_(std::move(folder)), lock_(std::move(lock)) {}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : output_(std::move(other.output_)),
      folder_(std::exchange(other.folder_, {})),
      lock_(std::exchange(other.lock_, std::nullopt)) {}

StagedOutput::~StagedOutput() {
  if (!folder_.empty()) discard();
}

std::optional<StagedOutput> StagedOutput::Begin(const std::string& output, std::string& problem) {
  const std::filesystem::path path(output);
  const std::filesystem::path parent = FolderOf(path);
  problem = FolderFault(path);
  if (!problem.empty()) return std::nullopt;
  std::error_code error;
  RemoveAbandonedFolders(parent);
  const std::filesystem::path folder = parent / (kStagingPrefix + std::to_string(CurrentProcessId()));
  if (!std::filesystem::create_directory(folder, error)) {
    const std::string name = folder.filename().string();
    if (std::filesystem::exists(folder) && !std::filesystem::is_directory(folder))
      problem = "a file named " + name + " is in the way, where it stages the export";
    else if (error)
      problem = "its folder cannot take " + name + ", where it stages the export (" + error.message() + ")";
    else
      problem = "the folder " + name + ", where it stages the export, is another export's";
    return std::nullopt;
  }
  std::optional<FileLock> lock = FileLock::Take((folder / kLockName).string(), true);
  if (!lock) {
    std::filesystem::remove_all(folder, error);
    problem = "its folder cannot take a new file in " + folder.filename().string();
    return std::nullopt;
  }
  return StagedOutput(path, folder, std::move(*lock));
}

std::vector<std::filesystem::path> StagedOutput::written() const {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    if (entry.path().filename() != kLockName) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

std::vector<std::string> StagedOutput::names() const {
  std::vector<std::string> names;
  for (const std::filesystem::path& file : written()) names.push_back(file.filename().string());
  return names;
}

std::string StagedOutput::commit(std::vector<std::string>& notes) {
  const std::filesystem::path parent = output_.parent_path();
  const std::vector<std::filesystem::path> files = written();
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    const std::filesystem::path target = parent / file.filename();
    if (std::filesystem::exists(target, error) && !std::filesystem::is_regular_file(target, error))
      return target.string() + " is there and is not a file, so it cannot be replaced";
  }
  for (const std::filesystem::path& file : files) {
    const std::filesystem::path target = parent / file.filename();
    std::error_code error;
    if (std::filesystem::exists(target, error) && !KeepAccessOf(target.string(), file.string()))
      notes.push_back(target.string() + " is new, and could not keep the group of the file that it replaced");
    if (!MoveFileOver(file.string(), target.string()))
      return "cannot move the new " + target.string() + " into place";
  }
  return {};
}

std::vector<std::string> StagedOutput::discard() {
  std::vector<std::string> removed;
  for (const std::filesystem::path& file : written()) {
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) removed.push_back(file.filename().string());
  }
  // Windows removes no file that is open.
  lock_.reset();
  std::error_code error;
  std::filesystem::remove_all(std::exchange(folder_, {}), error);
  return removed;
}

}  // namespace kv::example
