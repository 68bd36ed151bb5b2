// The fixture of every test that talks to the host. It starts the stand-in with the library loaded, and
// fails a test that leaves a handle, an instance or any other host object behind.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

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
