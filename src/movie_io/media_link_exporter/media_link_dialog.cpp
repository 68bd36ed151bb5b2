/*
 * Shows a media link in a modal dialog and reads the user's changes back into it. Two tables tie
 * check boxes and text fields to members of the link; filling and reading both walk them, so a new
 * row is shown and read without further code. The popups and the slider are handled one by one,
 * the popups because their items count from 1. The link fills the dialog before it runs and is
 * written only after a confirmation.
 */
#include <algorithm>

#include "host/modal_dialog.h"
#include "movie_io/media_link_exporter/media_link.h"

namespace kv {
namespace {

constexpr int16_t kLinkDialog = -19167;
constexpr int16_t kMovieIdField = 10;
constexpr int16_t kVolumeSlider = 14;
constexpr int16_t kFullscreenPopup = 15;
constexpr int16_t kLoopPopup = 16;
constexpr int16_t kGroupFrames[] = {12, 23, 27, 31};  // each follows its title

template <class T>
struct BoundItem {
  int16_t item;
  T MediaLink::*member;
};

constexpr BoundItem<uint8_t> kCheckBoxes[] = {
    {17, &MediaLink::autoplay},     {18, &MediaLink::controller}, {19, &MediaLink::playEveryFrame},
    {20, &MediaLink::quitWhenDone}, {21, &MediaLink::kioskMode},  {32, &MediaLink::writeAll}};
constexpr BoundItem<std::string> kTextFields[] = {
    {4, &MediaLink::src},        {6, &MediaLink::mimeType},
    {8, &MediaLink::movieName},  {kMovieIdField, &MediaLink::movieId},
    {25, &MediaLink::nextMovie}, {29, &MediaLink::href}};

// Digits, and the keys that edit, move or end the dialog.
bool BelongsInNumber(const EventRecord& key) {
  constexpr uint8_t kEditingCharacters[] = {kEnterCharacter,  kBackspaceCharacter, kTabCharacter,
                                            kReturnCharacter, kEscapeCharacter,    kDeleteCharacter};
  // These keys are told apart by key code, not by character. A key passes when any one of the
  // three tests accepts it.
  constexpr uint8_t kCommandKeyCodes[] = {99, 115, 116, 118, 119, 120, 121, 122, 123, 124, 125, 126};
  return (key.character() >= '0' && key.character() <= '9') ||
         std::ranges::count(kEditingCharacters, key.character()) != 0 ||
         std::ranges::count(kCommandKeyCodes, key.keyCode()) != 0;
}

bool FilterMovieId(DialogRef window, EventRecord* event, int16_t* itemHit) {
  constexpr int16_t kBeepTicks = 30;
  // Only the movie id is restricted: a letter typed there beeps, while the same letter in another
  // text field goes on to the standard filter.
  if (event->isKeyPress() && HostGetDialogFocusItem(window) == kMovieIdField && !BelongsInNumber(*event)) {
    HostBeep(kBeepTicks);
    // The answer false lets the dialog go on with the event, so the event itself must be emptied
    // or the character would still be typed.
    event->what = EventKind::Null;
    return false;
  }
  return HostStandardDialogFilter(window, event, itemHit, nullptr);
}

void DrawGroup(DialogRef window, int16_t item) {
  DialogItems(window).drawGroupFrame(item, static_cast<int16_t>(item - 1));
}

void ShowChoice(const DialogItems& dialog, int16_t popup, int indexFromZero) {
  // The maximum is set first, so that the value falls within the range of the menu.
  HostSetControlMaximum(dialog.control(popup), HostCountMenuItems(dialog.menu(popup)));
  dialog.setValue(popup, indexFromZero + 1);
}

void ShowLink(const DialogItems& dialog, const MediaLink& link) {
  for (const int16_t item : kGroupFrames) dialog.setDrawProc(item, DrawGroup);
  for (const auto& [item, member] : kCheckBoxes) dialog.setChecked(item, link.*member != 0);
  for (const auto& [item, member] : kTextFields) dialog.setText(item, link.*member);
  ShowChoice(dialog, kFullscreenPopup, link.fullscreen);
  // The loop counts from -1 and menu items from 1: loop 1 gives index 2 and so item 3.
  ShowChoice(dialog, kLoopPopup, link.loop - MediaLink::kNoLoop);
  dialog.setValue(kVolumeSlider, link.volume);
}

void ReadLink(const DialogItems& dialog, MediaLink& link) {
  for (const auto& [item, member] : kCheckBoxes) link.*member = dialog.checked(item);
  // A field shows only the start of a long text. Unless it was edited, the text keeps its end.
  for (const auto& [item, member] : kTextFields) {
    // With a text of 300 characters the field holds the first 255. Both sides are cut alike, so an
    // untouched field compares equal and all 300 stay; an edited one replaces the whole text.
    if (const PString text = dialog.text(item); text != PString(link.*member)) link.*member = text.view();
  }
  link.fullscreen = static_cast<int16_t>(dialog.value(kFullscreenPopup) - 1);
  // Undoes the shift made for showing: item 3 becomes 3 - 1 - 1 = 1, and item 1 becomes kNoLoop.
  link.loop = static_cast<int16_t>(dialog.value(kLoopPopup) - 1 + MediaLink::kNoLoop);
  link.volume = dialog.value(kVolumeSlider);
}

}  // namespace

Result<bool> RunMediaLinkDialog(ComponentInstance self, MediaLink& link) {
  ModalDialog dialog(self, kLinkDialog);
  KV_TRY(dialog.status());
  dialog.setFilter(FilterMovieId);
  ShowLink(dialog, link);
  const bool confirmed = dialog.run([&](int16_t item) {
    // A hit does not flip a check box by itself. The table tells which items are check boxes.
    if (std::ranges::count(kCheckBoxes, item, &BoundItem<uint8_t>::item) != 0) dialog.toggle(item);
  });
  if (confirmed) ReadLink(dialog, link);
  return confirmed;
}

}  // namespace kv
