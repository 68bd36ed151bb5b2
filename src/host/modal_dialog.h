// A component's dialog, from its resource file to its last click:
//
//   ModalDialog dialog(self, kOptionsDialog);
//   KV_TRY(dialog.status());
//   dialog.setChecked(kFastBox, fast);
//   if (dialog.run([&](int16_t item) { if (item == kFastBox) dialog.toggle(item); })) {
//     fast = dialog.checked(kFastBox);
//   }
#pragma once

#include <cstdint>
#include <string_view>

#include "host/dialogs.h"
#include "host/owned.h"
#include "host/resources.h"

namespace kv {

// The items of a dialog that someone else owns, as a filter or a panel sees them.
class DialogItems {
 public:
  explicit DialogItems(DialogRef dialog) : dialog_(dialog) {}

  DialogRef get() const { return dialog_; }
  ControlRef control(int16_t item) const;
  Rect box(int16_t item) const;
  MenuRef menu(int16_t item) const { return HostGetPopupMenu(control(item)); }

  int16_t value(int16_t item) const { return HostGetControlValue(control(item)); }
  void setValue(int16_t item, int value) const;
  bool checked(int16_t item) const { return value(item) != 0; }
  void setChecked(int16_t item, bool on) const { setValue(item, on); }
  void toggle(int16_t item) const { setChecked(item, !checked(item)); }

  // Turns on `chosen`, and off the other radio buttons from `first` to `last`.
  void chooseRadio(int16_t first, int16_t last, int16_t chosen) const;

  bool enabled(int16_t item) const { return HostGetControlHilite(control(item)) != kControlDimmed; }
  void setEnabled(int16_t item, bool on) const;

  PString text(int16_t item) const;
  void setText(int16_t item, std::string_view text) const;
  void setTitle(int16_t item, std::string_view title) const;
  void selectText(int16_t item) const { HostSelectDialogItemText(dialog_, item, 0, INT16_MAX); }

  void setDrawProc(int16_t item, UserItemProc draw) const { HostSetUserItemProc(dialog_, item, draw); }
  void redraw(int16_t item) const { HostInvalidateWindowRect(dialog_, box(item)); }

  // For a user item's procedure: its frame, with a gap where the item that titles the group lies.
  void drawGroupFrame(int16_t item, int16_t titleItem) const;

  void setUserData(RefCon data) const { HostSetWindowUserData(dialog_, data); }
  template <class T>
  T& userData() const {
    return *static_cast<T*>(HostGetWindowUserData(dialog_));
  }

 protected:
  DialogRef dialog_;
};

// While it lives, the component's resource file is the current one and the dialog is the current port.
class ModalDialog : public DialogItems {
 public:
  static constexpr uint32_t kPlainLook = 0;

  ModalDialog(ComponentInstance component, int16_t id, uint32_t look = kStandardDialogLook);

  // The failure of the resource file, or ResourceNotFound. Nothing else may be used unless it is Ok.
  Status status() const;

  void setFilter(ModalFilterProc filter) { filter_ = filter; }

  // Shows the dialog, and waits until an item is hit.
  int16_t nextHit() const;

  // Gives `onHit` every item but OK and Cancel, and answers whether the dialog ended with OK.
  template <class OnHit>
  bool run(OnHit onHit) const {
    for (;;) {
      const int16_t item = nextHit();
      if (item == kOkButton || item == kCancelButton) return item == kOkButton;
      onHit(item);
    }
  }

 private:
  ComponentResources resources_;
  Owned<DialogRef, HostDisposeDialog> owned_;
  CurrentPort port_;
  ModalFilterProc filter_ = nullptr;
};

}  // namespace kv
