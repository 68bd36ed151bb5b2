#include "staged_output.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace kv::example {
namespace {

// More exports of one output at a time would be a mistake, but each still gets a folder of its own.
constexpr int kMostFolders = 100;

}  // namespace

StagedOutput::StagedOutput(std::filesystem::path output, std::filesystem::path folder)
    : output_(std::move(output)), folder_(std::move(folder)) {}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : output_(std::move(other.output_)), folder_(std::exchange(other.folder_, {})) {}

StagedOutput::~StagedOutput() {
  if (!folder_.empty()) discard();
}

std::optional<StagedOutput> StagedOutput::Begin(const std::string& output) {
  const std::filesystem::path path(output);
  const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  std::string name(1, '.');
  name.append(path.filename().string()).append(".kvexport");
  for (int number = 1; number <= kMostFolders; ++number) {
    std::filesystem::path folder = parent / (number == 1 ? name : name + std::to_string(number));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return StagedOutput(path, std::move(folder));
    if (error) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> StagedOutput::written() const {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) files.push_back(entry.path());
  std::ranges::sort(files);
  return files;
}

std::string StagedOutput::commit() {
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
  std::error_code error;
  std::filesystem::remove_all(std::exchange(folder_, {}), error);
  return removed;
}

}  // namespace kv::example
