// Declaring dialogs and menus among a component's resources:
//
//   Dialog(-19115, "Options", {Button("OK"), Button("Cancel"), CheckBox("Fast"), Popup(-19121)}),
//   Menu(-19121, {"Interlaced", "Progressive"}),
//
// Items are numbered in order from 1, and lie in a column unless they are placed with at().
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialogs.h"
#include "standin/controls.h"

namespace kv::standin {

struct ItemTemplate {
  ItemTemplate at(int x, int y, int width, int height) const;
  // Far to the right, until its owner fetches it. The window does not grow to hold it.
  bool isParked() const { return box.left >= 4000; }

  int16_t kind = kUserItem;
  std::string text;
  int16_t maximum = 0;
  int16_t minimum = 0;
  bool isPopup = false;
  int16_t menuId = 0;
  Rect box;
};

using ItemTemplates = std::vector<ItemTemplate>;

ItemTemplate Button(std::string title);
ItemTemplate CheckBox(std::string title);
ItemTemplate RadioButton(std::string title);
ItemTemplate Label(std::string text = {});
ItemTemplate TextField(std::string text = {});
ItemTemplate Popup(int16_t menuId = 0, std::string title = {});  // without a 'MENU' it starts empty
ItemTemplate Slider(int16_t minimum, int16_t maximum);
ItemTemplate UserItem();  // also fills a number that a dialog does not use

Resource Dialog(int16_t id, std::string_view title, const ItemTemplates& items);
Resource ItemList(int16_t id, const ItemTemplates& items, FourCC type = "DITL"_4cc);
Resource Menu(int16_t id, std::initializer_list<std::string_view> items);
Resource Cursor(int16_t id);  // has no image, only its id

// The other direction. A 'DLOG' resource is bounds, a title and an item list, and a 'MENU' a string list.
inline constexpr FourCC kDialogResource = "DLOG"_4cc;
inline constexpr FourCC kMenuResource = "MENU"_4cc;

struct DialogTemplate {
  std::string title;
  ItemTemplates items;
};

DialogTemplate ReadDialogTemplate(ByteSpan resource);
std::vector<std::string> ReadMenuTexts(ByteSpan resource);

}  // namespace kv::standin
