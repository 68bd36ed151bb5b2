/*
 * Keeps menus as shared records whose items are numbered from 1, and serves the calls that load,
 * list, edit and dispose them. A menu loaded for a client holds a reference to itself, which
 * DisposeMenu drops. The list of this thread holds weak references only, so listing a menu does
 * not keep it alive. Calls that take a MenuRef accept null and then do nothing or give an empty
 * result.
 */
#include <algorithm>
#include <map>

#include "host/resources.h"
#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv {

// The pointer leads into the vector, so inserting or deleting items can make it invalid.
MenuRecord::Item* MenuRecord::item(int number) {
  return number >= 1 && number <= std::ssize(items) ? &items[number - 1] : nullptr;
}

namespace standin {
namespace {

thread_local std::map<int16_t, std::weak_ptr<MenuRecord>> menuList;

MenuRecord::Item NewItem(std::string_view text) {
  const bool disabled = text.starts_with('(');
  // A leading parenthesis disables the item and is cut off: "(Cut" becomes a disabled "Cut". The
  // bool serves as the count of characters to skip, 0 or 1.
  return {std::string(text.substr(disabled)), !disabled};
}

MenuRecord::Item* ItemOf(MenuRef menu, int16_t number) {
  return menu ? menu->item(number) : nullptr;
}

MenuRef GetMenuFromResource(int16_t id) {
  const std::shared_ptr<MenuRecord> menu = LoadMenu(id);
  // Without this reference the record would die with the local pointer on return.
  if (menu) menu->clientsReference = menu;
  return menu.get();
}

void DisposeMenu(MenuRef menu) {
  // The reference is moved out first, so the member is already null if dropping it destroys the
  // record.
  if (menu) std::exchange(menu->clientsReference, nullptr);
}

void InsertInList(MenuRef menu, int16_t) {
  // A menu listed under an id already in use replaces the earlier one.
  if (menu) menuList[menu->id] = menu->weak_from_this();
}

MenuRef GetFromList(int16_t id) {
  const auto found = menuList.find(id);
  return found == menuList.end() ? nullptr : found->second.lock().get();
}

void InsertItem(MenuRef menu, const PString& text, int16_t after) {
  if (!menu) return;
  // An after of 0 puts the item first, and one past the end puts it last; HostAppendMenuItem
  // relies on that by passing INT16_MAX.
  const auto place = std::clamp<ptrdiff_t>(after, 0, std::ssize(menu->items));
  menu->items.insert(menu->items.begin() + place, NewItem(text.view()));
}

void DeleteItem(MenuRef menu, int16_t number) {
  if (ItemOf(menu, number)) menu->items.erase(menu->items.begin() + number - 1);
}

void GetItemText(MenuRef menu, int16_t number, PString* text) {
  const MenuRecord::Item* item = ItemOf(menu, number);
  *text = item ? PString(item->text) : PString();
}

void SetItemText(MenuRef menu, int16_t number, const PString& text) {
  if (MenuRecord::Item* item = ItemOf(menu, number)) item->text = text.view();
}

const Services kServices{
    Serve(HostGetMenuFromResource, GetMenuFromResource),
    Serve(HostDisposeMenu, DisposeMenu),
    Serve(HostInsertMenuInList, InsertInList),
    Serve(HostGetMenuFromList, GetFromList),
    Serve(HostRemoveMenuFromList, [](int16_t id) { menuList.erase(id); }),
    Serve(HostCountMenuItems,
          [](MenuRef menu) { return static_cast<int16_t>(menu ? menu->items.size() : 0); }),
    Serve(HostAppendMenuItem, [](MenuRef menu, const PString& text) { InsertItem(menu, text, INT16_MAX); }),
    Serve(HostInsertMenuItem, InsertItem),
    Serve(HostDeleteMenuItem, DeleteItem),
    Serve(HostGetMenuItemText, GetItemText),
    Serve(HostSetMenuItemText, SetItemText),
};

}  // namespace

std::vector<int16_t> ListedMenuIds() {
  std::vector<int16_t> ids;
  for (const auto& [id, menu] : menuList) {
    // The entry of a menu that has died stays in the map until it is removed or replaced, so it is
    // skipped here.
    if (!menu.expired()) ids.push_back(id);
  }
  return ids;
}

// Sets no clientsReference: the caller must hold the result, or the menu is gone at once.
std::shared_ptr<MenuRecord> LoadMenu(int16_t id) {
  const Handle resource = HostGetResource(kMenuResource, id);
  if (!resource) return nullptr;
  auto menu = std::make_shared<MenuRecord>();
  menu->id = id;
  for (const std::string& text : ReadMenuTexts(BytesOf(resource))) menu->items.push_back(NewItem(text));
  return menu;
}

}  // namespace standin
}  // namespace kv
