// The frame that the image decompressors share. Each leaves the host's requests to the host's base
// decompressor, which calls back with the band protocol, from preflight to queue stopping.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "host/components.h"
#include "host/image_codec.h"
#include "host/routine_table.h"
#include "image_codecs/common/codec_info.h"

namespace kv {

// The base of every decompressor's instance record.
struct DecompressorGlobals {
  ComponentInstance self;
  OwnedComponent base;
  OwnedHandle wantedFormats;
};

// The step of open that follows making the record.
Status OpenBaseDecompressor(DecompressorGlobals& globals);

template <class Globals>
Status OpenDecompressor(ComponentInstance self) {
  KV_TRY_ASSIGN(Globals * globals, NewInstanceStorage<Globals>(self));
  return OpenBaseDecompressor(*globals);
}

Status ForwardBusyToBaseCodec(DecompressorGlobals& globals, uint32_t sequenceId);

// For preflight: hands the host the destination formats that the decompressor writes, the best first, and
// leaves the wanted pixel size as the host set it.
Status ListDestinationFormats(DecompressorGlobals& globals, DecompressBandParams& params,
                              std::initializer_list<PixelFormat> formats);

// The same, with the list alone saying what is wanted: the wanted pixel size becomes 0.
Status OfferDestinationFormats(DecompressorGlobals& globals, DecompressBandParams& params,
                               std::initializer_list<PixelFormat> formats);

// Preflight that first holds the frame to the one bound on decoded frames, so that a frame stating a size
// too large for its data is refused before any pixels are made for it. `LeastBytes(globals, description)`
// is what the codec's format takes at the least for a picture of the description's size.
template <class Globals, auto LeastBytes, Status (*Preflight)(Globals&, DecompressBandParams&)>
Status BoundedPreflight(Globals& globals, DecompressBandParams& params) {
  KV_TRY(CheckDecodedFrame(params, LeastBytes(globals, ImageDescriptionOf(params.description))));
  return Preflight(globals, params);
}

// Initialize: asks for a per-frame record that holds a `State`.
template <class State, bool DecodesOutOfOrder = false>
Status InitializeWithFrameState(DecompressorSetupRecord& setup) {
  static_assert(std::is_trivially_copyable_v<State> && alignof(State) <= 8);
  setup.frameStateSize = sizeof(State);
  if (DecodesOutOfOrder) setup.decodesOutOfOrder = true;
  return Status::Ok;
}

// The last items of every decompressor's routine table.
// clang-format off
inline constexpr auto kDecompressorFrame = RoutineGroup(
    On<ImageCodecBusy, ForwardBusyToBaseCodec>,
    PassOn<ComponentSetTarget.selector>, PassOn<5, 6>, PassOn<14>, PassOn<25>, PassOn<52, 53>,
    Refuse<-15, 66>, Refuse<512, 518>,
    DelegateTo<&DecompressorGlobals::base>, CanDoAsksDelegate);
// clang-format on

// The table through which a decompressor writes 8-bit indexed pixels.
class IndexedDitherTable {
 public:
  IndexedDitherTable() = default;
  IndexedDitherTable(const IndexedDitherTable&) = delete;
  IndexedDitherTable& operator=(const IndexedDitherTable&) = delete;
  ~IndexedDitherTable() { unlock(); }

  // A build that fails leaves no table.
  Status build(Handle colorTable);

  // For the time between queue starting and queue stopping.
  void lock();
  void unlock();

  // Four bytes for each 15-bit colour shifted right by one; null without a table.
  const uint8_t* entries() const { return table_ ? *table_.get() + kDitherTableHeadSize : nullptr; }

 private:
  Owned<Handle, HostDisposeIndexedDitherTable> table_;
  bool locked_ = false;
};

// Queue starting and queue stopping of a decompressor whose record has such a table as `dither`.
template <class Globals>
Status LockDitherTable(Globals& globals) {
  globals.dither.lock();
  return Status::Ok;
}

template <class Globals>
Status UnlockDitherTable(Globals& globals) {
  globals.dither.unlock();
  return Status::Ok;
}

}  // namespace kv
