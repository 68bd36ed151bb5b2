/*
 * Defines one image compressor with its codec info, a settings dialog and the strings for it. The
 * dialog is a list of blank items, so its layout here is no more than the number and the kind of
 * the items.
 */
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/image_compression/codecs.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// One id serves the codec info, the dialog and the strings, which are resources of different
// types.
constexpr int16_t kId = -18194;

// The compressor fills in every text.
ItemTemplates DialogItems() {
  // The version item is counted from one, as dialogs count, so item 27 is element 26 of the
  // vector.
  constexpr size_t kItemCount = 30, kVersionItem = 27;
  // All items start as labels, and the lines below replace those that must be of another kind.
  ItemTemplates items(kItemCount, Label());
  items[0] = items[1] = Button("");
  items[kVersionItem - 1] = UserItem();
  return items;
}

// The strings are told apart by place, with labels and values mixed: "On" is number 16 and "Off"
// is 17. New ones belong at the end. The space that ends "Version " parts it from what is joined
// on.
const LibraryComponent kTmc("TMC_ComponentDispatch",
                            {{kImageCompressorType, "TMC1"_4cc, kMakerCode},
                             "TMC",
                             {CodecInfo(kId, "TMC", CodecInfoRecord::kDepth24,
                                        CodecInfoRecord::kTemporal | CodecInfoRecord::kLimitsDataRate),
                              Dialog(kId, "TMC Settings", DialogItems()),
                              StringList(kId, {"About",
                                               "These settings are built in.",
                                               "Always refine the first picture:",
                                               "Fast search:",
                                               "Masking:",
                                               "Minimum quality:",
                                               "Frame skipping:",
                                               "Decoder hint:",
                                               "Scene-cut sensitivity:",
                                               "Intra refresh:",
                                               "Other options:",
                                               "",
                                               "Refine the first picture where it suits:",
                                               "OK",
                                               "Version ",
                                               "On",
                                               "Off",
                                               "None",
                                               "",
                                               "",
                                               "Extensions:"})}});

}  // namespace
}  // namespace kv::standin
