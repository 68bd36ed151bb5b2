// The most memory that the process has held, for rows that show what an export needs beyond its start.
#pragma once

#include <sys/resource.h>

#include <fstream>

namespace kv::bench {

inline long PeakKibibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Forgets the peak so far, which other rows may have set.
inline void ForgetPeak() {
  std::ofstream("/proc/self/clear_refs") << 5;
}

}  // namespace kv::bench
