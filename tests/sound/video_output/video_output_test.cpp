// The base video output, behind the stand-in's device in memory.
#include "standin/video_output/video_output.h"

#include <atomic>
#include <thread>

#include "base/value_bytes.h"
#include "support/host_test.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using standin::kArgbOutputMode;
using standin::kMemoryOutputBounds;
using standin::kYuvOutputMode;
using Echo = standin::VideoOutputEcho;

// Helpers for outputs on the one device that the tests share. They go through Must because a
// failure in them is not what a test is about.
class VideoOutput : public HostTest {
 protected:
  static OwnedComponent Open(int32_t mode) {
    OwnedComponent output = Must(OpenDefault(kVideoOutputType, standin::kMemoryVideoOutputSubtype));
    // Mode 0 means that none is set, which leaves the output in the state in which it was opened.
    if (mode != 0) Must(VideoOutputSetDisplayMode(output, mode));
    return output;
  }

  // The name belongs to whoever holds the device, not to the instance asked, and is empty when
  // nobody does.
  static std::string Holder(ComponentInstance output) {
    PString name;
    Must(VideoOutputGetCurrentClientName(output, &name));
    return std::string(name.view());
  }

  static OffscreenWorld WorldOf(ComponentInstance output) {
    OffscreenWorld world = nullptr;
    Must(VideoOutputGetOffscreenWorld(output, &world));
    return world;
  }
};

TEST_F(VideoOutput, OneClientAtATime) {
  const OwnedComponent first = Open(0);
  OwnedComponent second = Open(kArgbOutputMode);
  const PString name("Editor");
  Must(VideoOutputSetClientName(first, &name));
  // Begin needs a display mode first, and mode 3 is not one that the device offers.
  EXPECT_EQ(VideoOutputBegin(first), Status::BadParameter);
  EXPECT_EQ(VideoOutputSetDisplayMode(first, 3), Status::BadParameter);
  Must(VideoOutputSetDisplayMode(first, kArgbOutputMode));

  ASSERT_OK(VideoOutputBegin(first));
  // A second Begin is refused to the holder too, and the mode is fixed until End.
  EXPECT_EQ(VideoOutputBegin(first), Status::OutputInUse);
  EXPECT_EQ(VideoOutputSetDisplayMode(first, kYuvOutputMode), Status::OutputInUse);
  EXPECT_EQ(VideoOutputBegin(second), Status::OutputInUse);
  // End from an instance that does not hold the device succeeds and changes nothing: the first
  // still has it.
  Must(VideoOutputEnd(second));
  EXPECT_EQ(Holder(second), "Editor");

  Must(VideoOutputEnd(first));
  ASSERT_OK(VideoOutputBegin(second));
  // The second was given no client name, so the test program's name stands in for it.
  EXPECT_EQ(Holder(first), "test_sound_video_output");
  // Has the output make its world, so that closing it below happens with a world in place. Closing
  // without End must give the device back.
  WorldOf(second);
  second.reset();
  EXPECT_EQ(Holder(first), "");
}

TEST_F(VideoOutput, ThreadsNeverHoldItTogether) {
  std::atomic<int> holders = 0;
  const auto contend = [&] {
    const OwnedComponent output = Open(kArgbOutputMode);
    // Just a successful Begin counts as a turn. After a refusal the thread yields and tries again.
    for (int turns = 0; turns < 200; std::this_thread::yield()) {
      if (VideoOutputBegin(output) != Status::Ok) continue;
      EXPECT_EQ(++holders, 1);
      EXPECT_NE(Holder(output), "");
      // Counted down before End, since another thread may begin, and count itself, as soon as End
      // gives the device up.
      --holders;
      ++turns;
      EXPECT_OK(VideoOutputEnd(output));
    }
  };
  // The threads are joined when the array is destroyed, before the counter and the lambda that
  // they use by reference.
  const std::jthread threads[] = {std::jthread(contend), std::jthread(contend), std::jthread(contend)};
}

