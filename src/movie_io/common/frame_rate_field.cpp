#include "movie_io/common/frame_rate_field.h"

#include "base/number_text.h"
#include "host/drawing.h"

namespace kv {
namespace {

constexpr Fixed kHighestFrameRate = FixedFromInt(512);
constexpr int16_t kPopupMaximum = 32000;
constexpr std::string_view kNumberCharacters = "0123456789., ";
constexpr std::string_view kDecimalSeparators = ".,";

Fixed RateOfChoice(const PString& choice) {
  const Fixed rate = PStringToFixed(choice);
  return rate == kNotANumber ? 0 : rate;
}

void FillRatePopup(const DialogItems& dialog, const FrameRateField& field) {
  if (!HostGetResource("STR#"_4cc, field.rateListId)) return;
  MenuRef menu = dialog.menu(field.popupItem);
  for (int16_t item = HostCountMenuItems(menu); item > 0; --item) HostDeleteMenuItem(menu, item);

  const Fixed rate = PStringToFixed(dialog.text(field.textItem));
  int16_t match = 0;
  for (int16_t item = 1;; ++item) {
    PString choice;
    HostGetIndexedString(&choice, field.rateListId, item);
    if (choice.empty()) break;
    HostAppendMenuItem(menu, choice);
    if (RateOfChoice(choice) == rate) match = item;
  }
  if (match == 0 && rate >= 0) {
    HostInsertMenuItem(menu, FixedToPString(rate), 0);
    HostInsertMenuItem(menu, PString(kMenuSeparator), 1);
    match = 1;
  }
  HostSetControlMaximum(dialog.control(field.popupItem), kPopupMaximum);
  if (match != 0) dialog.setValue(field.popupItem, match);
}

bool MayBeTyped(uint8_t character) {
  if (character < ' ' || character == kDeleteCharacter) return true;
  return character != ' ' && kNumberCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

size_t FirstBadCharacter(std::string_view text) {
  const size_t separator = std::min(text.find_first_of(kDecimalSeparators), text.size());
  return std::min(text.find_first_not_of(kNumberCharacters),
                  text.find_first_of(kDecimalSeparators, separator + 1));
}

void ShowRate(const DialogItems& dialog, int16_t item, Fixed rate) {
  dialog.setText(item, rate == 0 ? "" : FixedToPString(rate).view());
  dialog.selectText(item);
}

}  // namespace

void FrameRateField::show(const DialogItems& dialog, Fixed rate) const {
  ShowRate(dialog, textItem, rate);
  FillRatePopup(dialog, *this);
}

bool FrameRateField::filter(DialogRef window, EventRecord* event, int16_t* itemHit) const {
  if (HostStandardDialogFilter(window, event, itemHit, nullptr)) return true;
  if (event->what == EventKind::MouseDown) {
    Point where = event->where;
    HostScreenPointToPort(&where);
    if (HostFindDialogItem(window, where) + 1 == popupItem) FillRatePopup(DialogItems(window), *this);
  } else if (event->isKeyPress() && !(event->modifiers & kCommandKey) && !MayBeTyped(event->character())) {
    HostBeep(1);
    event->what = EventKind::Null;
  }
  return false;
}

void FrameRateField::takeChoice(const DialogItems& dialog) const {
  PString choice;
  HostGetMenuItemText(dialog.menu(popupItem), dialog.value(popupItem), &choice);
  const Fixed rate = RateOfChoice(choice);
  if (rate == PStringToFixed(dialog.text(textItem))) return;
  dialog.setText(textItem, rate == 0 ? "" : choice.view());
  dialog.selectText(textItem);
}

std::optional<Fixed> FrameRateField::read(const DialogItems& dialog) const {
  const PString text = dialog.text(textItem);
  if (const size_t bad = FirstBadCharacter(text.view()); bad < text.size()) {
    HostSelectDialogItemText(dialog.get(), textItem, static_cast<int16_t>(bad),
                             static_cast<int16_t>(bad + 1));
  } else {
    const Fixed rate = PStringToFixed(text);
    if (rate >= (allowsZero ? 0 : 1) && rate <= kHighestFrameRate) return rate;
    if (rate == 0) dialog.setText(textItem, "0");
    dialog.selectText(textItem);
  }
  HostBeep(1);
  return std::nullopt;
}

}  // namespace kv
