// A program's own dealings with its files and its stop requests, which the library never needs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/platform.h"

namespace kv {
namespace {

volatile sig_atomic_t stopRequested = 0;

}  // namespace

bool MoveFileOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool MayWriteFile(const std::string& path) {
  return access(path.c_str(), W_OK) == 0;
}

// The owner first, since giving a file another owner clears its set-user and set-group bits.
bool KeepAccessOf(const std::string& replaced, const std::string& replacement) {
  struct stat old = {};
  if (stat(replaced.c_str(), &old) != 0) return false;
  const bool owned = chown(replacement.c_str(), old.st_uid, old.st_gid) == 0 ||
                     chown(replacement.c_str(), static_cast<uid_t>(-1), old.st_gid) == 0;
  return chmod(replacement.c_str(), old.st_mode & 07777) == 0 && owned;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

std::optional<FileLock> FileLock::Take(const std::string& path, bool create) {
  const int file = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (file < 0) return std::nullopt;
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    close(file);
    return std::nullopt;
  }
  return FileLock(file);
}

FileLock::FileLock(FileLock&& other) noexcept : file_(std::exchange(other.file_, -1)) {}

FileLock::~FileLock() {
  if (file_ >= 0) close(static_cast<int>(file_));
}

bool ErrorStreamIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

void CatchStopRequests() {
  struct sigaction action = {};
  action.sa_handler = [](int) { stopRequested = 1; };
  sigemptyset(&action.sa_mask);
  for (const int request : {SIGINT, SIGTERM, SIGHUP}) sigaction(request, &action, nullptr);
}

bool StopRequested() {
  return stopRequested != 0;
}

void StoppedTidily() {}

}  // namespace kv
