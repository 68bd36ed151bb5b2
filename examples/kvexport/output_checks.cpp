#include "output_checks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/components.h"
#include "host/graphics_exporter.h"
#include "platform/platform.h"
#include "staged_output.h"

namespace kv::example {
namespace {

std::vector<std::filesystem::path> SequenceFiles(const std::string& output) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(output), error)) {
    if (IsNumberedName(output, entry.path().filename().string())) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

std::string Shown(const std::filesystem::path& path) {
  return path.parent_path() == "." ? path.filename().string() : path.string();
}

// What stands where a file is to be written, when it is not a file: what a person calls it, none for a kind
// without a name of its own.
const char* KindOf(std::filesystem::file_type type) {
  using enum std::filesystem::file_type;
  if (type == fifo) return "a FIFO";
  if (type == block || type == character) return "a device";
  return type == socket ? "a socket" : nullptr;
}

// The system's words for a failure, to stand after a colon.
std::string SystemWords(const std::error_code& error) {
  std::string words = error.message();
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

// As writing to it finds the file: through a symbolic link, the file that the link names. A loop of links
// names none, and stays as it is.
std::string ReplaceFault(const std::filesystem::path& target) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(target, error);
  if (!std::filesystem::status_known(status))
    return "cannot write " + Shown(target) + ": " + SystemWords(error);
  if (std::filesystem::is_directory(status)) return Shown(target) + " is a folder, not a file";
  if (!std::filesystem::exists(status)) return {};
  if (!std::filesystem::is_regular_file(status)) {
    const char* kind = KindOf(status.type());
    return "cannot write " + Shown(target) + ": it is " + (kind ? std::string(kind) + ", " : "") +
           "not a file, so it cannot be replaced";
  }
  if (!MayWriteFile(target.string()))
    return "cannot write " + Shown(target) + ": the file may not be written (permission denied)";
  return {};
}

}  // namespace

bool WritesSequence(ComponentInstance exporter) {
  return DescribeComponent(exporter).subtype == kGraphicsExporterType;
}

std::string TargetFault(ComponentInstance exporter, const Options& options) {
  if (const std::string fault = FolderFault(options.output); !fault.empty())
    return "cannot write " + options.output + ": " + fault;
  if (!WritesSequence(exporter)) return ReplaceFault(options.output);
  for (const std::filesystem::path& file : SequenceFiles(options.output)) {
    if (std::string fault = ReplaceFault(file); !fault.empty()) return fault;
  }
  return {};
}

std::string LeftFromBefore(const std::string& output, const std::vector<std::string>& written) {
  std::vector<std::string> left;
  for (const std::filesystem::path& file : SequenceFiles(output)) {
    if (std::ranges::find(written, file.filename().string()) == written.end())
      left.push_back(file.filename().string());
  }
  if (left.empty()) return {};
  if (left.size() == 1) return left[0] + " is from an earlier export, which had more frames";
  return std::to_string(left.size()) +
         " files of an earlier export, which had more frames, stay: " + left.front() + " to " + left.back();
}

std::vector<std::string> AlreadyThere(const std::string& output, const std::vector<std::string>& written) {
  std::vector<std::string> there;
  std::error_code error;
  for (const std::string& name : written) {
    if (std::filesystem::exists(FolderOf(output) / name, error)) there.push_back(name);
  }
  return there;
}

}  // namespace kv::example
