#include "output_checks.h"

#include <algorithm>
#include <filesystem>

#include "codecs.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "platform/platform.h"
#include "staged_output.h"

namespace kv::example {
namespace {

// A sequence's files are named after the output: its name without the extension, a blank, the frame's
// number with as many digits as the count of frames needs, and the extension, in any case.
bool OfSequence(const std::string& output, const std::string& name) {
  const std::filesystem::path path(output);
  const std::string stem = path.stem().string() + ' ';
  const std::string extension = LowerCase(path.extension().string());
  const std::filesystem::path candidate(name);
  const std::string candidateStem = candidate.stem().string();
  if (LowerCase(candidate.extension().string()) != extension || !candidateStem.starts_with(stem) ||
      candidateStem.size() == stem.size())
    return false;
  return std::ranges::all_of(candidateStem.substr(stem.size()), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::filesystem::path> SequenceFiles(const std::string& output) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(output), error)) {
    if (OfSequence(output, entry.path().filename().string())) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

std::string Shown(const std::filesystem::path& path) {
  return path.parent_path() == "." ? path.filename().string() : path.string();
}

std::string ReplaceFault(const std::filesystem::path& target) {
  std::error_code error;
  if (std::filesystem::is_directory(target, error)) return Shown(target) + " is a folder, not a file";
  if (std::filesystem::exists(target, error) && !MayWriteFile(target.string()))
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
