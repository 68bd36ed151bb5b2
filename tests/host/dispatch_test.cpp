// The routine table's shapes, on components made for the purpose.
#include "host/routine_table.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

constexpr ComponentCall<1, int32_t(int16_t, bool, const int32_t*)> Sum;
constexpr ComponentCall<2, Status()> Exhaust;
constexpr ComponentCall<3, Status(ComponentInstance)> SetOther;

struct Globals {
  ComponentInstance self;
  ComponentInstance other;
};

int32_t SumRoutine(int16_t small, bool flag, const int32_t* pointed) {
  return small + flag + *pointed;
}

// The exception must not get past the dispatcher: the caller is to see Status::OutOfMemory.
Status ExhaustRoutine() {
  throw std::bad_alloc();
}

// A routine may take the instance's Globals ahead of the call's own parameters or, like
// SumRoutine, do without them. The other instance is only stored, not owned: echo_ holds it and
// outlives the components that a test body opens.
Status SetOtherRoutine(Globals& globals, ComponentInstance other) {
  globals.other = other;
  return Status::Ok;
}

constexpr auto kCommon =
    RoutineGroup(On<ComponentOpen, OpenWithInstanceStorage<Globals>>,
                 On<ComponentClose, CloseFreeInstanceStorage<Globals>>, On<Sum, SumRoutine>,
                 On<Exhaust, ExhaustRoutine>, On<SetOther, SetOtherRoutine>);
constexpr auto kPlain = RoutineTable<Globals>(kCommon);
// Refuse takes an inclusive range, -15 to 10, within which the routines of kCommon still run and
// PassOn<6> makes an exception. So 5 is refused, while -16, 6 and 11 go to the delegate.
constexpr auto kDelegating = RoutineTable<Globals>(kCommon, PassOn<6>, Refuse<-15, 10>,
                                                   DelegateTo<&Globals::other>, CanDoAsksDelegate);
constexpr auto kOverridden = RoutineTable<Globals>(kCommon, OverriddenBy<&Globals::other>);

static_assert(kPlain.lookUp(Exhaust.selector).parameterInfo == 0xF0);
// Each parameter adds two bits above the 0xF0 that Exhaust has without any, the first parameter
// lowest: 10 for the int16_t, 01 for the bool, 11 for the pointer.
static_assert(kPlain.lookUp(Sum.selector).parameterInfo == 0b11'01'10'1111'0000);

constexpr int32_t kEchoBase = 1000;

// Answers every request with a number that shows which it was.
int32_t EchoEntry(ComponentCallBlock* block, void*) {
  // Opening has to answer 0, as any other number would be taken for an error and no instance would
  // come back.
  const bool opensOrCloses =
      block->selector == ComponentOpen.selector || block->selector == ComponentClose.selector;
  return opensOrCloses ? 0 : kEchoBase + block->selector;
}

class Dispatch : public HostTest {
 protected:
  static OwnedComponent open(ComponentEntry entry) {
    return Must(OpenComponent(standin::StandInRegisterComponent({{"test"_4cc}}, entry)));
  }
  static int32_t call(ComponentInstance instance, int16_t selector) {
    return static_cast<int32_t>(CallSelector(instance, selector));
  }

  OwnedComponent echo_ = open(EchoEntry);
};

TEST_F(Dispatch, ATableRunsItsRoutinesAndRefusesTheRest) {
  const OwnedComponent plain = open(DispatchComponentCall<kPlain>);
  const int32_t hundred = 100;
  EXPECT_EQ(Sum(plain, -7, true, &hundred), 94);
  EXPECT_EQ(Exhaust(plain), Status::OutOfMemory);
  for (const int16_t selector : {-32768, -4, 0, 4, 32767}) {
    EXPECT_EQ(static_cast<uint32_t>(call(plain, selector)), 0x80008002u);
    EXPECT_EQ(ComponentCanDo(plain, selector), 0);
  }
  for (const int16_t selector : {-3, -2, -1, 1}) EXPECT_EQ(ComponentCanDo(plain, selector), 1);
}

TEST_F(Dispatch, BitsAboveANarrowParameterAreIgnored) {
  const OwnedComponent plain = open(DispatchComponentCall<kPlain>);
  const int32_t zero = 0;
  // The int16_t keeps the low 16 bits of 0xABCD0005, which are 5, and the bool the low 8 bits of
  // 0x100, which are 0, so the sum is 5 + 0 + 0.
  ComponentCallBlock block{0, 12, Sum.selector, {0xABCD0005, 0x100, reinterpret_cast<Slot>(&zero)}};
  EXPECT_EQ(static_cast<int32_t>(CallComponent(plain, &block)), 5);
}

TEST_F(Dispatch, TheDelegateGetsWhatIsNotRefused) {
  const OwnedComponent delegating = open(DispatchComponentCall<kDelegating>);
  // No delegate is set yet, so a call meant for it fails with BadInstance, not BadSelector.
  EXPECT_EQ(CallSelector(delegating, 11), Status::BadInstance);
  EXPECT_EQ(ComponentCanDo(delegating, 11), 0);

  ASSERT_OK(SetOther(delegating, echo_));
  for (const int16_t selector : {-16, 6, 11}) EXPECT_EQ(call(delegating, selector), kEchoBase + selector);
  for (const int16_t selector : {-15, 5, 10})
    EXPECT_EQ(CallSelector(delegating, selector), Status::BadSelector);
  EXPECT_EQ(ComponentCanDo(delegating, Sum.selector), 1);
  // Calling 5 is refused, yet the question whether it can be done goes to the delegate, which
  // echoes 1000 - 3 = 997.
  EXPECT_EQ(ComponentCanDo(delegating, 5), kEchoBase + ComponentCanDo.selector);
}

// The fixture would find the record leaked if close were handed on too.
TEST_F(Dispatch, AnOverriderGetsAllButOpenAndClose) {
  const OwnedComponent overridden = open(DispatchComponentCall<kOverridden>);
  // This still reaches the table's own routine because no overrider is set yet. Afterwards even
  // Exhaust's selector 2 goes to the echo and gives 1002 instead of OutOfMemory.
  ASSERT_OK(SetOther(overridden, echo_));
  for (const int16_t selector : {-3, 2, 99}) EXPECT_EQ(call(overridden, selector), kEchoBase + selector);
}

}  // namespace
}  // namespace kv::test
