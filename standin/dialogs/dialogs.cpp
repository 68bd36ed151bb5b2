// Dialogs as windows, and their items.
#include <algorithm>
#include <list>

#include "host/resources.h"
#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv::standin {
namespace {

constexpr int kMargin = 12;
constexpr Point kFirstOrigin{80, 120};

thread_local std::list<DialogRecord> dialogs;  // the front one last

// Laid over the others, the items keep their places and the window its size.
void AppendItems(DialogRecord& dialog, ItemTemplates items, int16_t method = kAppendItemsBelow) {
  const int left = method == kAppendItemsRight ? dialog.bounds.right : 0;
  const int top = method == kAppendItemsBelow ? dialog.bounds.bottom : 0;
  for (ItemTemplate& item : items) {
    item.box = item.box.offset(left, top);
    const int right = item.isParked() ? 0 : item.box.right + kMargin;
    if (method != kOverlayItems) {
      dialog.bounds = Rect::OfSize(std::max<int>(dialog.bounds.right, right),
                                   std::max<int>(dialog.bounds.bottom, item.box.bottom + kMargin));
    }
    const bool takesFocus = item.kind == kEditTextItem && dialog.focusItem == 0;
    dialog.items.emplace_back(std::move(item));
    if (takesFocus) dialog.focusItem = static_cast<int16_t>(dialog.items.size());
  }
  dialog.needsUpdate = true;
}

DialogRef NewDialog(int16_t id, void*, intptr_t) {
  const Handle resource = HostGetResource(kDialogResource, id);
  if (!resource || ShouldFail(Fallible::Allocation)) return nullptr;
  DialogTemplate source = ReadDialogTemplate(BytesOf(resource));
  DialogRecord& dialog = dialogs.emplace_back();
  dialog.id = id;
  dialog.title = std::move(source.title);
  dialog.origin = kFirstOrigin;
  AppendItems(dialog, std::move(source.items));
  return &dialog;
}

void DisposeDialog(DialogRef window) {
  dialogs.remove_if([window](const DialogRecord& dialog) { return &dialog == window; });
}

void GetItem(DialogRef dialog, int16_t number, int16_t* kind, ControlRef* control, Rect* box) {
  ControlRecord* item = DialogOf(dialog).item(number);
  if (kind) *kind = item ? item->kind : kUserItem;
  if (control) *control = item && item->plainKind() != kUserItem ? item : nullptr;
  if (box) *box = item ? item->box : Rect{};
}

template <class Change>
void ChangeItem(DialogRef window, int16_t number, Change change) {
  DialogRecord& dialog = DialogOf(window);
  if (ControlRecord* item = dialog.item(number)) change(*item);
  dialog.needsUpdate = true;
}

void SetItem(DialogRef dialog, int16_t number, int16_t kind, const Rect& box) {
  ChangeItem(dialog, number, [&](ControlRecord& item) {
    item.kind = kind;
    item.box = box;
  });
}

void SetUserItemProc(DialogRef dialog, int16_t number, UserItemProc draw) {
  ChangeItem(dialog, number, [=](ControlRecord& item) { item.draw = draw; });
}

void SizeItem(DialogRef dialog, int16_t number, int16_t width, int16_t height) {
  ChangeItem(dialog, number,
             [=](ControlRecord& item) { item.box = Rect::At(item.box.left, item.box.top, width, height); });
}

template <bool Visible>
void SetItemVisible(DialogRef dialog, int16_t number) {
  ChangeItem(dialog, number, [](ControlRecord& item) { item.visible = Visible; });
}

void SelectItemText(DialogRef dialog, int16_t number, int16_t start, int16_t end) {
  DialogOf(dialog).select(number, start, end);
}

int16_t FindItem(DialogRef dialog, Point point) {
  return static_cast<int16_t>(DialogOf(dialog).itemAt(point) - 1);
}

void AppendItemList(DialogRef window, Handle list, int16_t method) {
  DialogRecord& dialog = DialogOf(window);
  AppendItems(dialog, ReadDialogTemplate(BytesOf(list)).items, method);
  dialog.steps.push_back({WindowStep::Kind::AppendItems, {}});
}

void Invalidate(WindowRef window, const Rect& area) {
  DialogRecord& dialog = DialogOf(window);
  dialog.steps.push_back({WindowStep::Kind::Invalidate, area});
  dialog.needsUpdate = true;
}

void RemoveLastItems(DialogRef window, int16_t count) {
  DialogRecord& dialog = DialogOf(window);
  for (; count > 0 && !dialog.items.empty(); --count) dialog.items.pop_back();
  if (!dialog.item(dialog.focusItem)) dialog.focusItem = 0;
  dialog.needsUpdate = true;
}

void GetBounds(WindowRef window, Rect* onScreen) {
  const DialogRecord& dialog = DialogOf(window);
  *onScreen = dialog.bounds.offset(dialog.origin.h, dialog.origin.v);
}

void MoveTo(WindowRef window, int16_t h, int16_t v, bool) {
  DialogOf(window).origin = {v, h};
}

void Resize(WindowRef window, int16_t width, int16_t height) {
  DialogOf(window).bounds = Rect::OfSize(width, height);
}

Handle GetPixels(WindowRef window) {
  DialogRecord& dialog = DialogOf(window);
  if (!dialog.pixels) {
    Result<OwnedWorld> world = NewWorld(pixel_format::kArgb, dialog.bounds);
    if (!world) return nullptr;
    dialog.pixels = *std::move(world);
    EraseWorld(dialog.pixels);
  }
  return HostGetOffscreenWorldPixelMap(dialog.pixels);
}

const Services kServices{
    Serve(HostNewDialog, NewDialog),
    Serve(HostNewDialogFromResource, [](int16_t id, void* storage, intptr_t behind,
                                        uint32_t) { return NewDialog(id, storage, behind); }),
    Serve(HostDisposeDialog, DisposeDialog),
    Serve(HostSetDialogDefaultItem,
          [](DialogRef dialog, int16_t item) { DialogOf(dialog).defaultItem = item; }),
    Serve(HostSetDialogCancelItem,
          [](DialogRef dialog, int16_t item) { DialogOf(dialog).cancelItem = item; }),
    Serve(HostGetDialogItem, GetItem),
    Serve(HostSetDialogItem, SetItem),
    Serve(HostSetUserItemProc, SetUserItemProc),
    Serve(HostSizeDialogItem, SizeItem),
    Serve(HostShowDialogItem, SetItemVisible<true>),
    Serve(HostHideDialogItem, SetItemVisible<false>),
    Serve(HostSelectDialogItemText, SelectItemText),
    Serve(HostGetDialogFocusItem, [](DialogRef dialog) { return DialogOf(dialog).focusItem; }),
    Serve(HostFindDialogItem, FindItem),
    Serve(HostCountDialogItems,
          [](DialogRef dialog) { return static_cast<int16_t>(DialogOf(dialog).items.size()); }),
    Serve(HostAppendDialogItems, AppendItemList),
    Serve(HostRemoveLastDialogItems, RemoveLastItems),

    Serve(HostGetFrontWindow, []() -> WindowRef { return FrontDialog(); }),
    Serve(HostShowWindow, [](WindowRef window) { DialogOf(window).visible = true; }),
    Serve(HostSetWindowUserData, [](WindowRef window, RefCon data) { DialogOf(window).userData = data; }),
    Serve(HostGetWindowUserData, [](WindowRef window) { return DialogOf(window).userData; }),
    Serve(HostGetWindowBounds, GetBounds),
    Serve(HostMoveWindow, MoveTo),
    Serve(HostSizeWindow, Resize),
    Serve(HostGetWindowPixelMap, GetPixels),
    // An update always redraws the whole dialog.
    Serve(HostInvalidateWindowRect, Invalidate),
    Serve(HostBeginWindowUpdate, [](WindowRef) {}),
    Serve(HostEndWindowUpdate, [](WindowRef) {}),
};

}  // namespace

