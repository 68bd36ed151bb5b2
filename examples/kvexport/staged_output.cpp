#include "staged_output.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

namespace kv::example {
namespace {

// Inside each staging folder; no exporter writes a file of either name. The second holds the name of the
// output that the folder stages, so that what an export left there can be told from what another put there.
constexpr char kLockName[] = "kvexport.lock";
constexpr char kOutputName[] = "kvexport.output";

// A host's data handler makes its temporary files beside the file that it writes, named after it.
constexpr std::string_view kTemporarySuffix = ".temporary";

bool AllDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsStagingFolderName(const std::string& name) {
  const std::string_view prefix(kStagingPrefix);
  return name.starts_with(prefix) && AllDigits(std::string_view(name).substr(prefix.size()));
}

// What an export of `output` writes in its staging folder: the output, or its numbered files, and their
// temporary files.
bool IsStagedName(const std::string& output, const std::string& name) {
  const auto written = [&](const std::string& file) {
    return file == output || IsNumberedName(output, file);
  };
  if (written(name)) return true;
  const size_t suffix = name.rfind(kTemporarySuffix);
  return suffix != std::string::npos &&
         AllDigits(std::string_view(name).substr(suffix + kTemporarySuffix.size())) &&
         written(name.substr(0, suffix));
}

// None when the name's file is not one that kvexport wrote: a link, a folder, a FIFO, a device, or more than
// a name.
std::optional<std::string> StagedName(const std::filesystem::path& folder) {
  return ReadSmallFile((folder / kOutputName).string(), kMostFileNameBytes);
}

bool IsFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.symlink_status(error).type() == std::filesystem::file_type::regular;
}

// Removes the lock, the name of the output and the files that the export staged, and then the folder when
// nothing else is in it. A symbolic link, a folder or any other file is not the export's, and stays, with
// the folder; a line then says so. So does a lock or a name that is no file, or a name that no folder holds.
void ClearEndedFolder(const std::filesystem::path& folder, std::vector<std::string>& notes) {
  const std::optional<std::string> staged = StagedName(folder);
  std::vector<std::filesystem::path> own;
  std::vector<std::string> others;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const bool ours = name == kLockName || (name == kOutputName && staged) ||
                      (staged && !staged->empty() && IsStagedName(*staged, name));
    if (ours && IsFile(entry))
      own.push_back(entry.path());
    else
      others.push_back(name);
  }
  if (error) return;
  for (const std::filesystem::path& path : own) std::filesystem::remove(path, error);
  if (others.empty()) {
    std::filesystem::remove(folder, error);
    return;
  }
  std::ranges::sort(others);
  std::string list;
  for (const std::string& name : others) list.append(list.empty() ? "" : ", ").append(name);
  const std::filesystem::path shown = folder.parent_path() == "." ? folder.filename() : folder;
  notes.push_back("left " + shown.string() +
                  ", the folder of an ended export, since it holds what kvexport did " +
                  "not put there: " + list);
}

// A folder whose lock can be taken belongs to no running export, nor does one whose lock is no file, which
// kvexport never makes. One without a lock file is being made, or is not kvexport's, and stays; so does a
// symbolic link of that name, which is neither followed nor removed.
bool HoldsNoRunningExport(const std::filesystem::path& folder) {
  const std::filesystem::path lock = folder / kLockName;
  if (FileLock::Take(lock.string(), false)) return true;
  std::error_code error;
  const std::filesystem::file_type type = std::filesystem::symlink_status(lock, error).type();
  return !error && type != std::filesystem::file_type::regular &&
         type != std::filesystem::file_type::not_found;
}

void ClearEndedFolders(const std::filesystem::path& parent, std::vector<std::string>& notes) {
  std::error_code error;
  std::vector<std::filesystem::path> ended;
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    if (!IsStagingFolderName(entry.path().filename().string()) ||
        entry.symlink_status(error).type() != std::filesystem::file_type::directory)
      continue;
    if (HoldsNoRunningExport(entry.path())) ended.push_back(entry.path());
  }
  for (const std::filesystem::path& folder : ended) ClearEndedFolder(folder, notes);
}

}  // namespace

