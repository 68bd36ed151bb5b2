// The base video output: what every device's component has in common. The device's component targets it, and
// is asked for its display modes, its frame memory and its decompressors.
#include <array>
#include <optional>

#include "base/byte_reader.h"
#include "base/value_bytes.h"
#include "host/image_description.h"
#include "host/video_output.h"
#include "shell/component.h"
#include "sound/video_output/client_registry.h"

namespace kv {
namespace {

// The mode state is a container with this one atom, the display mode's number. GetModeState writes
// it and SetModeState reads it back.
constexpr FourCC kModeStateAtom = "dsmd"_4cc;
// Bounds the walk in GetDecompressorList, even for a device that has an answer for every index.
constexpr int32_t kMostDecompressors = 99;

// Members are destroyed from the last to the first, so the world goes before the claim is given
// up, as in End. Keep the claim above the world.
struct BaseVideoOutputGlobals {
  ComponentInstance self;
  // The instance itself until a target is set. Calls that a device's component may answer in its
  // own way go through here.
  ComponentInstance target;
  uint32_t key = 0;  // the same for all components of one device
  PString clientName;
  VideoOutputClaim claim;    // held from begin to end
  int32_t displayMode = 0;   // 0 until one is chosen
  OwnedAtomContainer modes;  // fetched when first needed
  OwnedWorld world;
  GraphicsPort echoPort = nullptr;
  bool echoPortWasSet = false;  // by the client, so that no default replaces it
  // True from a successful announcement until ClearEcho.
  bool echoActive = false;
};
using Globals = BaseVideoOutputGlobals;

// A null world is allowed: Begin announces the port before any world exists.
Status AnnounceEcho(Globals& globals, OffscreenWorld world) {
  KV_TRY(HostSetVideoOutputEcho(globals.target, world, globals.echoPort));
  globals.echoActive = true;
  return Status::Ok;
}

// The flag falls with the first call, so End followed by close does not clear the host's echo
// twice.
void ClearEcho(Globals& globals) {
  if (std::exchange(globals.echoActive, false)) HostClearVideoOutputEcho(globals.target);
}

Status UseEchoPort(Globals& globals, GraphicsPort port) {
  globals.echoPort = port;
  // A world exists only while the claim is held. Once there is one, even a null port is announced
  // along with it. Before Begin the port is just remembered, and Begin announces it.
  if (globals.world || (port && globals.claim.held())) return AnnounceEcho(globals, globals.world);
  ClearEcho(globals);
  return Status::Ok;
}

Status SetEchoPort(Globals& globals, GraphicsPort port) {
  // A null port counts as the client's choice too, and keeps defaults out until
  // AllowDefaultEchoPort.
  globals.echoPortWasSet = true;
  return UseEchoPort(globals, port);
}

Status AllowDefaultEchoPort(Globals& globals) {
  globals.echoPortWasSet = false;
  return Status::Ok;
}

Status SetDefaultEchoPort(Globals& globals, GraphicsPort port, int32_t condition) {
  // A default that does not apply is passed over with Ok. One that does leaves echoPortWasSet
  // alone, so a later default can replace it.
  return condition == 0 && !globals.echoPortWasSet ? UseEchoPort(globals, port) : Status::Ok;
}

// Null stands for the name of the current program. The registry takes its copy in Begin, so a
// change made while the output is held shows only after the next Begin.
Status SetClientName(Globals& globals, const PString* name) {
  globals.clientName = name ? PString(name->view()) : PString();
  if (!name) HostGetCurrentProgramName(&globals.clientName);
  return Status::Ok;
}

Status GetClientName(Globals& globals, PString* name) {
  if (!name) return Status::BadParameter;
  *name = globals.clientName;
  return Status::Ok;
}

Status GetCurrentClientName(Globals& globals, PString* name) {
  if (!name) return Status::BadParameter;
  *name = CurrentVideoOutputClient(globals.key);
  return Status::Ok;
}

Status Begin(Globals& globals) {
  if (globals.claim.held()) return Status::OutputInUse;
  if (globals.displayMode == 0) return Status::BadParameter;
  // The claim comes before the echo, so a client that is refused never touches the echo. If the
  // echo then fails, the claim is given back, or the output would stay in use without a successful
  // Begin.
  KV_TRY(globals.claim.acquire(globals.key, globals.clientName));
  const Status status = globals.echoPort ? AnnounceEcho(globals, nullptr) : Status::Ok;
  if (status != Status::Ok) globals.claim.release();
  return status;
}

// The echo goes first as it refers to the world, and the claim last, so that no other client gets
// the output while this world still lies on the device's memory. Each step does nothing when there
// is nothing to undo. The display mode stays, so Begin may follow directly.
Status End(Globals& globals) {
  ClearEcho(globals);
  globals.world.reset();
  globals.claim.release();
  return Status::Ok;
}

Result<AtomRef> FindMode(Globals& globals, int32_t id) {
  // The target is asked once, and the list is then kept for the life of the instance.
  if (!globals.modes) KV_TRY(VideoOutputGetDisplayModeList(globals.target, globals.modes.out()));
  const std::optional<AtomRef> mode = AtomRef(globals.modes).child(display_mode::kMode, id);
  if (!mode) return Status::BadParameter;
  return *mode;
}

Status SetDisplayMode(Globals& globals, int32_t id) {
  // The world is built from the current mode, so the mode must not change under it.
  if (globals.claim.held()) return Status::OutputInUse;
  // Only a mode found in the list is stored, so displayMode is either 0 or a known id.
  KV_TRY(FindMode(globals, id).status());
  globals.displayMode = id;
  return Status::Ok;
}

Status GetDisplayMode(Globals& globals, int32_t* id) {
  if (!id) return Status::BadParameter;
  *id = globals.displayMode;
  return Status::Ok;
}

Status GetModeState(Globals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  *container = nullptr;
  // Owned here until it is complete. A failure on the way frees it and leaves the caller with
  // null.
  KV_TRY_ASSIGN(OwnedAtomContainer state, NewAtomContainer());
  KV_TRY(AtomRef(state).addValue<int32_t>(kModeStateAtom, globals.displayMode));
  *container = state.release();
  return Status::Ok;
}

Status SetModeState(Globals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  if (globals.claim.held()) return Status::OutputInUse;
  const std::optional<int32_t> id = AtomRef(container).value<int32_t>(kModeStateAtom);
  // Goes through the target, so that a device with its own way of setting modes takes part.
  return id ? VideoOutputSetDisplayMode(globals.target, *id) : Status::BadParameter;
}

using NumberPair = std::array<int32_t, 2>;

// Two big-endian numbers, 8 bytes. A missing atom reads as empty data and so ends like one that is
// too short: with no pair.
std::optional<NumberPair> PairIn(AtomRef mode, FourCC type) {
  const std::optional<AtomRef> atom = mode.firstChild(type);
  const Bytes bytes = atom ? atom->data() : Bytes();
  ByteReader in(bytes);
  const NumberPair pair{in.big<int32_t>(), in.big<int32_t>()};
  return in.ok() ? std::optional(pair) : std::nullopt;
}

// Lays an offscreen world over the device's own frame memory, so drawing into it lands on the
// device. The mode gives size, format, resolution and gamma, and the device gives address, row
// length and colors.
Result<OwnedWorld> NewWorldOnDevice(ComponentInstance device, AtomRef mode) {
  // Missing dimensions become 0 by 0, which the check below refuses along with sides above 32767.
  const auto [width, height] = PairIn(mode, display_mode::kDimensions).value_or(NumberPair());
  const std::optional<PixelFormat> format = mode.value<PixelFormat>(display_mode::kPixelFormat);
  if (!format || std::min(width, height) <= 0 || std::max(width, height) > INT16_MAX)
    return Status::BadParameter;

  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  OwnedColorTable colorTable;
  KV_TRY(VideoOutputGetGWorldParameters(device, &pixels, &rowBytes, colorTable.out()));
  OwnedWorld world;
  KV_TRY(HostCreateOffscreenWorldOnMemory(world.out(), *format, Rect::OfSize(width, height), colorTable,
                                          pixels, rowBytes));
  auto* record = CheckedRecordOf<DeviceRecord>(HostGetOffscreenWorldDevice(world));
  if (!record) return Status::OutOfMemory;
  record->flags |= DeviceRecord::kIsVideoOutput;

  PixelMapRecord& map = PixelMapOf(world);
  const NumberPair resolution =
      PairIn(mode, display_mode::kResolution).value_or(NumberPair{kScreenResolution, kScreenResolution});
  map.horizontalResolution = resolution[0];
  map.verticalResolution = resolution[1];
  KV_TRY(HostSetPixelMapGamma(map, mode.value<Fixed>(display_mode::kGamma).value_or(0)));
  return world;
}

Status GetOffscreenWorld(Globals& globals, OffscreenWorld* world) {
  if (!world) return Status::BadParameter;
  *world = nullptr;
  if (!globals.claim.held()) return Status::OutputNotOpen;
  // Made on the first request after Begin and then handed out again until End. It stays owned
  // here, so the caller must not dispose of it.
  if (!globals.world) {
    KV_TRY_ASSIGN(const AtomRef mode, FindMode(globals, globals.displayMode));
    KV_TRY_ASSIGN(OwnedWorld made, NewWorldOnDevice(globals.target, mode));
    // Announced before it is stored. On failure the new world is disposed of and the next request
    // starts afresh.
    KV_TRY(AnnounceEcho(globals, made));
    globals.world = std::move(made);
  }
  *world = globals.world;
  return Status::Ok;
}

// Without a mode, or past the last entry, the answer is Ok with an empty component. Callers must
// therefore look at the component and not just at the status.
Status GetIndexedDecompressor(Globals& globals, int32_t index, Component* decompressor) {
  if (!decompressor) return Status::BadParameter;
  *decompressor = {};
  if (globals.displayMode == 0) return Status::Ok;
  KV_TRY_ASSIGN(const AtomRef mode, FindMode(globals, globals.displayMode));
  if (const Atom entry =
          HostFindChildAtomByIndex(mode.container(), mode.atom(), display_mode::kDecompressor, index))
    decompressor->id = AtomRef(mode.container(), entry).value<uint32_t>(display_mode::kComponent).value_or(0);
  return Status::Ok;
}

Status GetDecompressorList(Globals& globals, Slot, Slot, Handle* list, Slot, int32_t* count) {
  if (!list) return Status::BadParameter;
  *list = nullptr;
  if (count) *count = 0;
  std::vector<Component> found;
  for (int32_t index = 1; index <= kMostDecompressors; ++index) {
    Component next;
    // Asked through the target, so a device's own list counts. Indexes start at 1, and the first
    // failure or empty answer ends the list.
    if (VideoOutputGetIndexedImageDecompressor(globals.target, index, &next) != Status::Ok || !next) break;
    found.push_back(next);
  }
  KV_TRY_ASSIGN(OwnedHandle handle, NewHandleFrom(MemoryOf(found)));
  *list = handle.release();
  return Status::Ok;
}

Status BaseVideoOutputTarget(Globals& globals, ComponentInstance target) {
  globals.target = target;
  ComponentMatchRecord description;
  KV_TRY(HostGetComponentInfo(target, &description, nullptr, nullptr));
  // Components of one device must carry the same flagsMask, since that alone makes them compete
  // for one claim.
  globals.key = description.flagsMask;
  return Status::Ok;
}

Status BaseVideoOutputOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<Globals>(self));
  // Must precede the call below, which is sent to the target.
  globals->target = self;
  return VideoOutputSetClientName(globals->target, nullptr);
}

