#include "standin/dialogs/dialog_resources.h"

#include <array>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "host/user_input.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

constexpr int kMargin = 12;
constexpr int kItemWidth = 240;
constexpr int kItemHeight = 20;
constexpr int kItemGap = 4;

void WriteText(ByteBuilder& out, std::string_view text) {
  const PString cut(text);
  out.byte(cut.length).text(cut.view());
}

std::string ReadText(ByteReader& reader) {
  const ByteSpan characters = reader.bytes(reader.byte());
  return {characters.begin(), characters.end()};
}

// The 16-bit fields of an item, in the order they are stored.
template <class Item>
auto NumbersOf(Item& item) {
  return std::array{&item.kind,    &item.minimum,  &item.maximum,    &item.menuId,
                    &item.box.top, &item.box.left, &item.box.bottom, &item.box.right};
}

std::vector<uint8_t> WriteTemplate(std::string_view title, const ItemTemplates& items) {
  ByteBuilder out;
  out.fill(sizeof(Rect));  // the bounds, which hold every item and a margin
  Point corner;
  WriteText(out, title);
  int freeTop = kMargin;
  for (const ItemTemplate& item : items) freeTop = std::max(freeTop, item.box.bottom + kItemGap);
  for (ItemTemplate item : items) {
    if (item.box.empty()) {
      item.box = Rect::At(kMargin, freeTop, kItemWidth, kItemHeight);
      freeTop += kItemHeight + kItemGap;
    }
    for (const int16_t* number : NumbersOf(item)) out.big<int16_t>(*number);
    out.byte(item.isPopup);
    WriteText(out, item.text);
    corner = {std::max(corner.v, item.box.bottom),
              item.isParked() ? corner.h : std::max(corner.h, item.box.right)};
  }
  out.patchBig<int16_t>(offsetof(Rect, bottom), static_cast<int16_t>(corner.v + kMargin));
  out.patchBig<int16_t>(offsetof(Rect, right), static_cast<int16_t>(corner.h + kMargin));
  return out.take();
}

}  // namespace

ItemTemplate ItemTemplate::at(int x, int y, int width, int height) const {
  ItemTemplate placed = *this;
  placed.box = Rect::At(x, y, width, height);
  return placed;
}

ItemTemplate Button(std::string title) {
  return {kButtonItem, std::move(title)};
}

ItemTemplate CheckBox(std::string title) {
  return {kCheckBoxItem, std::move(title), 1};
}

ItemTemplate RadioButton(std::string title) {
  return {kRadioButtonItem, std::move(title), 1};
}

ItemTemplate Label(std::string text) {
  return {kStaticTextItem | kItemDisabled, std::move(text)};
}

ItemTemplate TextField(std::string text) {
  return {kEditTextItem, std::move(text)};
}

ItemTemplate Popup(int16_t menuId, std::string title) {
  return {.kind = kControlItem, .text = std::move(title), .isPopup = true, .menuId = menuId};
}

ItemTemplate Slider(int16_t minimum, int16_t maximum) {
  return {.kind = kControlItem, .maximum = maximum, .minimum = minimum};
}

ItemTemplate UserItem() {
  return {};
}

Resource Dialog(int16_t id, std::string_view title, const ItemTemplates& items) {
  return {kDialogResource, id, WriteTemplate(title, items)};
}

Resource ItemList(int16_t id, const ItemTemplates& items, FourCC type) {
  return {type, id, WriteTemplate({}, items)};
}

Resource Menu(int16_t id, std::initializer_list<std::string_view> items) {
  return {kMenuResource, id, StringList(id, items).data};
}

Resource Cursor(int16_t id) {
  return {kCursorResource, id, ByteBuilder().big<int16_t>(id).take()};
}

DialogTemplate ReadDialogTemplate(ByteSpan resource) {
  ByteReader reader(resource);
  reader.skip(sizeof(Rect));
  DialogTemplate dialog{ReadText(reader)};
  while (reader.remaining() > 0) {
    ItemTemplate& item = dialog.items.emplace_back();
    for (int16_t* number : NumbersOf(item)) *number = reader.big<int16_t>();
    item.isPopup = reader.byte() != 0;
    item.text = ReadText(reader);
  }
  return dialog;
}

std::vector<std::string> ReadMenuTexts(ByteSpan resource) {
  ByteReader reader(resource);
  std::vector<std::string> texts(reader.big<uint16_t>());
  for (std::string& text : texts) text = ReadText(reader);
  return texts;
}

}  // namespace kv::standin
