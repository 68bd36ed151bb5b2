/*
 * Fills a dialog from default settings and runs it. Most texts come from a numbered string list:
 * the constants pair a dialog item with a string, and a value shows as one of two state strings or
 * as a number formatted on the spot. Titles, fixed texts and values are in place before the dialog
 * runs, and nothing is read back from it afterwards.
 */
#include "vq_transform/tmc/settings_dialog.h"

#include <string>

#include "vq_transform/common/info_dialog.h"
#include "vq_transform/tmc/settings.h"

namespace kv::tmc {
namespace {

using ListedText = InfoDialog::ListedText;

constexpr std::string_view kVersionText = "3.20.301";
constexpr ListedText kVersionLine = {27, 15};
constexpr ListedText kButtons[] = {{2, 1}, {kOkButton, 14}};
constexpr ListedText kFixedTexts[] = {{3, 2},  {5, 13}, {7, 3},  {9, 4},   {21, 5},  {11, 6},
                                      {13, 7}, {15, 8}, {17, 9}, {19, 10}, {23, 11}, {29, 21}};
constexpr ListedText kFixedValue = {10, 18};
constexpr int16_t kOnString = 16;
constexpr int16_t kOffString = 17;

// These numbers belong to the dialog resource and can change only together with it. Item 10 is
// absent because its text is the same whatever the settings; `kFixedValue` sets it.
enum ValueItem : int16_t {
  kHoldIfSuitable = 4,
  kAlwaysHold = 6,
  kFastSearch = 8,
  kFixedQuality = 12,
  kFrameSkipping = 14,
  kHeaderFlag = 16,
  kSceneCutPercent = 18,
  kIntraRefresh = 20,
  kMasking = 22,
  kExtensions = 30,
};

void ShowValues(const InfoDialog& dialog, const TmcSettings& settings) {
  const auto showState = [&](ValueItem item, bool on) {
    dialog.setDialogItemFromList({item, on ? kOnString : kOffString});
  };
  const auto showNumber = [&](ValueItem item, bool on, int value) {
    on ? dialog.setText(item, std::to_string(value)) : showState(item, false);
  };
  showState(kHoldIfSuitable, settings.holdMode == HoldMode::DecideAtFirstFrame);
  showState(kAlwaysHold, settings.holdMode == HoldMode::Always);
  showState(kFastSearch, settings.codingMode == CodingMode::Fast);
  dialog.setDialogItemFromList(kFixedValue);
  showState(kMasking, false);
  showNumber(kFixedQuality, settings.fixedQuantizer, settings.fixedQuality);
  // Shows as on only together with `fixedQuantizer`, even when its own flag is set.
  showState(kFrameSkipping, settings.fixedQuantizer && settings.frameSkipping);
  showState(kHeaderFlag, settings.headerFlag);
  showNumber(kSceneCutPercent, settings.sceneCutTest, settings.sceneCutPercent);
  showState(kIntraRefresh, settings.intraRefresh);
  showState(kExtensions, false);
}

}  // namespace

void TmcRequestSettings(ComponentInstance self) {
  InfoDialog dialog(self, kResourceId);
  if (dialog.status() != Status::Ok) return;
  for (const ListedText button : kButtons) dialog.setControlTitleFromList(button);
  for (const ListedText text : kFixedTexts) dialog.setDialogItemFromList(text);
  ShowValues(dialog, TmcSettings{});
  dialog.runWithVersionLine(kVersionLine, kVersionText);
}

}  // namespace kv::tmc
