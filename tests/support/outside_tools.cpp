/*
 * Gives tests a folder of their own and runs shell commands on files in it. RunProgram writes the
 * input to a scratch file, redirects the command's three standard streams to files there, and
 * reads the results back before the folder is removed on return. RunFfmpeg does the same with
 * fixed options in front.
 */
#include "support/outside_tools.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace kv::test {

ScratchFolder::ScratchFolder() {
  std::random_device random;
  // create_directory answers false for a directory that already exists, so another name is drawn.
  // Other errors throw.
  do {
    path_ = std::filesystem::temp_directory_path() / ("kinovault-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code is used because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::vector<uint8_t> data(size);
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
  return data;
}

void WriteFile(const std::string& path, ByteSpan data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::ssize(data));
}

FolderContents ContentsOf(const std::string& folder) {
  FolderContents contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    contents[entry.path().filename().string()] = ReadFile(entry.path().string());
  return contents;
}

ProgramRun RunProgram(const std::string& command, ByteSpan input) {
  const ScratchFolder folder;
  WriteFile(folder.file("in"), input);
  // The parentheses make the redirections hold for the whole command, even when it is a pipeline
  // or a list.
  const std::string line = "(" + command + ") <'" + folder.file("in") + "' >'" + folder.file("out") +
                           "' 2>'" + folder.file("errors") + "'";
  const bool succeeded = std::system(line.c_str()) == 0;
  const std::vector<uint8_t> errors = ReadFile(folder.file("errors"));
  return {succeeded, ReadFile(folder.file("out")), {errors.begin(), errors.end()}};
}

ProgramRun RunFfmpeg(const std::string& arguments, ByteSpan input) {
  return RunProgram("ffmpeg -v error -nostdin -y -threads 1 " + arguments, input);
}

}  // namespace kv::test