TEST_F(VideoOutput, DrawingIntoItsWorldReachesTheDevice) {
  const OwnedComponent output = Open(kArgbOutputMode);
  OffscreenWorld world = nullptr;
  // The world is available between Begin and End, not before.
  EXPECT_EQ(VideoOutputGetOffscreenWorld(output, &world), Status::OutputNotOpen);
  Must(VideoOutputBegin(output));
  ExpectSurvivesAllocationFailures([&] { return VideoOutputGetOffscreenWorld(output, &world); });
  // Asking again gives the same world, not a new one.
  EXPECT_EQ(WorldOf(output), world);
  // 0x480000 is 72 in 16.16 fixed point.
  EXPECT_EQ(Fixed{PixelMapOf(world).verticalResolution}, 0x480000);
  EXPECT_EQ(BytesOf(HostGetOffscreenWorldDevice(world))[21], 0x20);

  const Picture picture = NoisePicture(kMemoryOutputBounds.width(), kMemoryOutputBounds.height());
  const OwnedWorld source = WorldWith(picture);
  Must(HostCopyPixels(PixelMapOf(source), PixelMapOf(world), kMemoryOutputBounds, kMemoryOutputBounds,
                      kCopyMode));
  uint8_t* memory = nullptr;
  int32_t rowBytes = 0;
  OwnedColorTable colors;
  Must(VideoOutputGetGWorldParameters(output, &memory, &rowBytes, colors.out()));
  // Compared row by row, because the device's rows may be longer than the picture's.
  for (int y = 0; y < picture.height; ++y)
    ASSERT_TRUE(
        std::equal(picture.pixel(0, y), picture.pixel(0, y) + picture.rowBytes(), memory + y * rowBytes));
}

TEST_F(VideoOutput, ASavedModeBringsItsTraitsAndDecompressors) {
  OwnedAtomContainer state;
  // The output is closed at the end of this statement, so the saved state has to stand on its own.
  Must(VideoOutputGetModeState(Open(kYuvOutputMode).get(), state.out()));
  EXPECT_EQ(AtomRef(state).value<int32_t>("dsmd"_4cc), kYuvOutputMode);
  const OwnedComponent output = Open(0);
  // A container without a mode is refused and must not spoil the output for the state set next.
  EXPECT_EQ(VideoOutputSetModeState(output, Must(NewAtomContainer()).get()), Status::BadParameter);
  ASSERT_OK(VideoOutputSetModeState(output, state));

  // No display mode was set on this output by hand, so Begin relies on the one in the state.
  Must(VideoOutputBegin(output));
  const PixelMapRecord& map = PixelMapOf(WorldOf(output));
  EXPECT_EQ(map.format(), pixel_format::k2vuy);
  EXPECT_EQ(Fixed{map.horizontalResolution}, FixedFromInt(80));
  EXPECT_EQ(HostGetPixelMapGamma(map), FixedFromDouble(2.2));

  Component raw;
  Must(HostFindCodec(kRawImageType, nullptr, &raw));
  OwnedHandle list;
  ASSERT_OK(VideoOutputGetDecompressorList(output, 0, 0, list.out(), 0, nullptr));
  EXPECT_EQ(ValuesIn<Component>(BytesOf(list)), std::vector{raw});
}

TEST_F(VideoOutput, TheEchoFollowsWorldAndPort) {
  const OwnedWorld chosen = Must(NewWorld(pixel_format::kArgb, kMemoryOutputBounds));
  const OwnedWorld fallback = Must(NewWorld(pixel_format::kArgb, kMemoryOutputBounds));
  const OwnedComponent output = Open(kArgbOutputMode);
  // The argument is a finished call's status, so the echo is read after that call has taken
  // effect.
  const auto echoAfter = [&](Status status) {
    Must(status);
    std::optional<Echo> echo;
    standin::StandInGetVideoOutputEcho(output, &echo);
    return echo;
  };
  // Nothing is echoed before Begin, though the port is remembered for it.
  EXPECT_EQ(echoAfter(VideoOutputSetEchoPort(output, chosen)), std::nullopt);
  // Begin alone makes no world, so the echo has the port and a null world until WorldOf asks for
  // one below.
  EXPECT_EQ(echoAfter(VideoOutputBegin(output)), (Echo{nullptr, chosen}));
  EXPECT_EQ(echoAfter(VideoOutputSetEchoPort(output, nullptr)), std::nullopt);
  const OffscreenWorld world = WorldOf(output);
  // The default port is ignored until the output allows it, and the call with 1 as its last
  // argument does not bring it in either. The same call with 0 does.
  EXPECT_EQ(echoAfter(VideoOutputSetDefaultEchoPort(output, fallback, 0)), (Echo{world, nullptr}));
  Must(VideoOutputAllowDefaultEchoPort(output));
  EXPECT_EQ(echoAfter(VideoOutputSetDefaultEchoPort(output, fallback, 1)), (Echo{world, nullptr}));
  EXPECT_EQ(echoAfter(VideoOutputSetDefaultEchoPort(output, fallback, 0)), (Echo{world, fallback}));
  EXPECT_EQ(echoAfter(VideoOutputEnd(output)), std::nullopt);
}

}  // namespace
}  // namespace kv::test
