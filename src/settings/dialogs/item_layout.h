// A run of items in a dialog, numbered from 1 wherever it starts, whose owner moves and hides them.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/modal_dialog.h"

namespace kv {

class ItemLayout {
 public:
  // `offset` items of the dialog come before the run.
  explicit ItemLayout(DialogRef dialog, int16_t offset = 0) : items_(dialog), offset_(offset) {}

  DialogRef dialog() const { return items_.get(); }
  int16_t inDialog(int item) const { return static_cast<int16_t>(offset_ + item); }
  int inRun(int dialogItem) const { return dialogItem - offset_; }
  // Of the run and whatever follows it.
  int count() const { return inRun(HostCountDialogItems(dialog())); }
  int focus() const { return inRun(HostGetDialogFocusItem(dialog())); }
  int itemAt(Point onScreen) const { return inRun(HostFindDialogItem(dialog(), toWindow(onScreen)) + 1); }
  Point toWindow(Point onScreen) const;
  Rect windowBounds() const;

  ControlRef control(int item) const { return items_.control(inDialog(item)); }
  MenuRef menu(int item) const { return items_.menu(inDialog(item)); }
  int value(int item) const { return items_.value(inDialog(item)); }
  bool checked(int item) const { return value(item) != 0; }
  void setValue(int item, int value) const { items_.setValue(inDialog(item), value); }
  PString text(int item) const { return items_.text(inDialog(item)); }
  void setText(int item, const PString& text = {}) const { items_.setText(inDialog(item), text.view()); }
  void setTitle(int item, std::string_view title) const { items_.setTitle(inDialog(item), title); }
  void selectText(int item) const { items_.selectText(inDialog(item)); }
  void setDrawProc(int item, UserItemProc draw) const { items_.setDrawProc(inDialog(item), draw); }
  void redraw(int item) const { items_.redraw(inDialog(item)); }
  void useSmallFont(int item) const;

  // A control is dimmed, and a user item or a text marked as disabled.
  void setEnabled(int item, bool on) const;
  bool enabled(int item) const;

  void clearMenu(int popup) const;
  // The text is taken literally, unless it is kMenuSeparator.
  void addMenuItem(int popup, std::string_view text) const;
  PString chosenText(int popup) const;

  // A hidden item also lies far off, where no click can find it. These treat it as if it were in its place.
  bool shown(int item) const;
  void setShown(int item, bool on) const;
  void hideRange(int first, int last) const;
  Rect box(int item) const;
  void setBox(int item, const Rect& place) const;
  void move(int item, int dx, int dy) const { setBox(item, box(item).offset(dx, dy)); }
  void setRight(int item, int right) const;
  void fitToText(int item, int margin = 0) const;

  // Hides the item, and moves the items of the run below it, up to `lastItem`, into the rows it took.
  void closeUpBand(int item, int lastItem, bool shrinkWindow) const;

 private:
  int16_t kind(int item) const;

  DialogItems items_;
  int16_t offset_;
};

}  // namespace kv
