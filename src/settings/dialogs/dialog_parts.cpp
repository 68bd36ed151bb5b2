/*
 * Loads strings and menus from resources, refills pop-ups from lists, shows help and parses typed
 * numbers. Each fill function clears its menu and then adds one item per entry in list order, so
 * menu item n, counted from 1, stands for entry n - 1. A ListedMenus object ties the menus' stay
 * in the host's list to its own lifetime; the free functions keep no state between calls.
 */
#include "settings/dialogs/dialog_parts.h"

#include <cctype>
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
      // The host may report no error for a menu that it did not return. ResourceNotFound then
      // stands in, so status() is never Ok with a menu left out. Later failures do not replace the
      // first.
      if (status_ == Status::Ok) status_ = error != Status::Ok ? error : Status::ResourceNotFound;
      continue;
    }
    HostInsertMenuInList(menu, kPopupMenuList);
    menus_.emplace_back(id, std::move(menu));
  }
}

// The body runs before menus_ is destroyed, so each menu leaves the host's list while it is still
// owned here.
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

// As the C conversion "%lf" reads: white space first, a sign, and a decimal or hexadecimal number, after
// which the text may go on. The decimal point is always '.'.
std::optional<double> ReadDecimal(const PString& text) {
  std::string_view digits = text.view();
  while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  // std::from_chars takes neither a plus sign nor a 0x prefix, so both are cut off by hand: "
  // -0x1A" becomes "1A", is read as 26 and returned as -26.
  const bool isNegative = digits.starts_with('-');
  if (isNegative || digits.starts_with('+')) digits.remove_prefix(1);
  const bool isHexadecimal = digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (isHexadecimal) digits.remove_prefix(2);
  double value = 0;
  const std::chars_format format = isHexadecimal ? std::chars_format::hex : std::chars_format::general;
  // from_chars would accept a minus of its own, so a second sign, as in "--5", is refused first.
  const bool isNumber =
      !digits.starts_with('-') &&
      std::from_chars(digits.data(), digits.data() + digits.size(), value, format).ec == std::errc() &&
      !std::isnan(value);
  // "0x" without hexadecimal digits is read as its 0.
  if (!isNumber) return isHexadecimal ? std::optional(0.0) : std::nullopt;
  return isNegative ? -value : value;
}

}  // namespace kv
