/*
 * Checks which reads and writes of a property are refused, and with what status, and that a
 * listener is called for its own property only between add and remove. Both tests describe the
 * property through With, so that little but the flags varies.
 */
#include "host/properties.h"

#include "support/host_test.h"

namespace kv::test {
namespace {

using Properties = HostTest;

ComponentPropertyInfo With(uint32_t flags, FourCC id = "valu"_4cc) {
  return {"clas"_4cc, id, "long"_4cc, 4, flags};
}

TEST_F(Properties, RequestsAreRefusedByFlagsAndSize) {
  int64_t value = 0;
  // A row holds flags, size, pointer and the status expected of a get and of a set. For this
  // 4-byte property a size of 8 passes and 3 does not; 0x8 alone allows the get, 0x2 alone the
  // set.
  const std::tuple<uint32_t, uint32_t, void*, int, int> cases[] = {
      {0xA, 4, &value, 0, 0},        {0xA, 8, &value, 0, 0},     {0xA, 3, &value, -2184, -210},
      {0xA, 4, nullptr, -50, -50},   {0x8, 4, &value, 0, -2191}, {0x2, 4, &value, -2183, 0},
      {0xF, 4, &value, -2200, -2200}};
  for (const auto& [flags, size, pointer, get, set] : cases) {
    EXPECT_EQ(CheckPropertyGet(With(flags), size, pointer), Status{get}) << flags << " " << size;
    EXPECT_EQ(CheckPropertySet(With(flags), size, pointer), Status{set}) << flags << " " << size;
  }
}

TEST_F(Properties, ListenersHearTheirOwnPropertyUntilTheyAreRemoved) {
  const PropertyListenerProc count = [](ComponentInstance, FourCC, FourCC, RefCon calls) {
    ++*static_cast<int*>(calls);
  };
  int calls = 0;
  PropertyListeners listeners;
  EXPECT_EQ(listeners.add(With(kPropertyReadable), count, &calls), Status::Unsupported);
  // The second round shows that a listener can be added again after the last one was removed.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_OK(listeners.add(With(kPropertyAllowsListeners), count, &calls));
    listeners.notify({}, "clas"_4cc, "othr"_4cc);
    listeners.notify({}, "clas"_4cc, "valu"_4cc);
    ASSERT_OK(listeners.remove("clas"_4cc, "valu"_4cc, count, &calls));
    listeners.notify({}, "clas"_4cc, "valu"_4cc);
    EXPECT_EQ(calls, round);
  }
  standin::LiveObjects live;
  standin::StandInCountLiveObjects(&live);
  // Since listeners is still in scope, a count of 0 means that the collection went with its last
  // listener, not with the destructor.
  EXPECT_EQ(live["property listener collection"], 0);
}

}  // namespace
}  // namespace kv::test
