// Small things that the image, video and geometry dialogs share.
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

#include "settings/dialogs/item_layout.h"
#include "settings/image/compressor_list.h"
#include "settings/image/depth_choices.h"

namespace kv {

// The strings of list -19070 that the dialogs show.
enum class DialogString : int16_t {
  TemporalQuality = 8,
  SpatialQuality = 9,
  PanelTemporalQuality = 10,
  PanelSpatialQuality = 11,
  KeyFrameUnit = 12,
  Kilobytes = 13,
  Kilobits = 14,
  Options = 15,
  FrameRate = 16,
  OtherFrameRate = 19,
  SourceFrameRate = 20,
  FirstFrameRate = 21,  // the rates run on to the first empty string
};

// From the resource files that are open.
PString LoadDialogString(DialogString string, int after = 0);

// Keeps menus in the host's list, where the pop-ups of a new dialog find them. A menu that cannot be loaded
// is left out, and status() says why.
class ListedMenus {
 public:
  explicit ListedMenus(std::initializer_list<int16_t> ids);
  ListedMenus(const ListedMenus&) = delete;
  ListedMenus& operator=(const ListedMenus&) = delete;
  ~ListedMenus();

  // Of the first menu that could not be loaded.
  Status status() const { return status_; }

 private:
  std::vector<std::pair<int16_t, OwnedMenu>> menus_;
  Status status_ = Status::Ok;
};

// For a user item whose title is the item after it.
void DrawTitledFrame(DialogRef dialog, int16_t item);

void FillCompressorMenu(const ItemLayout& items, int popup, const CompressorList& list);
void FillDepthMenu(const ItemLayout& items, int popup, const DepthChoices& choices);

// Does nothing where the host has no help.
void ShowCompressionHelp(int16_t topic);

// A decimal number at the start of the text, after any blanks. Empty text is 0.
std::optional<double> ReadDecimal(const PString& text);

}  // namespace kv
