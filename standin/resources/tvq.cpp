/*
 * Defines one image compressor with its codec info, a settings dialog and the strings for it. The
 * dialog fixes only the number and kind of its items, and the words that belong in it are kept in
 * the string list.
 */
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/image_compression/codecs.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// Shared by the codec info, the dialog and the strings, which do not clash because their types
// differ.
constexpr int16_t kId = -18935;

// The compressor fills in every text. The last item is the place of the version.
ItemTemplates DialogItems() {
  constexpr size_t kItemCount = 29;
  // Every item starts as a label; the next two steps turn three of them into other kinds.
  ItemTemplates items(kItemCount, Label());
  // The first two places are for the buttons, as in the other dialogs.
  items[0] = items[1] = Button("");
  // Item 29, counted from one. It is found from the end, so it moves along if the number of items
  // changes.
  items.back() = UserItem();
  return items;
}

// Labels and values stand mixed in the strings, and related ones are not always neighbours: "On"
// is number 6 and "Off" is number 20. A string put in the middle would shift the numbers after it,
// so add new ones at the end.
const LibraryComponent kTvq("TVC_ComponentDispatch",
                            {{kImageCompressorType, "TVQ1"_4cc, kMakerCode},
                             "TVQ",
                             {CodecInfo(kId, "TVQ", CodecInfoRecord::kDepth24,
                                        CodecInfoRecord::kTemporal | CodecInfoRecord::kLimitsDataRate),
                              Dialog(kId, "TVQ Settings", DialogItems()),
                              StringList(kId, {"About",
                                               "Multiplier ceiling:",
                                               "Scene-change detection:",
                                               "Key-frame overrun:",
                                               "Scene-change level:",
                                               "On",
                                               "Spread over the following frames",
                                               "50",
                                               "OK",
                                               "Version ",
                                               "Motion search:",
                                               "Half samples",
                                               "Colour sampling:",
                                               "4:1:0",
                                               "Periodic refresh:",
                                               "Frame dropping:",
                                               "Reference frames:",
                                               "All",
                                               "Data checksums:",
                                               "Off",
                                               "Plane checksums:",
                                               "Header extension:"})}});

}  // namespace
}  // namespace kv::standin
