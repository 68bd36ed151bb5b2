#include "standin/core/accounting.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "standin/core/services.h"

namespace kv::standin {
namespace {

struct Census {
  std::mutex mutex;
  std::map<std::string_view, int> counts;
};

// Never destroyed: counted objects may outlive this file's statics.
Census& TheCensus() {
  static Census& census = *new Census;
  return census;
}

void Count(const char* kind, int change) {
  const std::lock_guard lock(TheCensus().mutex);
  TheCensus().counts[kind] += change;
}

void CountLiveObjects(LiveObjects* objects) {
  const std::lock_guard lock(TheCensus().mutex);
  objects->clear();
  for (const auto& [kind, count] : TheCensus().counts) {
    if (count != 0) objects->emplace(kind, count);
  }
}

struct PlannedFailure {
  std::atomic<bool> armed = false;
  std::atomic<int64_t> successesLeft = 0;  // negative once it has struck
};

PlannedFailure& FailureOf(Fallible kind) {
  static std::array<PlannedFailure, 2> failures;
  return failures[static_cast<size_t>(kind)];
}

void FailAfter(Fallible kind, int32_t successes) {
  FailureOf(kind).successesLeft = successes;
  FailureOf(kind).armed = true;
}

bool StopFailing(Fallible kind) {
  return FailureOf(kind).armed.exchange(false) && FailureOf(kind).successesLeft < 0;
}

std::vector<void (*)()>& ResetActions() {
  static std::vector<void (*)()> actions;
  return actions;
}

void Reset() {
  StopFailing(Fallible::Allocation);
  StopFailing(Fallible::Write);
  for (const auto action : ResetActions()) action();
}

const Services kServices{
    Serve(StandInReset, Reset),
    Serve(StandInCountLiveObjects, CountLiveObjects),
    Serve(StandInFailAfter, FailAfter),
    Serve(StandInStopFailing, StopFailing),
};

}  // namespace

Counted::Counted(const char* kind) : kind_(kind) {
  Count(kind_, +1);
}

Counted::~Counted() {
  Count(kind_, -1);
}

bool ShouldFail(Fallible kind) {
  return FailureOf(kind).armed && FailureOf(kind).successesLeft-- == 0;
}

OnReset::OnReset(void (*reset)()) {
  ResetActions().push_back(reset);
}

}  // namespace kv::standin
