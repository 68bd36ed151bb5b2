// The stand-in's dialogs have no window. A client plays their user: the modal loop shows it the front
// dialog and asks what to do next. While there is no user, every dialog is cancelled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/dialogs.h"
#include "standin/controls.h"

namespace kv::standin {

struct ItemView {
  int16_t kind = kUserItem;
  Rect box;
  bool visible = true;
  bool enabled = true;
  int16_t value = 0;
  std::string text;               // a title, a field's contents, or the chosen item of a pop-up
  std::vector<std::string> menu;  // a separator is "-"
  int16_t font = 0;               // as its control data sets it; 0 is the dialog's own
};

struct Drawing {
  enum class Kind { Text, Frame, Paint, Control };

  Kind kind;
  Rect box;          // empty, at the pen, for a text that was not drawn in a box
  std::string text;  // also what a control shows
  bool dimmed = false;
  std::vector<Rect> clippedOut;
  std::optional<Rect> clippedTo;  // none while drawing may go anywhere outside clippedOut
  RgbColor color;                 // of paint
};

// What decides what the window shows next, in the order in which the dialog's users asked for it.
struct WindowStep {
  enum class Kind { ClipTo, ClipOut, RestoreClip, AppendItems, Invalidate };

  Kind kind;
  Rect box;  // of a clip or of the area to redraw; empty for the others

  bool operator==(const WindowStep&) const = default;
};

struct DialogView {
  const ItemView& operator[](int16_t item) const { return items.at(static_cast<size_t>(item - 1)); }

  // The texts that were drawn starting within the item's box, joined.
  std::string textDrawnIn(int16_t item) const {
    std::string text;
    for (const Drawing& drawing : drawings) {
      if ((*this)[item].box.contains({drawing.box.top, drawing.box.left})) text += drawing.text;
    }
    return text;
  }

  DialogRef dialog = nullptr;
  int16_t id = 0;
  std::string title;
  bool visible = false;
  std::vector<ItemView> items;
  std::vector<Drawing> drawings;     // since the last update began
  std::vector<WindowStep> steps;     // since the dialog opened
  std::vector<int16_t> listedMenus;  // where pop-ups find their menus, in the order of their ids
  int16_t focusItem = 0;
  std::string selectedText;
  int beeps = 0;                  // since the dialog opened
  Rect bounds;                    // on the screen
  GraphicsPort pixels = nullptr;  // a world with the images drawn into the dialog, if there were any
  int16_t cursor = 0;             // the id of a standard cursor or of a resource
};

struct UserAction {
  enum class Kind { Wait, Click, Key };

  Kind kind = Kind::Wait;
  int16_t item = 0;  // the mouse goes to its middle
  // Where a click leaves a pop-up or a slider. A click in a text field selects all of it.
  std::optional<int16_t> value;
  std::optional<std::string> menuText;
  uint8_t character = 0;
  uint8_t keyCode = 0;
  uint16_t modifiers = 0;
  std::optional<Point> drag;      // how far the mouse moves before a click ends
  int dragSteps = 1;              // a tick or more apart
  std::optional<RgbColor> color;  // what to pick, should the click open the colour picker
};

class DialogUser {
 public:
  // None: the user has left, and the dialog is cancelled.
  virtual std::optional<UserAction> nextAction(const DialogView& front) = 0;

  // The action named an item or a menu item that is not there.
  virtual void cannotDo(const std::string& reason) = 0;

 protected:
  ~DialogUser() = default;
};

// For this thread; null for none.
inline constexpr ControlRoutine<0x40, void(DialogUser*)> StandInSetDialogUser;

}  // namespace kv::standin
