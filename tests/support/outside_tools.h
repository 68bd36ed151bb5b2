// Scratch files, and running the outside programs that judge what the library writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/byte_order.h"

namespace kv::test {

// A new folder that is removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Empty when the file cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, ByteSpan data);

// Every file in a folder, by name, with its bytes.
using FolderContents = std::map<std::string, std::vector<uint8_t>>;
FolderContents ContentsOf(const std::string& folder);

struct ProgramRun {
  // It succeeded and complained of nothing. A program that is missing does not succeed.
  bool clean() const { return succeeded && errors.empty(); }
  std::string text() const { return {output.begin(), output.end()}; }

  bool succeeded = false;
  std::vector<uint8_t> output;
  std::string errors;
};

// Runs a shell command with `input` as its standard input.
ProgramRun RunProgram(const std::string& command, ByteSpan input = {});

// Runs ffmpeg so that it reports errors and nothing else. "-" names the standard input or output.
ProgramRun RunFfmpeg(const std::string& arguments, ByteSpan input = {});

}  // namespace kv::test
