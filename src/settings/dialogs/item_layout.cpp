/*
 * Moves, hides, enables and fills the items of a dialog by their number within a run, which
 * inDialog() turns into the dialog's own number. Whether an item is hidden is kept nowhere but in
 * its stored rectangle: shown() reads it from the left edge, and box() and setBox() take the
 * hiding distance off and put it back. Callers therefore work with the place an item has when
 * visible, even while it is hidden.
 */
#include "settings/dialogs/item_layout.h"

#include "host/drawing.h"

namespace kv {
namespace {

constexpr int kHidingDistance = 8192;
// Must lie above any real left edge and below the hiding distance: an item at left 20 is stored at
// 8212 when hidden, and box() still gives 20.
constexpr int kFarthestShown = 4000;

}  // namespace

Rect ItemLayout::windowBounds() const {
  Rect bounds;
  HostGetWindowBounds(dialog(), &bounds);
  return bounds;
}

Point ItemLayout::toWindow(Point onScreen) const {
  const CurrentPort port(dialog());
  // The conversion is relative to the current port, so the dialog's has to be current first.
  HostScreenPointToPort(&onScreen);
  return onScreen;
}

int16_t ItemLayout::kind(int item) const {
  int16_t found = kUserItem;
  HostGetDialogItem(dialog(), inDialog(item), &found, nullptr, nullptr);
  return found;
}

void ItemLayout::setEnabled(int item, bool on) const {
  const int plain = kind(item) & ~kItemDisabled;
  if (plain != kUserItem && plain != kEditTextItem) return items_.setEnabled(inDialog(item), on);
  if (on == enabled(item)) return;
  // Passes the stored rectangle, not box(), so a hidden item stays hidden while its disabled bit
  // changes.
  HostSetDialogItem(dialog(), inDialog(item), static_cast<int16_t>(on ? plain : plain | kItemDisabled),
                    items_.box(inDialog(item)));
}

// A host that cannot change the font shows the dialog's own.
void ItemLayout::useSmallFont(int item) const {
  Ignore(
      HostSetControlData(control(item), 0, kControlFontTag, sizeof(kSmallControlFont), &kSmallControlFont));
}

bool ItemLayout::enabled(int item) const {
  return !(kind(item) & kItemDisabled) && items_.enabled(inDialog(item));
}

void ItemLayout::clearMenu(int popup) const {
  // Runs from the last item down, since a deletion renumbers the items after it.
  for (int16_t item = HostCountMenuItems(menu(popup)); item > 0; --item)
    HostDeleteMenuItem(menu(popup), item);
}

void ItemLayout::addMenuItem(int popup, std::string_view text) const {
  const bool isSeparator = text == kMenuSeparator;
  // Only the separator goes through the append call as it is; other text replaces a placeholder,
  // which keeps it literal.
  HostAppendMenuItem(menu(popup), PString(isSeparator ? text : "a"));
  const int16_t items = HostCountMenuItems(menu(popup));
  if (!isSeparator) HostSetMenuItemText(menu(popup), items, PString(text));
  // The popup's value is a menu item number, so its maximum has to grow with the menu.
  HostSetControlMaximum(control(popup), items);
}

PString ItemLayout::chosenText(int popup) const {
  PString chosen;
  HostGetMenuItemText(menu(popup), static_cast<int16_t>(value(popup)), &chosen);
  return chosen;
}

bool ItemLayout::shown(int item) const {
  return items_.box(inDialog(item)).left < kFarthestShown;
}

void ItemLayout::setShown(int item, bool on) const {
  if (on == shown(item)) return;
  const int distance = on ? 0 : kHidingDistance;
  HostSetDialogItem(dialog(), inDialog(item), kind(item), box(item).offset(distance, distance));
  on ? HostShowDialogItem(dialog(), inDialog(item)) : HostHideDialogItem(dialog(), inDialog(item));
}

void ItemLayout::hideRange(int first, int last) const {
  for (int item = first; item <= last; ++item) setShown(item, false);
}

Rect ItemLayout::box(int item) const {
  const int distance = shown(item) ? 0 : kHidingDistance;
  return items_.box(inDialog(item)).offset(-distance, -distance);
}

void ItemLayout::setBox(int item, const Rect& place) const {
  const int distance = shown(item) ? 0 : kHidingDistance;
  HostSetDialogItem(dialog(), inDialog(item), kind(item), place.offset(distance, distance));
}

void ItemLayout::setRight(int item, int right) const {
  Rect place = box(item);
  place.right = static_cast<int16_t>(right);
  setBox(item, place);
}

void ItemLayout::fitToText(int item, int margin) const {
  setRight(item, box(item).left + HostMeasureStringWidth(text(item)) + margin);
}

void ItemLayout::closeUpBand(int item, int lastItem, bool shrinkWindow) const {
  const Rect band = box(item);
  setShown(item, false);
  std::optional<int16_t> edge;
  for (int other = 1; other <= lastItem; ++other) {
    const Rect place = box(other);
    if (shown(other) && !place.empty() && place.bottom <= band.top)
      edge = std::max(edge.value_or(place.bottom), place.bottom);
  }

  // The gap above the band closes too: with a band from 100 to 130 and the nearest shown item
  // ending at 90, the height is 40, and an item at 140 goes to 100. With nothing above, only the
  // band's own height goes.
  const int height = band.bottom - edge.value_or(band.top);
  for (int other = 1; other <= lastItem; ++other) {
    Rect place = box(other);
    if (other == item || place.bottom < band.bottom) continue;
    // An item that starts above the band and reaches past it, such as a frame, keeps its top and
    // only gets shorter.
    if (place.top >= band.top) place.top = static_cast<int16_t>(place.top - height);
    place.bottom = static_cast<int16_t>(place.bottom - height);
    setBox(other, place);
  }
  const Rect window = windowBounds();
  if (shrinkWindow)
    HostSizeWindow(dialog(), static_cast<int16_t>(window.width()),
                   static_cast<int16_t>(window.height() - height));
}

}  // namespace kv
