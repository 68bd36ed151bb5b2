#include "settings/dialogs/dialog_parts.h"

#include <charconv>
#include <cmath>

#include "host/help.h"

namespace kv {
namespace {

constexpr int16_t kDialogStrings = -19070;
constexpr int16_t kHelpStrings = -19068;

PString LoadString(int16_t listId, int index) {
  PString text;
  HostGetIndexedString(&text, listId, static_cast<int16_t>(index));
  return text;
}

}  // namespace

PString LoadDialogString(DialogString string, int after) {
  return LoadString(kDialogStrings, static_cast<int>(string) + after);
}

ListedMenus::ListedMenus(std::initializer_list<int16_t> ids) {
  menus_.reserve(ids.size());
  for (const int16_t id : ids) {
    OwnedMenu menu(HostGetMenuFromResource(id));
    if (!menu) {
      const Status error = HostGetResourceError();
      if (status_ == Status::Ok) status_ = error != Status::Ok ? error : Status::ResourceNotFound;
      continue;
    }
    HostInsertMenuInList(menu, kPopupMenuList);
    menus_.emplace_back(id, std::move(menu));
  }
}

ListedMenus::~ListedMenus() {
  for (const auto& [id, menu] : menus_) HostRemoveMenuFromList(id);
}

void DrawTitledFrame(DialogRef dialog, int16_t item) {
  DialogItems(dialog).drawGroupFrame(item, static_cast<int16_t>(item + 1));
}

void FillCompressorMenu(const ItemLayout& items, int popup, const CompressorList& list) {
  items.clearMenu(popup);
  for (const CompressorListEntry& entry : list) items.addMenuItem(popup, entry.name.view());
}

void FillDepthMenu(const ItemLayout& items, int popup, const DepthChoices& choices) {
  items.clearMenu(popup);
  for (const DepthChoice& choice : choices)
    items.addMenuItem(popup, LoadString(kDepthStrings, choice.nameIndex).view());
}

void ShowCompressionHelp(int16_t topic) {
  const Result<OwnedComponent> help = OpenDefault(kHelpComponentType, kHelpComponentSubtype);
  if (!help) return;
  const PString text = LoadString(kHelpStrings, topic);
  OwnedHandle characters;
  if (HostMemCopyBytesToNewHandle(text.characters, characters.out(), text.size()) == Status::Ok)
    Ignore(PlayComponentSelector9(*help, kShowHelpAction, characters));
}

std::optional<double> ReadDecimal(const PString& text) {
  std::string_view digits = text.view();
  while (digits.starts_with(' ')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  const bool isNumber =
      std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
  return isNumber && !std::isnan(value) ? std::optional(value) : std::nullopt;
}

}  // namespace kv
