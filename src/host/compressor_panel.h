// The requests through which a settings dialog shows a compressor's own options among its items.
//
// The dialog appends the compressor's item list and has the items installed, with the compressor's resource
// file current. `firstItem` is the number of items that it had before, so the panel's start at firstItem + 1.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "host/component_call.h"
#include "host/dialogs.h"

namespace kv {

// The size to ask for: whatever the panel needs.
inline constexpr Point kAnyPanelSize{-1, -1};

// clang-format off
// The caller owns the item list.
inline constexpr ComponentCall<46, Status(Handle* itemList, const Point* size)> ImageCompressorGetPanelItemList;
inline constexpr ComponentCall<47, Status(DialogRef, int16_t firstItem)> ImageCompressorInstallPanelItems;
inline constexpr ComponentCall<48, Status(DialogRef, int16_t firstItem, const EventRecord*, int16_t* itemHit, bool* handled)> ImageCompressorPanelEvent;
inline constexpr ComponentCall<49, Status(DialogRef, int16_t firstItem, int16_t item)> ImageCompressorPanelItemHit;
// Reads the items back into the compressor's settings. The dialog removes them afterwards.
inline constexpr ComponentCall<50, Status(DialogRef, int16_t firstItem)> ImageCompressorRemovePanelItems;
inline constexpr ComponentCall<51, Status(bool* ok)> ImageCompressorValidatePanelInput;
// clang-format on

}  // namespace kv
