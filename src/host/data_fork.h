// Reading and writing the data part of a file without a data handler, and the file's type and creator.
#pragma once

#include <cstdint>

#include "host/files.h"

namespace kv {

using DataFork = struct DataForkRecord*;

struct FileInfo {
  FourCC type = 0;
  FourCC creator = 0;
  uint8_t reserved[8] = {};
};

// clang-format off
inline constexpr FileRoutine<0x30, Status(const FileSpec&, FileInfo*)> HostGetFileInfo;
inline constexpr FileRoutine<0x31, Status(const FileSpec&, const FileInfo&)> HostSetFileInfo;
// The file must exist. Writes begin at its start, and each goes on where the last one ended.
inline constexpr FileRoutine<0x32, Status(const FileSpec&, FilePermission, DataFork*)> HostOpenFileDataFork;
// Reads on from where the last read ended; `size` comes back as the bytes read, and EndOfData when that is
// fewer than asked for.
inline constexpr FileRoutine<0x33, Status(DataFork, uint8_t* data, size_t* size)> HostReadFile;
inline constexpr FileRoutine<0x34, Status(DataFork, const uint8_t* data, size_t size)> HostWriteFile;
inline constexpr FileRoutine<0x35, Status(DataFork, size_t size)> HostSetFileLength;
// A write that only reached a buffer may fail as late as this.
inline constexpr FileRoutine<0x36, Status(DataFork)> HostCloseFile;
// clang-format on

using OwnedDataFork = Owned<DataFork, HostCloseFile>;

}  // namespace kv
