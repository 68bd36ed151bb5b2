// The component of the device in memory. Like any device's, it leaves all it can to the base video output.
#include <array>

#include "base/byte_writer.h"
#include "host/image_compression.h"
#include "host/routine_table.h"
#include "standin/component_manager/registry.h"
#include "standin/video_output/video_output.h"

namespace kv::standin {
namespace {

// 4 x 64 + 32 is 288 bytes a row, so the 48 rows take 13,824 bytes. Four bytes a pixel suit ARGB,
// and '2vuy', at two, fits in the same rows.
constexpr int32_t kRowBytes = 4 * kMemoryOutputBounds.width() + 32;  // padded, as a device's rows often are

// One device, whichever instance reaches it.
std::array<uint8_t, kRowBytes * kMemoryOutputBounds.height()> frameMemory;

struct MemoryOutputGlobals {
  ComponentInstance self;
  OwnedComponent base;
};

// The storage comes first because the base instance is kept in it. The base must be open before a
// call can be delegated to it, and its target is set to this instance so that calls it makes on
// itself arrive here first.
Status Open(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<MemoryOutputGlobals>(self));
  KV_TRY_ASSIGN(globals->base, OpenDefault(kVideoOutputType, kBaseVideoOutputSubtype));
  return ComponentSetTarget(globals->base, self);
}

// Adds one atom of eight bytes, both numbers big-endian: 64 and 48 become 00 00 00 40 00 00 00 30.
Status AddPair(AtomRef mode, FourCC type, int32_t first, int32_t second) {
  return mode.addData(type, ByteBuilder().big<int32_t>(first).big<int32_t>(second).written());
}

// Adds what both modes must state, and returns the mode's atom so that the caller can add optional
// atoms to it.
Result<AtomRef> AddMode(AtomContainer list, int32_t id, PixelFormat format) {
  KV_TRY_ASSIGN(const AtomRef mode, AtomRef(list).addChild(display_mode::kMode, {}, id));
  KV_TRY(AddPair(mode, display_mode::kDimensions, kMemoryOutputBounds.width(), kMemoryOutputBounds.height()));
  KV_TRY(mode.addValue<PixelFormat>(display_mode::kPixelFormat, format));
  return mode;
}

// The list stays owned here until release hands it to the caller, so a failure on the way returns
// early and leaves *container unset.
Status GetModeList(AtomContainer* container) {
  KV_TRY_ASSIGN(OwnedAtomContainer list, NewAtomContainer());
  KV_TRY(AddMode(list, kArgbOutputMode, pixel_format::kArgb).status());
  KV_TRY_ASSIGN(const AtomRef yuv, AddMode(list, kYuvOutputMode, pixel_format::k2vuy));
  KV_TRY(yuv.addValue<Fixed>(display_mode::kGamma, FixedFromDouble(2.2)));
  // The pair holds 16.16 fixed-point numbers, so 80 is stored as 0x500000 and 72 as 0x480000.
  KV_TRY(AddPair(yuv, display_mode::kResolution, FixedFromInt(80), FixedFromInt(72)));

  Component decompressor;
  // A failed search fails the whole list, not just this entry.
  KV_TRY(HostFindCodec(kRawImageType, nullptr, &decompressor));
  KV_TRY_ASSIGN(const AtomRef entry, yuv.addChild(display_mode::kDecompressor));
  KV_TRY(entry.addValue<uint32_t>(display_mode::kComponent, decompressor.id));
  *container = list.release();
  return Status::Ok;
}

// Every instance gets the same static memory, which the caller must not free. The answer does not
// depend on the display mode.
Status GetFrameMemory(uint8_t** pixels, int32_t* rowBytes, Handle* colorTable) {
  *pixels = frameMemory.data();
  *rowBytes = kRowBytes;
  *colorTable = nullptr;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MemoryOutputGlobals>(
    On<ComponentOpen, Open>,
    On<ComponentClose, CloseFreeInstanceStorage<MemoryOutputGlobals>>,
    On<VideoOutputGetDisplayModeList, GetModeList>,
    On<VideoOutputGetGWorldParameters, GetFrameMemory>,
    DelegateTo<&MemoryOutputGlobals::base>,
    CanDoAsksDelegate);
// clang-format on

// An output's flags mask is the key of its device.
const BuiltInComponent kMemoryOutput(
    DispatchComponentCall<kRoutines>,
    {{kVideoOutputType, kMemoryVideoOutputSubtype, kMakerCode, 0, kMemoryVideoOutputSubtype}, "Memory"});

}  // namespace
}  // namespace kv::standin
