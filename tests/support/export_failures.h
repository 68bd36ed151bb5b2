// An export run again and again while the host fails it in a new place each time, or the client cancels it.
#pragma once

#include <functional>
#include <string>

#include "host/movie_exporter.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"

namespace kv::test {

struct RepeatedExport {
  ComponentInstance exporter;  // that takes the progress procedure
  // Writes the export anew, replacing what an earlier run left.
  std::function<Status()> run;
  // What the run left for a reader: a folder's files, a handle's bytes.
  std::function<FolderContents()> output;
  // Whether it writes through the host's data handlers, whose writes can be failed.
  bool writes = true;
  // A link is written in one step, and takes no progress procedure.
  bool reportsProgress = true;
  // Tries every n, however large, for a path whose own work comes late in the run, where a spread is thin.
  bool failsEveryOne = false;
};

// Fails the n-th host allocation of the export, then the n-th write, for every n up to 50 and a spread of
// the later ones up to the last (or for every n); then cancels it at each progress call. Each disturbed run
// answers an error, or success with just what an undisturbed run leaves (a failed allocation may only cost a
// cache, a cancel at a close may come too late), and afterwards the host holds as many objects as before.
inline void ExpectExportSurvivesEveryFailure(const RepeatedExport& job) {
  ProgressLog progress;
  if (job.reportsProgress) {
    ASSERT_OK(MovieExporterSetProgressProc(job.exporter, ProgressLog::Proc, &progress));
  }
  ASSERT_OK(job.run());
  const FolderContents whole = job.output();
  const size_t progressCalls = progress.calls.size();
  ASSERT_EQ(progressCalls > 0, job.reportsProgress);
  const standin::LiveObjects objects = CountedLiveObjects();

  int failurePoints = 0;
  const auto check = [&](Status status) {
    ++failurePoints;
    if (status == Status::Ok) {
      EXPECT_TRUE(job.output() == whole) << "a disturbed run reported success";
    }
    EXPECT_EQ(CountedLiveObjects(), objects);
  };
  const auto runUnwatched = [&] {
    progress = {};
    return job.run();
  };
  const auto failInTurn = [&](standin::Fallible kind, auto checkOne) {
    if (job.failsEveryOne) {
      FailEachInTurn(kind, runUnwatched, checkOne);
    } else {
      FailSampledInTurn(kind, runUnwatched, checkOne);
    }
  };
  failInTurn(standin::Fallible::Allocation, check);
  if (job.writes) {
    failInTurn(standin::Fallible::Write, [&](Status status) {
      EXPECT_NE(status, Status::Ok);
      check(status);
    });
  }

  for (size_t call = 1; call <= progressCalls; ++call) {
    SCOPED_TRACE("cancelling at progress call " + std::to_string(call));
    progress = {.cancelAtCall = call};
    const Status status = job.run();
    EXPECT_THAT(status, ::testing::AnyOf(Status::Ok, Status::UserCancelled));
    EXPECT_TRUE(progress.isOrderly());
    check(status);
  }
  if (job.reportsProgress) {
    ASSERT_OK(MovieExporterSetProgressProc(job.exporter, nullptr, nullptr));
  }
  ::testing::Test::RecordProperty("failurePoints", failurePoints);
}

}  // namespace kv::test
