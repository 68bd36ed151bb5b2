// A program's own dealings with its files and its stop requests, which the library never needs.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace kv {
namespace {

volatile sig_atomic_t stopRequested = 0;

}  // namespace

bool MoveFileOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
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