bool IsNumberedName(const std::string& output, const std::string& name) {
  const std::filesystem::path path(output);
  const std::string stem = path.stem().string() + ' ';
  const std::filesystem::path candidate(name);
  const std::string candidateStem = candidate.stem().string();
  const auto sameLetter = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  if (!std::ranges::equal(candidate.extension().string(), path.extension().string(), sameLetter) ||
      !candidateStem.starts_with(stem))
    return false;
  return AllDigits(std::string_view(candidateStem).substr(stem.size()));
}

std::filesystem::path LinkedFile(const std::filesystem::path& path) {
  constexpr int kMostLinks = 40;
  std::filesystem::path file = path;
  std::error_code error;
  for (int links = 0;
       links < kMostLinks && std::filesystem::is_symlink(std::filesystem::symlink_status(file, error));
       ++links) {
    const std::filesystem::path target = std::filesystem::read_symlink(file, error);
    if (error) break;
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return file;
}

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

std::optional<StagedOutput> StagedOutput::Begin(const std::string& output, bool numbered,
                                                std::string& problem, std::vector<std::string>& notes) {
  const std::filesystem::path path(output);
  // The output itself is written where a link of its name points; numbered files are looked at one by one.
  const std::filesystem::path written = numbered ? path : LinkedFile(path);
  const std::filesystem::path parent = FolderOf(written);
  problem = FolderFault(written);
  if (!problem.empty()) return std::nullopt;
  std::error_code error;
  ClearEndedFolders(parent, notes);
  const std::filesystem::path folder = parent / (kStagingPrefix + std::to_string(CurrentProcessId()));
  if (!std::filesystem::create_directory(folder, error)) {
    const std::string name = folder.filename().string();
    std::error_code kind;
    if (std::filesystem::exists(folder, kind) && !std::filesystem::is_directory(folder, kind))
      problem = "a file named " + name + " is in the way, where it stages the export";
    else if (error)
      problem = "its folder cannot take " + name + ", where it stages the export (" + error.message() + ")";
    else
      problem = "the folder " + name + ", where it stages the export, is another export's";
    return std::nullopt;
  }
  std::optional<FileLock> lock = FileLock::Take((folder / kLockName).string(), true);
  std::ofstream record;
  if (lock) {
    record.open(folder / kOutputName, std::ios::binary);
    record << path.filename().string();
    record.close();
  }
  if (!lock || !record) {
    lock.reset();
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
    const std::filesystem::path name = entry.path().filename();
    if (name != kLockName && name != kOutputName) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

std::vector<std::string> StagedOutput::names() const {
  std::vector<std::string> names;
  for (const std::filesystem::path& file : written()) names.push_back(file.filename().string());
  return names;
}

std::filesystem::path StagedOutput::targetOf(const std::filesystem::path& file) const {
  return LinkedFile(output_.parent_path() / file.filename());
}

std::string StagedOutput::commit(std::vector<std::string>& notes) {
  const std::vector<std::filesystem::path> files = written();
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    const std::filesystem::path target = targetOf(file);
    // What a loop of links ends at is a link still, which would be replaced in place of a file.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
      return target.string() + " is a loop of symbolic links, so it cannot be replaced";
    if (std::filesystem::exists(target, error) && !std::filesystem::is_regular_file(target, error))
      return target.string() + " is there and is not a file, so it cannot be replaced";
  }
  for (const std::filesystem::path& file : files) {
    const std::filesystem::path target = targetOf(file);
    const std::string shown = (output_.parent_path() / file.filename()).string();
    std::error_code error;
    const bool replaces = std::filesystem::exists(target, error);
    if (replaces && !KeepAccessOf(target.string(), file.string()))
      notes.push_back(shown + " is new, and could not keep the group of the file that it replaced");
    const uintmax_t links = replaces ? std::filesystem::hard_link_count(target, error) : 1;
    if (!MoveFileOver(file.string(), target.string())) return "cannot move the new " + shown + " into place";
    if (!error && links == 2)
      notes.push_back(shown +
                      " is new; the other hard link to the file that it replaced keeps the old content");
    if (!error && links > 2) {
      notes.push_back(shown + " is new; the " + std::to_string(links - 1) +
                      " other hard links to the file that it replaced keep the old content");
    }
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
