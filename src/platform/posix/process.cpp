// A program's own dealings with its files and its stop requests, which the library never needs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/platform.h"

namespace kv {
namespace {

volatile sig_atomic_t stopRequested = 0;

// A descriptor of the file at `path` when it is a file: no link is followed, and opening a FIFO does not wait
// for a writer. -1 for anything else.
int OpenFileAlone(const std::string& path, int flags) {
  const int file = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0) return -1;
  struct stat status = {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(file);
    return -1;
  }
  return file;
}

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

std::optional<std::string> ReadSmallFile(const std::string& path, size_t mostBytes) {
  const int file = OpenFileAlone(path, O_RDONLY);
  if (file < 0) return std::nullopt;
  // One byte more than the most tells a longer file.
  std::string bytes(mostBytes + 1, '\0');
  size_t length = 0;
  bool failed = false;
  while (length < bytes.size()) {
    const ssize_t read = ::read(file, bytes.data() + length, bytes.size() - length);
    if (read < 0 && errno == EINTR) continue;
    failed = read < 0;
    if (read <= 0) break;
    length += static_cast<size_t>(read);
  }
  close(file);
  if (failed || length > mostBytes) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::optional<FileLock> FileLock::Take(const std::string& path, bool create) {
  const int file = OpenFileAlone(path, O_RDWR | (create ? O_CREAT : 0));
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
