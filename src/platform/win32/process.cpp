// A program's own dealings with its files and its stop requests, which the library never needs.
#include <io.h>
#include <windows.h>

#include <cstdio>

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
