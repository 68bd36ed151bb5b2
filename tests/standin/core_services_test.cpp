#include "host/arithmetic.h"
#include "host/atom_containers.h"
#include "host/data_codec.h"
#include "host/resources.h"
#include "standin/resource_files/resource_files.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using StandIn = HostTest;

int32_t AgreeableEntry(ComponentCallBlock*, void*) {
  return 0;
}

TEST_F(StandIn, AnUnservedSelectorStopsTheProgram) {
  // EXPECT_DEATH makes the call in a child process, so the stop does not end the test run.
  constexpr standin::ControlRoutine<0xFFFF, void()> kUnserved;
  EXPECT_DEATH(kUnserved(), "0x7FFFFF is not served");
}

TEST_F(StandIn, ComponentsAreFoundByFlagsAndCalledUnopened) {
  const Component plain = standin::StandInRegisterComponent({{"test"_4cc, 1, 1, 0b01}}, AgreeableEntry);
  const Component fancy =
      standin::StandInRegisterComponent({{"test"_4cc, 2, 1, 0b11}, "Fancy"}, AgreeableEntry);
  // The last two numbers are the wanted flags and the mask of bits that count. Under mask 0b10,
  // plain's 0b01 gives 0 and matches, while fancy's 0b11 gives 0b10 and does not.
  EXPECT_EQ(HostFindNextComponent({}, {"test"_4cc, 0, 0, 0b00, 0b10}), plain);
  // Zero fields match anything. The search meets the later registration first, then plain, then
  // nothing.
  EXPECT_EQ(HostFindNextComponent({}, {"test"_4cc}), fancy);
  EXPECT_EQ(HostFindNextComponent(fancy, {"test"_4cc}), plain);
  EXPECT_FALSE(HostFindNextComponent(plain, {"test"_4cc}));
  EXPECT_EQ(Must(ComponentName(fancy)).view(), "Fancy");

  const Component zlib = HostFindNextComponent({}, {kDataCompressorType, "zlib"_4cc});
  EXPECT_TRUE(CanDo(zlib, DataCodecCompressPartial.selector));
  // Asking what the component can do must not leave an instance open.
  EXPECT_EQ(HostCountComponentInstances(zlib), 0);
}

TEST_F(StandIn, ResourceIdsBelongToTheirComponent) {
  const auto withText = [](std::string_view text) {
    return standin::StandInRegisterComponent({{}, "", {standin::StringList(-5, {"first", text})}},
                                             AgreeableEntry);
  };
  const auto currentText = [] {
    PString text;
    // String indices start at 1, so 2 is the text that differs between components; both lists
    // share the id -5.
    HostGetIndexedString(&text, -5, 2);
    return std::string(text.view());
  };
  const ComponentResources outer(withText("outer"));
  {
    // While it lives, this scope hides the outer component's resources; its end must bring them
    // back.
    const ComponentResources inner(withText("inner"));
    EXPECT_EQ(currentText(), "inner");
  }
  EXPECT_EQ(currentText(), "outer");
  EXPECT_EQ(LoadComponentString(withText(""), -5, 3).status(), Status::ResourceNotFound);
}

TEST_F(StandIn, HandlesResizeUnlessLocked) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  const OwnedHandle handle = Must(NewHandleFrom(bytes));
  // Replaces the two bytes at offset 1 with three: 1 2 3 4 becomes 1, then 1 2 3, then 4.
  ASSERT_OK(HostMemReplaceInHandle(handle, 1, 2, bytes, 3));
  EXPECT_THAT(std::vector(*handle.get(), *handle.get() + BytesOf(handle).size()), ElementsAre(1, 1, 2, 3, 4));
  {
    const HandleLock lock(handle);
    // A locked block may not move, so growing it is refused until the lock's scope ends.
    EXPECT_EQ(AppendToHandle(handle, bytes), Status::OutOfMemory);
  }
  EXPECT_OK(AppendToHandle(handle, bytes));
}

OwnedAtomContainer NestedAtoms() {
  OwnedAtomContainer container = Must(NewAtomContainer());
  const AtomRef root(container);
  const AtomRef sound = Must(root.addChild("soun"_4cc));
  Must(root.addValue<uint8_t>("last"_4cc, 9));
  // Here sound must still name its atom although the container has changed since it was made.
  Must(sound.addValue<uint16_t>("sscc"_4cc, 2));
  return container;
}

TEST_F(StandIn, AtomsNestAndCopy) {
  const OwnedAtomContainer original = NestedAtoms();
  // The root atom's type lies behind the 12-byte container header and the atom's 4-byte size.
  EXPECT_EQ(LoadBig<FourCC>(*original.get() + 16), "sean"_4cc);
  OwnedAtomContainer copy;
  ASSERT_OK(HostCopyAtom(original, kRootAtom, copy.out()));

  const AtomRef root(copy);
  EXPECT_EQ(root.child("soun"_4cc)->value<uint16_t>("sscc"_4cc), 2);
  EXPECT_EQ(root.value<uint8_t>("last"_4cc), 9);
  EXPECT_FALSE(root.value<uint16_t>("last"_4cc));
  EXPECT_EQ(root.addChild("soun"_4cc).status(), Status::DuplicateAtom);
  // An id of 0 asks for a free one, whereas the call above collides with the existing atom.
  EXPECT_EQ(Must(root.addChild("soun"_4cc, {}, 0)).id(), 2);
}

// The sanitizers are the judge.
TEST_F(StandIn, DamagedAtomsAreReadWithinTheirHandle) {
  const OwnedAtomContainer original = NestedAtoms();
  for (size_t i = 0; i < BytesOf(original).size(); ++i) {
    for (const uint8_t damage : {0x00, 0x15, 0xFF}) {
      // A fresh copy for each change keeps the damage to one byte at a time.
      const OwnedHandle damaged = Must(DuplicateHandle(original));
      BytesOf(damaged)[i] = damage;
      for (const AtomRef& child : AtomRef(damaged).children()) {
        EXPECT_LT(child.data().size(), BytesOf(damaged).size());
        for (const AtomRef& grandchild : child.children())
          EXPECT_LT(grandchild.data().size(), BytesOf(damaged).size());
      }
      // Either outcome will do; the call is made for the reads it causes in the damaged container.
      Ignore(AtomRef(damaged).addChildrenOf(original));
    }
  }
}

TEST_F(StandIn, WideArithmeticIsDefinedEverywhere) {
  int32_t remainder = -1;
  EXPECT_EQ(HostDivideWide(10'000'000'007, 1000, &remainder), 10'000'000);
  EXPECT_EQ(remainder, 7);
  // Division by zero saturates toward the dividend's sign instead of trapping.
  EXPECT_EQ(HostDivideWide(-5, 0, &remainder), INT32_MIN);
  // One and a half times -(2^50) - 2 is -(3 * 2^49) - 3, exact to the last unit; the next case
  // overflows and is held at INT64_MAX.
  EXPECT_EQ(HostMultiplyWideByFixed(-(int64_t{1} << 50) - 2, kFixedOne * 3 / 2), -(int64_t{3} << 49) - 3);
  EXPECT_EQ(HostMultiplyWideByFixed(INT64_MAX, 2 * kFixedOne), INT64_MAX);
}

}  // namespace
}  // namespace kv::test
