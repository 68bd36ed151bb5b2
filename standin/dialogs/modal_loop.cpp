// The modal loop: it turns the user's actions into events, offers each to the filter, and deals with those
// that the filter leaves.
#include <algorithm>

#include "host/system.h"
#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv::standin {
namespace {

constexpr int kMostAttemptsToLeave = 8;

// Borrowed and not deleted here, so it must outlive its use by the loop. While it is null,
// NextAction makes up clicks itself and CannotDo says nothing.
thread_local DialogUser* user = nullptr;

void CannotDo(const std::string& reason) {
  if (user) user->cannotDo(reason);
}

// The text may have changed since the selection was made.
std::pair<size_t, size_t> SelectionIn(const DialogRecord& dialog, const ControlRecord& field) {
  return {std::min(dialog.selectionStart, field.text.size()),
          std::min(dialog.selectionEnd, field.text.size())};
}

ItemView ViewOf(const ControlRecord& item) {
  ItemView view{item.plainKind(), item.box,         item.visible, item.enabled(),
                item.value,       item.shownText(), {},           item.font};
  // A menu that has been destroyed leaves the view's list of entries empty.
  if (const auto menu = item.menu.lock()) {
    for (const MenuRecord::Item& entry : menu->items) view.menu.push_back(entry.text);
  }
  return view;
}

// Copies the state of the dialog, so the user sees it as it was when the action was asked for.
DialogView ViewOf(DialogRecord& dialog) {
  DialogView view{&dialog, dialog.id, dialog.title, dialog.visible};
  for (const ControlRecord& item : dialog.items) view.items.push_back(ViewOf(item));
  view.drawings = dialog.drawings;
  view.steps = dialog.steps;
  view.listedMenus = ListedMenuIds();
  view.focusItem = dialog.focusItem;
  view.beeps = dialog.beeps;
  HostGetWindowBounds(&dialog, &view.bounds);
  view.pixels = dialog.pixels;
  view.cursor = TheInput().cursor;
  if (const ControlRecord* field = dialog.item(dialog.focusItem)) {
    const auto [start, end] = SelectionIn(dialog, *field);
    // Both ends were cut to the length of the text, so substr cannot throw.
    view.selectedText = field->text.substr(start, end - start);
  }
  return view;
}

UserAction NextAction(DialogRecord& dialog) {
  if (user) {
    if (std::optional<UserAction> action = user->nextAction(ViewOf(dialog))) return *std::move(action);
  }
  // Some dialogs end only with their default button.
  if (++dialog.attemptsToLeave > kMostAttemptsToLeave) Fatal("a dialog without a user does not end");
  // Reached with no user, or with one that has no more actions. Attempts 1, 3, 5 and 7 click the
  // cancel item, 2, 4, 6 and 8 the default item; the ninth is fatal.
  return {UserAction::Kind::Click, dialog.attemptsToLeave % 2 ? dialog.cancelItem : dialog.defaultItem};
}

EventRecord EventFor(DialogRecord& dialog, const UserAction& action) {
  EventRecord event{.when = HostGetTickCount(), .modifiers = action.modifiers};
  if (action.kind == UserAction::Kind::Key) {
    event.what = EventKind::KeyDown;
    // The key code goes above the low eight bits that hold the character: code 0x24 with character
    // 0x0D gives 0x240D. Widening to Slot comes before the shift.
    event.message = Slot{action.keyCode} << 8 | action.character;
  } else if (const ControlRecord* item = dialog.item(action.item)) {
    // Item boxes are relative to the dialog and the mouse is on the screen. With the origin at v
    // 40, an item from 10 to 30 puts the mouse at v 60.
    const Rect box = item->box.offset(dialog.origin.h, dialog.origin.v);
    if (action.kind == UserAction::Kind::Click) event.what = EventKind::MouseDown;
    TheInput().mouse = {static_cast<int16_t>(box.top + box.height() / 2),
                        static_cast<int16_t>(box.left + box.width() / 2)};
  } else if (action.kind == UserAction::Kind::Click) {
    CannotDo("there is no item " + std::to_string(action.item));
  }
  // Read after the mouse has moved, so a click carries its new place; a key press carries the
  // place where the mouse was left.
  event.where = TheInput().mouse;
  return event;
}

// The menu item that the current action means; 0 when it cannot be chosen.
int16_t ChosenMenuItem(const ControlRecord& popup) {
  const auto menu = popup.menu.lock();
  // Numbers start at 1 and the first missing item ends the loop. If the menu is gone the loop does
  // not run, and the user is told so below.
  for (int16_t number = 1; menu && menu->item(number); ++number) {
    const MenuRecord::Item& entry = *menu->item(number);
    // Text in the action takes precedence over a number. With neither, the pop-up's present value
    // is meant, so a bare click chooses the same item again.
    const bool meant = TheInput().action.menuText ? entry.text == *TheInput().action.menuText
                                                  : number == TheInput().action.value.value_or(popup.value);
    // The first match decides, even when it is disabled; a later item with the same text is not
    // tried.
    if (meant) return entry.enabled ? number : 0;
  }
  CannotDo("there is no menu item " + TheInput().action.menuText.value_or(
                                          std::to_string(TheInput().action.value.value_or(popup.value))));
  return 0;
}

// Nothing follows the mouse here: the result of the click comes from the current action, and the
// point is not used. Returns 1 when the control takes the click, otherwise 0.
int16_t TrackControl(ControlRef control, Point) {
  if (!control || !control->takesClicks()) return 0;
  if (control->isPopup) {
    const int16_t chosen = ChosenMenuItem(*control);
    if (chosen == 0) return 0;
    control->setValue(chosen);
  } else if (TheInput().action.value) {
    // Without a value in the action, as for a plain button, the click still counts but changes no
    // value.
    control->setValue(*TheInput().action.value);
  }
  return 1;
}

int16_t HandleClick(DialogRecord& dialog) {
  const int16_t number = TheInput().action.item;
  // The item comes from the action and not from the mouse position. A missing, hidden or disabled
  // item gives 0, which keeps the modal loop going.
  if (!TrackControl(dialog.item(number), {})) return 0;
  dialog.select(number, 0, INT16_MAX);
  return number;
}

void FocusNextField(DialogRecord& dialog) {
  const auto count = static_cast<int>(dialog.items.size());
  for (int step = 0; step < count; ++step) {
    // Item numbers start at 1, so focusItem is also the index of the item after it. With focus on
    // 2 of 5 the order is 3, 4, 5, 1, 2; with no focus it starts at 1.
    const auto number = static_cast<int16_t>((dialog.focusItem + step) % count + 1);
    const ControlRecord& item = *dialog.item(number);
    // The whole kind is compared, so a field with the disabled bit set does not match.
    if (item.kind == kEditTextItem && item.takesClicks()) return dialog.select(number, 0, INT16_MAX);
  }
}

int16_t HandleKey(DialogRecord& dialog, const EventRecord& event) {
  ControlRecord* field = dialog.item(dialog.focusItem);
  // Keys pressed with the command key are not typed into the field.
  if (!field || !field->takesClicks() || event.modifiers & kCommandKey) return 0;
  const uint8_t character = event.character();
  if (character == kTabCharacter) {
    FocusNextField(dialog);
    return dialog.focusItem;
  }

  auto [start, end] = SelectionIn(dialog, *field);
  const bool erases = character == kBackspaceCharacter || character == kDeleteCharacter;
  if (!erases && character < ' ') return 0;
  // With no selection, backspace takes the character before the caret: in "abc" with the caret at
  // 2, start becomes 1 and "ac" remains.
  if (character == kBackspaceCharacter && start == end && start > 0) --start;
  const size_t typed = erases ? 0 : 1;
  // One replace serves typing and erasing: typing x over positions 1 to 3 of "abcd" gives "axd",
  // with the caret then at 2.
  field->text.replace(start, end - start, typed, static_cast<char>(character));
  dialog.selectionStart = dialog.selectionEnd = start + typed;
  return dialog.focusItem;
}

void DrawUserItems(DialogRecord& dialog) {
  // Drawing is recorded only while the dialog is the current port, so this must live until the
  // last procedure has run.
  const CurrentPort port(&dialog);
  for (int16_t number = 1; const ControlRecord* item = dialog.item(number); ++number) {
    if (item->draw && item->visible) item->draw(&dialog, number);
  }
  dialog.needsUpdate = false;  // whatever the procedures changed, they have just drawn
}

// The item hit, or 0.
int16_t HandleEvent(DialogRecord& dialog, const EventRecord& event) {
  if (event.what == EventKind::MouseDown) return HandleClick(dialog);
  if (event.isKeyPress()) return HandleKey(dialog, event);
  if (event.what == EventKind::Update) DrawUserItems(dialog);
  return 0;
}

EventRecord NextEvent(DialogRecord& dialog) {
  // A pending update goes before the user's next action, so the user is shown fresh drawings. The
  // flag is cleared here, so a filter that takes the event is not offered it again.
  if (std::exchange(dialog.needsUpdate, false)) {
    dialog.drawings.clear();
    return {EventKind::Update, reinterpret_cast<Slot>(DialogRef{&dialog}), HostGetTickCount(),
            TheInput().mouse, TheInput().action.modifiers};
  }
  // Stored before the event is handled, because the click, the menu choice and the mouse services
  // read the action from TheInput rather than from the event.
  TheInput().action = NextAction(dialog);
  TheInput().dragStepsTaken = 0;
  return EventFor(dialog, TheInput().action);
}

bool StandardFilter(DialogRef window, EventRecord* event, int16_t* itemHit, RefCon) {
  if (!event->isKeyPress()) return false;
  DialogRecord& dialog = DialogOf(window);
  const uint8_t character = event->character();
  const bool confirms = character == kReturnCharacter || character == kEnterCharacter;
  const bool cancels = character == kEscapeCharacter || (character == '.' && event->modifiers & kCommandKey);
  const int16_t number = confirms ? dialog.defaultItem : cancels ? dialog.cancelItem : 0;
  // Other keys give number 0, which is no item. If the button meant cannot take clicks, the key
  // goes on to HandleKey, which ignores Return and Escape as control characters.
  if (!dialog.item(number) || !dialog.item(number)->takesClicks()) return false;
  *itemHit = number;
  return true;
}

void RunModalDialog(ModalFilterProc filter, int16_t* itemHit) {
  // The dialog is fixed at the start, so one opened later by a filter or a drawing procedure does
  // not take over this loop.
  DialogRecord& dialog = DialogOf(FrontDialog());
  for (*itemHit = 0; *itemHit == 0;) {
    EventRecord event = NextEvent(dialog);
    // A filter that returns true ends the loop whatever itemHit holds, even 0. A client's filter
    // replaces the standard one, so Return and Escape press buttons only if it sees to that.
    if (filter ? filter(&dialog, &event, itemHit) : StandardFilter(&dialog, &event, itemHit, nullptr)) return;
    *itemHit = HandleEvent(dialog, event);
  }
}

void Beep(int16_t) {
  if (DialogRecord* dialog = FrontDialog()) ++dialog->beeps;
}

const OnReset kReset([] { user = nullptr; });

const Services kServices{
    Serve(HostRunModalDialog, RunModalDialog),
    Serve(HostStandardDialogFilter, StandardFilter),
    Serve(HostTrackControl, TrackControl),
    Serve(HostBeep, Beep),
    Serve(StandInSetDialogUser, [](DialogUser* newUser) { user = newUser; }),
};

}  // namespace
}  // namespace kv::standin
