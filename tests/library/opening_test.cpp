// Opening each component while the host's memory runs out.
#include "library/library_components.h"
#include "standin/memory/heap_space.h"

namespace kv::test {
namespace {

using Opening = HostTest;

// With the system heap full, the sound codecs that store themselves there first have one place to go too.
TEST_F(Opening, EveryFailedAllocationIsReportedAndLeavesNothingBehind) {
  standin::StandInSetHeapSpace(true, 0);
  const standin::LiveObjects before = CountedLiveObjects();
  int failurePoints = 0;
  ForEachLibraryComponent([&](const ExportedComponent& exported) {
    FailEachInTurn(
        standin::Fallible::Allocation, [&] { return OpenComponent(exported.component).status(); },
        [&](Status status) {
          ++failurePoints;
          EXPECT_EQ(status, Status::OutOfMemory);
          EXPECT_EQ(CountedLiveObjects(), before);
        });
  });
  RecordProperty("failurePoints", failurePoints);
}

}  // namespace
}  // namespace kv::test
