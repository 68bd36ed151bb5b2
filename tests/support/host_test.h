// The fixture of every test that talks to the host. It starts the stand-in with the library loaded, and
// fails a test that leaves a handle, an instance or any other host object behind.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "base/status.h"
#include "host/components.h"
#include "standin/client/start_host.h"
#include "standin/controls.h"
#include "support/must.h"

#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), ::kv::Status::Ok)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), ::kv::Status::Ok)

namespace kv {

inline void PrintTo(Status status, std::ostream* out) {
  *out << static_cast<int32_t>(status) << " (" << StatusText(status) << ")";
}

namespace test {

// Opens a test's own component that wraps one of the library's, `Globals::kWrapped`, as `Globals::inner`.
template <class Globals>
Status OpenWrapping(ComponentInstance self) {
  KV_TRY_ASSIGN(Globals * globals, NewInstanceStorage<Globals>(self));
  KV_TRY_ASSIGN(globals->inner, OpenComponent(HostFindNextComponent({}, Globals::kWrapped)));
  return Status::Ok;
}

// Objects are counted before a derived fixture's members are made, and again after they are gone.
class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    Must(standin::StartHost());
    standin::StandInCountLiveObjects(&before_);
  }

  ~HostTest() override {
    standin::StandInReset();
    standin::LiveObjects after;
    standin::StandInCountLiveObjects(&after);
    EXPECT_EQ(after, before_) << "host objects have leaked";
  }

 private:
  standin::LiveObjects before_;
};

inline standin::LiveObjects CountedLiveObjects() {
  standin::LiveObjects objects;
  standin::StandInCountLiveObjects(&objects);
  return objects;
}

// Runs `work` with its first operation of the kind failing, then its second and so on, until a run needs
// fewer; that run must succeed. `work` answers a status, and `check` is given that of each disturbed run.
template <class Work, class Check>
void FailEachInTurn(standin::Fallible kind, Work work, Check check) {
  for (int32_t successes = 0;; ++successes) {
    SCOPED_TRACE("failing after " + std::to_string(successes));
    standin::StandInFailAfter(kind, successes);
    const Status status = work();
    if (!standin::StandInStopFailing(kind)) {
      EXPECT_OK(status);
      EXPECT_GT(successes, 0) << "nothing could fail";
      return;
    }
    check(status);
  }
}

// As FailEachInTurn, but past the first 50 operations it tries only a spread of them, and the last ones.
template <class Work, class Check>
void FailSampledInTurn(standin::Fallible kind, Work work, Check check) {
  constexpr int32_t kEveryOneUpTo = 50, kSpread = 40, kLastOnes = 10;
  // Answers whether the run had that many operations, and so was disturbed.
  const auto failAfter = [&](int32_t successes) {
    SCOPED_TRACE("failing after " + std::to_string(successes));
    standin::StandInFailAfter(kind, successes);
    const Status status = work();
    const bool struck = standin::StandInStopFailing(kind);
    if (struck) check(status);
    return struck;
  };
  for (int32_t successes = 0; successes < kEveryOneUpTo; ++successes) {
    if (failAfter(successes)) continue;
    EXPECT_GT(successes, 0) << "nothing could fail";
    return;
  }
  // The run has between `reached` and `beyond` operations.
  int32_t reached = kEveryOneUpTo, beyond = 2 * kEveryOneUpTo;
  while (failAfter(beyond - 1)) std::tie(reached, beyond) = std::pair(beyond, 2 * beyond);
  while (beyond - reached > 1) {
    const int32_t middle = reached + (beyond - reached) / 2;
    (failAfter(middle - 1) ? reached : beyond) = middle;
  }
  for (int32_t step = 1; step <= kSpread; ++step)
    failAfter(kEveryOneUpTo + (reached - kEveryOneUpTo) * step / kSpread);
  for (int32_t last = std::max(kEveryOneUpTo, reached - kLastOnes); last < reached; ++last) failAfter(last);
  standin::StandInFailAfter(kind, reached);
  EXPECT_OK(work());
  EXPECT_FALSE(standin::StandInStopFailing(kind));
}

// Every host allocation that `work` makes, when it fails, must make `work` answer so.
template <class Work>
void ExpectSurvivesAllocationFailures(Work work) {
  FailEachInTurn(standin::Fallible::Allocation, work,
                 [](Status status) { EXPECT_EQ(status, Status::OutOfMemory); });
}

// Calls a selector without parameters, to see whether it is refused or passed on.
inline Status CallSelector(ComponentInstance instance, int16_t selector) {
  ComponentCallBlock block{0, 0, selector, {}};
  return CallComponent(instance, &block);
}

}  // namespace test
}  // namespace kv
