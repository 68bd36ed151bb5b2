// Dialogs and their items, which count from 1. Components use them through host/modal_dialog.h.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/pstring.h"
#include "host/controls.h"
#include "host/events.h"
#include "host/memory.h"
#include "host/windows.h"

namespace kv {

using DialogRef = WindowRef;

// Sees every event of a modal dialog first. True: it has dealt with the event, and `itemHit` is the result.
using ModalFilterProc = bool (*)(DialogRef, EventRecord*, int16_t* itemHit);
using UserItemProc = void (*)(DialogRef, int16_t item);

inline constexpr int16_t kOkButton = 1;
inline constexpr int16_t kCancelButton = 2;

// As the window to open a dialog behind.
inline constexpr intptr_t kInFrontOfAll = -1;

// For HostNewDialogFromResource: the system's background, controls and moving.
inline constexpr uint32_t kStandardDialogLook = 7;

// Item kinds. An item whose kind has kItemDisabled added does not report clicks.
inline constexpr int16_t kUserItem = 0;
inline constexpr int16_t kButtonItem = 4;
inline constexpr int16_t kCheckBoxItem = 5;
inline constexpr int16_t kRadioButtonItem = 6;
inline constexpr int16_t kControlItem = 7;  // a pop-up or a slider
inline constexpr int16_t kStaticTextItem = 8;
inline constexpr int16_t kEditTextItem = 16;
inline constexpr int16_t kItemDisabled = 128;

template <uint16_t Index, class Signature>
using DialogRoutine = HostRoutine<HostGroup::Dialogs, Index, Signature>;

// clang-format off
// Both build the dialog of a 'DLOG' resource, hidden; null when they cannot.
inline constexpr DialogRoutine<0x01, DialogRef(int16_t id, void* storage, intptr_t behind)> HostNewDialog;
inline constexpr DialogRoutine<0x02, DialogRef(int16_t id, void* storage, intptr_t behind, uint32_t flags)> HostNewDialogFromResource;
inline constexpr DialogRoutine<0x03, void(DialogRef)> HostDisposeDialog;
inline constexpr DialogRoutine<0x04, void(DialogRef, int16_t item)> HostSetDialogDefaultItem;
inline constexpr DialogRoutine<0x05, void(DialogRef, int16_t item)> HostSetDialogCancelItem;
// Handles the front dialog's events until an item is hit. Without a filter the standard one serves.
inline constexpr DialogRoutine<0x06, void(ModalFilterProc, int16_t* itemHit)> HostRunModalDialog;
// Turns Return and Enter into the default item, and Escape and Command-period into the cancel item.
inline constexpr DialogRoutine<0x07, bool(DialogRef, EventRecord*, int16_t* itemHit, RefCon)> HostStandardDialogFilter;

// Each output may be null. A user item, and one that does not exist, has no control.
inline constexpr DialogRoutine<0x10, void(DialogRef, int16_t item, int16_t* kind, ControlRef*, Rect* box)> HostGetDialogItem;
inline constexpr DialogRoutine<0x11, void(DialogRef, int16_t item, int16_t kind, const Rect& box)> HostSetDialogItem;
inline constexpr DialogRoutine<0x12, void(DialogRef, int16_t item, UserItemProc)> HostSetUserItemProc;
inline constexpr DialogRoutine<0x13, void(DialogRef, int16_t item, int16_t width, int16_t height)> HostSizeDialogItem;
inline constexpr DialogRoutine<0x14, void(DialogRef, int16_t item)> HostShowDialogItem;
inline constexpr DialogRoutine<0x15, void(DialogRef, int16_t item)> HostHideDialogItem;
inline constexpr DialogRoutine<0x16, void(ControlRef, PString*)> HostGetDialogItemText;
inline constexpr DialogRoutine<0x17, void(ControlRef, const PString&)> HostSetDialogItemText;
// Also makes the field the one that is typed into.
inline constexpr DialogRoutine<0x18, void(DialogRef, int16_t item, int16_t start, int16_t end)> HostSelectDialogItemText;
inline constexpr DialogRoutine<0x19, int16_t(DialogRef)> HostGetDialogFocusItem;
// The item's number less 1, so -1 for none.
inline constexpr DialogRoutine<0x1A, int16_t(DialogRef, Point inWindow)> HostFindDialogItem;
inline constexpr DialogRoutine<0x1B, int16_t(DialogRef)> HostCountDialogItems;
// The items of an item list resource join the others: where the list places them (kOverlayItems), or right of or
// below the others, the window growing to hold them.
inline constexpr DialogRoutine<0x1C, void(DialogRef, Handle itemList, int16_t method)> HostAppendDialogItems;
inline constexpr DialogRoutine<0x1D, void(DialogRef, int16_t count)> HostRemoveLastDialogItems;
// clang-format on

inline constexpr int16_t kOverlayItems = 0;
inline constexpr int16_t kAppendItemsRight = 1;
inline constexpr int16_t kAppendItemsBelow = 2;

}  // namespace kv
