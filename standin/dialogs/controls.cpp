#include <algorithm>
#include <cstring>

#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv {

ControlRecord::ControlRecord(ItemTemplate item) : ItemTemplate(std::move(item)), value(minimum) {
  if (!isPopup) return;
  value = 1;
  if (const MenuRef listed = HostGetMenuFromList(menuId)) {
    menu = listed->weak_from_this();
    return;
  }
  ownMenu = standin::LoadMenu(menuId);
  if (!ownMenu) ownMenu = std::make_shared<MenuRecord>();
  menu = ownMenu;
}

// A pop-up's range is its menu, which may be filled later.
void ControlRecord::setValue(int16_t newValue) {
  value = isPopup ? newValue : std::max(minimum, std::min(newValue, maximum));
}

std::string ControlRecord::shownText() const {
  const auto shownMenu = menu.lock();
  if (!shownMenu) return text;
  const MenuRecord::Item* chosen = shownMenu->item(value);
  return chosen ? chosen->text : "";
}

namespace standin {
namespace {

constexpr int kMarkWidth = 18;  // the box or circle before a title
constexpr int16_t kSliderSteps = 32;

// Takes what is meant for a null control.
ControlRecord& OrSpare(ControlRef control) {
  thread_local ControlRecord none({});
  return control ? *control : none = ControlRecord({});
}

Status GetFeatures(ControlRef control, uint32_t* features) {
  *features = OrSpare(control).text.empty() ? 0 : kControlKnowsBestSize;
  return control ? Status::Ok : Status::BadParameter;
}

void AnswerMessage(ControlRef control, int16_t message, void* parameter) {
  if (!control || message != kControlBestSizeMessage) return;
  const int mark = control->plainKind() == kStaticTextItem ? 0 : kMarkWidth;
  static_cast<Point*>(parameter)->h = static_cast<int16_t>(mark + kCharacterWidth * control->text.size());
}

void SetPopupMenu(ControlRef control, MenuRef menu, int16_t) {
  OrSpare(control).menu = menu ? menu->weak_from_this() : std::weak_ptr<MenuRecord>();
}

int16_t FindControl(Point point, WindowRef window, ControlRef* control) {
  DialogRecord& dialog = DialogOf(window);
  ControlRecord* item = dialog.item(dialog.itemAt(point));
  *control = item && item->plainKind() != kUserItem && item->takesClicks() ? item : nullptr;
  return *control != nullptr;
}

// Drawing one is recorded, so that its dialog's user can tell that it was drawn again.
void DrawOneControl(ControlRef control) {
  DialogRecord* dialog = DialogHolding(control);
  if (!dialog || !control->visible) return;
  dialog->draw({.kind = Drawing::Kind::Control,
                .box = control->box,
                .text = control->shownText(),
                .dimmed = !control->enabled()});
}

// Only the font is known, as an i16.
Status SetControlData(ControlRef control, int16_t part, FourCC tag, uint32_t size, const void* data) {
  if (!control || !data || part != 0 || tag != kControlFontTag || size != sizeof(int16_t))
    return Status::BadParameter;
  std::memcpy(&control->font, data, sizeof(int16_t));
  return Status::Ok;
}

void GetSliderTicks(ControlRef, int16_t* low, int16_t* high) {
  *low = 0;
  *high = kSliderSteps;
}

const Services kServices{
    Serve(HostGetControlValue, [](ControlRef control) { return OrSpare(control).value; }),
    Serve(HostSetControlValue, [](ControlRef control, int16_t value) { OrSpare(control).setValue(value); }),
    Serve(HostSetControlMaximum, [](ControlRef control, int16_t value) { OrSpare(control).maximum = value; }),
    Serve(HostGetControlMinimum, [](ControlRef control) { return OrSpare(control).minimum; }),
    Serve(HostGetControlMaximum, [](ControlRef control) { return OrSpare(control).maximum; }),
    Serve(HostGetSliderTicks, GetSliderTicks),
    Serve(HostSetControlTitle,
          [](ControlRef control, const PString& text) { OrSpare(control).text = text.view(); }),
    Serve(HostSetDialogItemText,
          [](ControlRef control, const PString& text) { OrSpare(control).text = text.view(); }),
    Serve(HostGetDialogItemText,
          [](ControlRef control, PString* text) { *text = PString(OrSpare(control).text); }),
    Serve(HostHiliteControl, [](ControlRef control, int16_t hilite) { OrSpare(control).hilite = hilite; }),
    Serve(HostGetControlHilite, [](ControlRef control) { return OrSpare(control).hilite; }),
    Serve(HostGetControlFeatures, GetFeatures),
    Serve(HostSendControlMessage, AnswerMessage),
    Serve(HostGetPopupMenu, [](ControlRef control) { return OrSpare(control).menu.lock().get(); }),
    Serve(HostSetPopupMenu, SetPopupMenu),
    Serve(HostFindControl, FindControl),
    // Controls are state, which a user sees without their being drawn.
    Serve(HostDrawControlsInRegion, [](WindowRef, const void*) {}),
    Serve(HostDrawOneControl, DrawOneControl),
    Serve(HostSetControlData, SetControlData),
};

}  // namespace
}  // namespace standin
}  // namespace kv
