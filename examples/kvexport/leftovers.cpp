/*
 * Lists the output's folder once at construction and again at removal, then deletes the files
 * matching the export's naming pattern that are new or differ in size or write time.
 */
#include "leftovers.h"

#include <algorithm>
#include <cctype>

namespace kv::example {

// current() reads output_, so output_ must stay declared ahead of before_.
ExportedFiles::ExportedFiles(const std::string& output) : output_(output), before_(current()) {}

bool ExportedFiles::mayBeWritten(const std::filesystem::path& file) const {
  if (file.filename() == output_.filename()) return true;
  if (file.extension() != output_.extension()) return false;
  std::string name = file.stem().string();
  const std::string stem = output_.stem().string();
  if (!name.starts_with(stem)) return false;
  name.erase(0, stem.size());
  // For "clip.png", "clip 01.png" leaves "01" and passes, while "clip2b.png" leaves "2b" and
  // fails.
  if (name.starts_with(' ')) name.erase(0, 1);
  return !name.empty() && std::ranges::all_of(name, [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::map<std::filesystem::path, ExportedFiles::Seen> ExportedFiles::current() const {
  std::map<std::filesystem::path, Seen> files;
  std::error_code error;
  // A bare file name has an empty parent path, which cannot be iterated.
  const std::filesystem::path folder = output_.parent_path().empty() ? "." : output_.parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error) || !mayBeWritten(entry.path())) continue;
    files[entry.path()] = {entry.file_size(error), entry.last_write_time(error)};
  }
  return files;
}

std::vector<std::string> ExportedFiles::removeWritten() const {
  std::vector<std::string> removed;
  for (const auto& [file, seen] : current()) {
    const auto old = before_.find(file);
    std::error_code error;
    // A file that could not be removed is left out of the answer.
    if ((old == before_.end() || !(old->second == seen)) && std::filesystem::remove(file, error))
      removed.push_back(file.filename().string());
  }
  return removed;
}

}  // namespace kv::example
