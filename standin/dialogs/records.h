// The state behind dialogs, controls and menus. All of it belongs to the thread that made it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/offscreen_world.h"
#include "standin/core/accounting.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/dialogs/dialog_user.h"
#include "standin/graphics/port.h"

namespace kv {

struct MenuRecord : std::enable_shared_from_this<MenuRecord> {
  struct Item {
    std::string text;
    bool enabled = true;
  };

  // Null when there is no such item.
  Item* item(int number);

  int16_t id = 0;
  std::vector<Item> items;
  std::shared_ptr<MenuRecord> clientsReference;  // to itself, until the client disposes it
  standin::Counted counted{"menu"};
};

// Any item of a dialog.
struct ControlRecord : standin::ItemTemplate {
  explicit ControlRecord(ItemTemplate item);

  int16_t plainKind() const { return kind & ~kItemDisabled; }
  bool enabled() const { return !(kind & kItemDisabled) && hilite != kControlDimmed; }
  bool takesClicks() const { return visible && enabled(); }
  void setValue(int16_t newValue);
  // The title, the text of a field or the chosen item of a pop-up.
  std::string shownText() const;

  int16_t value = 0;
  int16_t hilite = kControlActive;
  int16_t font = 0;
  bool visible = true;
  UserItemProc draw = nullptr;
  std::shared_ptr<MenuRecord> ownMenu;
  std::weak_ptr<MenuRecord> menu;
};

namespace standin {

inline constexpr int kCharacterWidth = 6;  // of every character of every font

struct DialogRecord : GraphicsPortRecord {
  // Null when there is no such item.
  ControlRecord* item(int number);
  int16_t itemAt(Point point);
  void select(int16_t number, int start, int end);
  GraphicsPort surface() override { return pixels; }

  int16_t id = 0;
  std::string title;
  Point origin;  // on the screen
  bool visible = false;
  bool needsUpdate = true;
  RefCon userData = nullptr;

  std::deque<ControlRecord> items;  // they stay in place as others come and go
  int16_t defaultItem = kOkButton;
  int16_t cancelItem = kCancelButton;
  int16_t focusItem = 0;
  size_t selectionStart = 0;
  size_t selectionEnd = 0;
  int beeps = 0;
  int attemptsToLeave = 0;

  // Of the clip, the latest last; each HostRestoreClip undoes one.
  struct ClipStep {
    Rect box;
    bool keepsInside;
  };
  // Records it with the clip that is in force.
  void draw(Drawing drawing);

  Point pen;
  std::vector<ClipStep> clip;
  std::vector<Drawing> drawings;
  std::vector<WindowStep> steps;
  OwnedWorld pixels;  // none until they are asked for

  Counted counted{"dialog"};
};

// Stops the program when the window is not an open dialog.
DialogRecord& DialogOf(WindowRef window);

// Null when none is open.
DialogRecord* FrontDialog();

// Null when no open dialog holds it.
DialogRecord* DialogHolding(ControlRef control);

// The keyboard, the mouse and the cursor, as the user's last action left them.
struct InputState {
  UserAction action;
  Point mouse;  // on the screen
  int16_t cursor = 0;
  int dragStepsTaken = 0;
};
InputState& TheInput();

// Null when there is no such resource.
std::shared_ptr<MenuRecord> LoadMenu(int16_t id);

// The ids of the menus in the list of this thread.
std::vector<int16_t> ListedMenuIds();

}  // namespace standin
}  // namespace kv