// A target that is closing may no longer pass the end on. The record's members then see to it.
Status BaseVideoOutputClose(Globals* globals) {
  if (globals) {
    // Done here in any case, as no member's destructor clears the echo.
    ClearEcho(*globals);
    if (globals->claim.held()) Ignore(VideoOutputEnd(globals->target));
  }
  return CloseFreeInstanceStorage(globals);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, BaseVideoOutputOpen>,
    On<ComponentClose, BaseVideoOutputClose>,
    On<ComponentVersion, ReturnVersion10011>,
    On<ComponentSetTarget, BaseVideoOutputTarget>,
    On<VideoOutputGetCurrentClientName, GetCurrentClientName>,
    On<VideoOutputSetClientName, SetClientName>,
    On<VideoOutputGetClientName, GetClientName>,
    On<VideoOutputBegin, Begin>,
    On<VideoOutputEnd, End>,
    On<VideoOutputSetDisplayMode, SetDisplayMode>,
    On<VideoOutputGetDisplayMode, GetDisplayMode>,
    On<VideoOutputGetModeState, GetModeState>,
    On<VideoOutputSetModeState, SetModeState>,
    On<VideoOutputGetOffscreenWorld, GetOffscreenWorld>,
    On<VideoOutputGetIndexedImageDecompressor, GetIndexedDecompressor>,
    On<VideoOutputSetEchoPort, SetEchoPort>,
    On<VideoOutputGetDecompressorList, GetDecompressorList>,
    On<VideoOutputAllowDefaultEchoPort, AllowDefaultEchoPort>,
    On<VideoOutputSetDefaultEchoPort, SetDefaultEchoPort>,
    On<22, ReturnBadSelector>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(BaseVideoOutputComponentDispatch, kRoutines);

}  // namespace kv