ControlRecord* DialogRecord::item(int number) {
  return number >= 1 && number <= std::ssize(items) ? &items[number - 1] : nullptr;
}

// The smallest item wins, as a group's frame lies around its members.
int16_t DialogRecord::itemAt(Point point) {
  int16_t found = 0;
  int leastArea = INT32_MAX;
  for (int16_t number = 1; const ControlRecord* candidate = item(number); ++number) {
    const int area = candidate->box.width() * candidate->box.height();
    if (candidate->visible && candidate->box.contains(point) && area < leastArea) {
      found = number;
      leastArea = area;
    }
  }
  return found;
}

void DialogRecord::select(int16_t number, int start, int end) {
  const ControlRecord* field = item(number);
  if (!field || field->plainKind() != kEditTextItem) return;
  focusItem = number;
  selectionStart = static_cast<size_t>(std::max(start, 0));
  selectionEnd = std::max(selectionStart, static_cast<size_t>(std::max(end, 0)));
}

DialogRecord& DialogOf(WindowRef window) {
  for (DialogRecord& dialog : dialogs) {
    if (&dialog == window) return dialog;
  }
  Fatal("a window that is not an open dialog was used");
}

DialogRecord* FrontDialog() {
  return dialogs.empty() ? nullptr : &dialogs.back();
}

DialogRecord* DialogHolding(ControlRef control) {
  for (DialogRecord& dialog : dialogs) {
    if (std::ranges::any_of(dialog.items, [control](const ControlRecord& item) { return &item == control; }))
      return &dialog;
  }
  return nullptr;
}

}  // namespace kv::standin
