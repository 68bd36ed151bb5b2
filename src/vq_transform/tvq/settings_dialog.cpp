/*
 * Fills a dialog from a resource with texts from a string list, then runs it with the version
 * line.
 */
#include "vq_transform/tvq/settings_dialog.h"

#include "vq_transform/common/info_dialog.h"

namespace kv::tvq {
namespace {

using ListedText = InfoDialog::ListedText;

constexpr std::string_view kVersionText = "2.11.305";
constexpr ListedText kVersionLine = {29, 10};
// Each pair names a dialog item and then an entry of the string list; several items below share
// entry 20.
constexpr ListedText kButtons[] = {{2, 1}, {kOkButton, 9}};
constexpr ListedText kTexts[] = {{5, 2},   {6, 20},  {7, 3},   {8, 6},   {9, 5},   {10, 8},
                                 {11, 11}, {12, 12}, {13, 13}, {14, 14}, {19, 4},  {20, 7},
                                 {21, 15}, {22, 20}, {25, 16}, {26, 20}, {23, 17}, {24, 18},
                                 {15, 19}, {16, 20}, {17, 21}, {18, 20}, {27, 22}, {28, 20}};

}  // namespace

Status ShowSettingsDialog(ComponentInstance self) {
  InfoDialog dialog(self, kResourceId);
  // Has to be tested before KV_TRY, which would pass a missing resource on as a failure.
  if (dialog.status() == Status::ResourceNotFound) return Status::Ok;
  KV_TRY(dialog.status());
  for (const ListedText button : kButtons) dialog.setControlTitleFromList(button);
  for (const ListedText text : kTexts) dialog.setDialogItemFromList(text);
  // Comes last, so that the titles and texts are in place when the dialog runs.
  dialog.runWithVersionLine(kVersionLine, kVersionText);
  return Status::Ok;
}

}  // namespace kv::tvq
