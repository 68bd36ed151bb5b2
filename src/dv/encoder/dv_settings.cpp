/*
 * Carries the compressor's two on/off options between a settings handle, lines of text and a pair
 * of dialog pop-ups. One table ties each option's field to its atom, pop-up, menu and strings, and
 * every conversion loops over that table. The dialog function works on a copy: it loads the copy
 * from the handle, installs the pop-ups, reads them back, takes the menus away, and stores the
 * result only after acceptance.
 */
#include "dv/encoder/dv_settings.h"

#include "image_codecs/common/codec_settings_dialog.h"
#include "image_codecs/common/compressor.h"
#include "shell/settings_text.h"

namespace kv::dv {
namespace {

constexpr int16_t kDialogId = -19110;
constexpr FourCC kPanelItemListType = "dito"_4cc;
constexpr int16_t kStringsId = -19113;

// An option's menu items and its strings are in the order off, on.
struct Option {
  uint8_t DvSettings::*value;
  FourCC atom;
  int16_t panelItem;
  int16_t menuId;
  int16_t firstString;
};

constexpr Option kOptions[] = {{&DvSettings::progressive, "prog"_4cc, 1, -19121, 1},
                               {&DvSettings::wide, "16x9"_4cc, 2, -19122, 3}};

}  // namespace

Status ReadDvSettingsAtoms(Handle container, DvSettings& settings) {
  if (BytesOf(container).empty()) return Status::Ok;
  if (!IsAtomContainer(container)) return Status::BadParameter;
  for (const Option& option : kOptions) {
    const std::optional<AtomRef> atom = AtomRef(container).child(option.atom);
    const std::vector<uint8_t> data = atom ? atom->data() : std::vector<uint8_t>();
    // Only the first byte counts. A value of 2 or more leaves the field as it was, so the caller
    // must fill `settings` beforehand.
    if (!data.empty() && data[0] <= 1) settings.*option.value = data[0];
  }
  return Status::Ok;
}

Status WriteDvSettingsAtoms(const DvSettings& settings, Handle container) {
  return WriteCodecSettings(container, [&](AtomRef root) {
    // Stores exactly 0 or 1, since the reading side ignores an atom that holds anything larger.
    for (const Option& option : kOptions)
      KV_TRY(root.addValue<uint8_t>(option.atom, settings.*option.value != 0));
    return Status::Ok;
  });
}

Result<OwnedHandle> DescribeDvSettings(ComponentInstance self, const DvSettings& settings) {
  KV_TRY_ASSIGN(OwnedHandle text, NewHandle());
  for (const Option& option : kOptions) {
    // The comparison turns any nonzero value into 1, so a `wide` of 7 still picks string 3 + 1 = 4
    // and not string 10.
    const auto index = static_cast<int16_t>(option.firstString + (settings.*option.value != 0));
    KV_TRY_ASSIGN(const PString line, LoadComponentString(self, kStringsId, index));
    KV_TRY(AppendSettingsTextLine(line.view(), {}, text));
  }
  return text;
}

Status DvPanel::LoadItemList(Handle* itemList) {
  *itemList = HostGetResource(kPanelItemListType, kDialogId);
  // Detaching separates the handle from the resource file, so the list can outlive the file and
  // the caller can dispose of it.
  if (*itemList) HostDetachResource(*itemList);
  return HostGetResourceError();
}

void DvPanel::install(const DvSettings& settings) const {
  const DialogItems items(dialog_);
  for (const Option& option : kOptions) {
    const auto item = static_cast<int16_t>(firstItem_ + option.panelItem);
    // The menu list holds the menu until the panel is removed.
    if (const MenuRef menu = HostGetMenuFromResource(option.menuId)) {
      HostInsertMenuInList(menu, kPopupMenuList);
      HostSetPopupMenu(items.control(item), menu, option.menuId);
    }
    // Menu items count from 1, so off is item 1 and on is item 2.
    items.setValue(item, settings.*option.value ? 2 : 1);
  }
}

DvSettings DvPanel::read() const {
  DvSettings settings;
  for (const Option& option : kOptions) {
    // A menu may offer the pair of choices twice.
    const int value = DialogItems(dialog_).value(static_cast<int16_t>(firstItem_ + option.panelItem));
    // With the pair repeated, items 1 and 3 mean off, and items 2 and 4 mean on.
    settings.*option.value = value == 2 || value == 4;
  }
  return settings;
}

void DvPanel::remove() const {
  for (const Option& option : kOptions) {
    // `menu` lives to the end of the if statement, so the menu leaves the list before its owner
    // lets go of it.
    if (const OwnedMenu menu(HostGetMenuFromList(option.menuId)); menu) HostRemoveMenuFromList(option.menuId);
    HostSetPopupMenu(DialogItems(dialog_).control(static_cast<int16_t>(firstItem_ + option.panelItem)),
                     nullptr, 0);
  }
}

Status RunDvSettingsDialog(ComponentInstance self, Handle container, DvSettings& settings,
                           ModalFilterProc filter) {
  ModalDialog dialog(self, kDialogId);
  if (!dialog.get()) return Status::OutOfMemory;
  // A handle that cannot be read only leaves the dialog showing the instance's own settings.
  DvSettings chosen = settings;
  Ignore(ReadDvSettingsAtoms(container, chosen));
  const DvPanel panel(dialog.get(), kCancelButton);
  panel.install(chosen);
  dialog.setUserData(reinterpret_cast<RefCon>(filter));
  dialog.setFilter(CodecSettingsDialogFilter);
  const bool accepted = dialog.run([&](int16_t) { chosen = panel.read(); });
  // Reads once more, so that the final state does not depend on the callback having seen the last
  // change. This has to precede remove(), which takes the menus off the pop-ups.
  chosen = panel.read();
  panel.remove();
  // Cancelling is Ok too, so the status does not tell the caller whether anything changed.
  if (!accepted) return Status::Ok;
  settings = chosen;
  return WriteDvSettingsAtoms(settings, container);
}

}  // namespace kv::dv
