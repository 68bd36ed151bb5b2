// Notes the host routines that are called while a test runs, with their arguments as the words passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_routine.h"
#include "standin/controls.h"

namespace kv::test {

class HostCallLog {
 public:
  struct Selector {
    uint32_t selector;
  };

  // A component call made through the host, for the queries below.
  template <class Call>
  static constexpr Selector Through(Call call) {
    return {standin::kComponentCallRecord | static_cast<uint16_t>(call.selector)};
  }

  // Where in calls() the first call of the routine from `from` on lies whose arguments `match` takes;
  // npos when there is none.
  static constexpr size_t npos = SIZE_MAX;
  template <class Routine, class Match>
  size_t find(Routine routine, Match match, size_t from = 0) const {
    for (size_t i = from; i < calls_.size(); ++i) {
      if (calls_[i].selector == routine.selector && match(calls_[i].arguments)) return i;
    }
    return npos;
  }
  template <class Routine>
  size_t find(Routine routine, size_t from = 0) const {
    return find(
        routine, [](const std::vector<uint64_t>&) { return true; }, from);
  }
  // The last such call; npos when there is none.
  template <class Routine>
  size_t findLast(Routine routine) const {
    for (size_t i = calls_.size(); i-- > 0;) {
      if (calls_[i].selector == routine.selector) return i;
    }
    return npos;
  }

  HostCallLog() { standin::StandInRecordHostCalls(&calls_); }
  ~HostCallLog() { stop(); }
  HostCallLog(const HostCallLog&) = delete;
  HostCallLog& operator=(const HostCallLog&) = delete;

  void stop() { standin::StandInRecordHostCalls(nullptr); }
  void clear() { calls_.clear(); }

  // The arguments of each call of the routine, in order.
  template <class Routine>
  std::vector<std::vector<uint64_t>> of(Routine routine) const {
    std::vector<std::vector<uint64_t>> found;
    for (const standin::HostCall& call : calls_) {
      if (call.selector == routine.selector) found.push_back(call.arguments);
    }
    return found;
  }

  // Which of these routines were called, in the order of their calls: each by its place in the list.
  template <class... Routines>
  std::vector<int> order(Routines... routines) const {
    const uint32_t selectors[] = {routines.selector...};
    std::vector<int> found;
    for (const standin::HostCall& call : calls_) {
      for (int i = 0; i < static_cast<int>(sizeof...(routines)); ++i) {
        if (call.selector == selectors[i]) found.push_back(i);
      }
    }
    return found;
  }

  // The instance and the slots of each call of the component selector made through the host, in order.
  std::vector<std::vector<uint64_t>> componentCalls(int16_t selector) const {
    return of(Selector{standin::kComponentCallRecord | static_cast<uint16_t>(selector)});
  }

  const std::vector<standin::HostCall>& calls() const { return calls_; }

 private:
  std::vector<standin::HostCall> calls_;
};

}  // namespace kv::test
