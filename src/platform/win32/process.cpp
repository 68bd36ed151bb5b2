// A program's own dealings with its files and its stop requests, which the library never needs.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <utility>

#include "platform/platform.h"

namespace kv {
namespace {

// Windows gives a closing console's handler five seconds before it ends the process.
constexpr DWORD kTidyingMilliseconds = 4500;

volatile LONG stopRequested = 0;
HANDLE tidied = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&stopRequested, 1);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      InterlockedExchange(&stopRequested, 1);
      if (tidied) WaitForSingleObject(tidied, kTidyingMilliseconds);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool MoveFileOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// The read-only attribute refuses every writer, whatever the file's access list allows.
bool MayWriteFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// A file that may be written has no read-only attribute to keep; the others (hidden, not indexed ...) stay.
bool KeepAccessOf(const std::string& replaced, const std::string& replacement) {
  const DWORD attributes = GetFileAttributesA(replaced.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesA(replacement.c_str(), attributes) != 0;
}

uint32_t CurrentProcessId() {
  return GetCurrentProcessId();
}

namespace {

// A handle of the file at `path` when it is a file on a disk: a link or another reparse point is opened
// itself and refused, and so is a folder, a pipe or a device.
HANDLE OpenFileAlone(const std::string& path, DWORD access, DWORD sharing, DWORD disposition) {
  const HANDLE file = CreateFileA(path.c_str(), access, sharing, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION information = {};
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & kNotAFile) != 0) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path, size_t mostBytes) {
  const HANDLE file = OpenFileAlone(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // One byte more than the most tells a longer file.
  std::string bytes(mostBytes + 1, '\0');
  DWORD length = 0;
  const bool read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &length, nullptr) != 0;
  CloseHandle(file);
  if (!read || length > mostBytes) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// A file opened without sharing cannot be opened again until its handle is closed, which the system does when
// the process ends.
std::optional<FileLock> FileLock::Take(const std::string& path, bool create) {
  const HANDLE file =
      OpenFileAlone(path, GENERIC_READ | GENERIC_WRITE, 0, create ? OPEN_ALWAYS : OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return FileLock(reinterpret_cast<intptr_t>(file));
}

FileLock::FileLock(FileLock&& other) noexcept : file_(std::exchange(other.file_, -1)) {}

FileLock::~FileLock() {
  if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
}

bool ErrorStreamIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void CatchStopRequests() {
  tidied = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
  return InterlockedCompareExchange(&stopRequested, 0, 0) != 0;
}

void StoppedTidily() {
  if (tidied) SetEvent(tidied);
}

}  // namespace kv
