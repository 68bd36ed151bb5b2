/*
 * Runs an export once undisturbed to learn its output, its number of progress calls and the host's
 * object count, then repeats it with failing allocations, failing writes and cancellations. The
 * same check follows every disturbed run, so all of them are held to that first run's results.
 */
#include "support/export_failures.h"

#include <filesystem>

#include "support/exporting.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

standin::LiveObjects CountLiveObjects() {
  standin::LiveObjects objects;
  standin::StandInCountLiveObjects(&objects);
  return objects;
}

}  // namespace

// Keyed by file name, so two listings compare equal whatever order the directory yields its
// entries in.
FolderContents ContentsOf(const ScratchFolder& folder) {
  FolderContents contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    contents[entry.path().filename().string()] = ReadFile(entry.path().string());
  return contents;
}

void ExpectExportSurvivesEveryFailure(const RepeatedExport& job) {
  ProgressLog progress;
  ASSERT_OK(MovieExporterSetProgressProc(job.exporter, ProgressLog::Proc, &progress));
  ASSERT_OK(job.run());
  const FolderContents whole = job.output();
  const size_t progressCalls = progress.calls.size();
  ASSERT_GT(progressCalls, 0u);
  // Counted after the first run, so objects that run leaves alive belong to the baseline and do
  // not look like leaks later.
  const standin::LiveObjects objects = CountLiveObjects();

  int failurePoints = 0;
  const auto check = [&](Status status) {
    ++failurePoints;
    if (status == Status::Ok) {
      EXPECT_TRUE(job.output() == whole) << "a disturbed run reported success";
    }
    EXPECT_EQ(CountLiveObjects(), objects);
  };
  const auto runUnwatched = [&] {
    // Assigned in place because the exporter holds this log's address; it also clears any
    // cancellation.
    progress = {};
    return job.run();
  };
  FailSampledInTurn(standin::Fallible::Allocation, runUnwatched, check);
  if (job.writes) {
    FailSampledInTurn(standin::Fallible::Write, runUnwatched, [&](Status status) {
      // A failed write must surface as an error, while check alone also accepts success with the
      // complete output.
      EXPECT_NE(status, Status::Ok);
      check(status);
    });
  }

  // Counts from 1, since ProgressLog compares the number after recording the call.
  for (size_t call = 1; call <= progressCalls; ++call) {
    SCOPED_TRACE("cancelling at progress call " + std::to_string(call));
    progress = {.cancelAtCall = call};
    const Status status = job.run();
    EXPECT_THAT(status, ::testing::AnyOf(Status::Ok, Status::UserCancelled));
    EXPECT_TRUE(progress.isOrderly());
    check(status);
  }
  // The log is a local variable, so the exporter must let go of its address before this function
  // returns.
  ASSERT_OK(MovieExporterSetProgressProc(job.exporter, nullptr, nullptr));
  ::testing::Test::RecordProperty("failurePoints", failurePoints);
}

}  // namespace kv::test
