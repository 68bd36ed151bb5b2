// The encoders' allocator, as the host sees it: which of its memories each block comes from.
#include <gtest/gtest.h>

#include <cstring>

#include "h26x/common/encoder_memory.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

using namespace h26x;

using EncoderMemory = HostTest;

using Allocation = void* (*)(size_t);

// The kind of host object that an allocation adds, or "none" when it fails. `failing` is how many host
// allocations succeed before one fails, or -1 for none.
std::string KindMadeBy(Allocation allocate, size_t size, int failing) {
  const standin::LiveObjects before = CountedLiveObjects();
  if (failing >= 0) standin::StandInFailAfter(standin::Fallible::Allocation, failing);
  void* block = allocate(size);
  standin::StandInStopFailing(standin::Fallible::Allocation);
  if (!block) return "none";
  std::memset(block, 0xA5, size);  // the sanitizer sees an overrun of the host's block
  std::string kind;
  for (const auto& [name, count] : CountedLiveObjects()) {
    const int added = count - (before.contains(name) ? before.at(name) : 0);
    if (added != 0) kind += name + " x" + std::to_string(added);
  }
  EXPECT_OK(EncoderFree(block));
  EXPECT_EQ(CountedLiveObjects(), before);
  return kind;
}

TEST_F(EncoderMemory, SmallBlocksComeFromTheHeapAndLargeOnesFromTemporaryMemoryFirst) {
  const struct {
    Allocation allocate;
    size_t size;
    int failing;
    const char* kind;
  } kCases[] = {
      {EncoderAlloc, 32719, -1, "pointer x1"},      {EncoderAlloc, 32720, -1, "temporary handle x1"},
      {EncoderAlloc, 32720, 0, "pointer x1"},  // the heap stands in for temporary memory
      {EncoderAlloc, 0, 0, "pointer x1"},      // and the system heap for the heap
      {EncoderAllocClear, 32719, -1, "pointer x1"}, {EncoderAllocClear, 100000, -1, "temporary handle x1"},
      {EncoderAllocClear, 100000, 0, "pointer x1"}, {EncoderAllocSystem, 100000, -1, "pointer x1"},
      {EncoderAlloc, INT32_MAX, -1, "none"},  // more than any of the host's memories gives
      {EncoderAllocSystem, 10, 0, "none"},    // the system heap has no stand-in
      {EncoderAllocSystemClear, 10, 0, "none"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(KindMadeBy(c.allocate, c.size, c.failing), c.kind) << c.size << " failing " << c.failing;
  }
  EXPECT_OK(EncoderFree(nullptr));
}

}  // namespace
}  // namespace kv::test
