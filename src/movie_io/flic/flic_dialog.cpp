// The FLC exporter's settings dialog.
#include "host/drawing.h"
#include "movie_io/common/frame_rate_field.h"
#include "movie_io/flic/flic_exporter.h"

namespace kv::flic {
namespace {

constexpr int16_t kFlicDialog = -19172;

constexpr int16_t kColorTitle = 3;
// Showing the mode and taking a hit both convert by arithmetic on this number, so the buttons must
// stay consecutive.
constexpr int16_t kFirstModeButton = 4;  // they are in the order of ColorMode
constexpr int16_t kLastModeButton = 6;
constexpr int16_t kColorFrame = 7;
constexpr int16_t kMotionTitle = 8;
constexpr int16_t kMotionFrame = 12;
constexpr FrameRateField kRateField{
    .textItem = 10, .popupItem = 11, .rateListId = -19173, .allowsZero = false};

void DrawGroupFrame(DialogRef window, int16_t item) {
  // The procedure is installed for the two frames alone, so an item other than the colour frame is
  // the motion frame.
  DialogItems(window).drawGroupFrame(item, item == kColorFrame ? kColorTitle : kMotionTitle);
}

bool FilterEvent(DialogRef window, EventRecord* event, int16_t* itemHit) {
  return kRateField.filter(window, event, itemHit);
}

// Narrows or widens a title to its measured text plus 2, and keeps its height.
void FitTitle(const DialogItems& dialog, int16_t item) {
  const auto width = static_cast<int16_t>(HostMeasureStringWidth(dialog.text(item)) + 2);
  HostSizeDialogItem(dialog.get(), item, width, static_cast<int16_t>(dialog.box(item).height()));
}

}  // namespace

Status RunFlicDialog(FlicExportGlobals& globals, Movie, Track, TimeValue, TimeValue, bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  *cancelled = false;
  ModalDialog dialog(globals.self, kFlicDialog);
  KV_TRY(dialog.status());
  dialog.setFilter(FilterEvent);
  for (const int16_t frame : {kColorFrame, kMotionFrame}) dialog.setDrawProc(frame, DrawGroupFrame);
  if (globals.appearance) {
    for (const int16_t title : {kColorTitle, kMotionTitle}) FitTitle(dialog, title);
  }
  // The field cannot show the mark for the source's own rate, so that becomes the default of 10
  // frames per second first.
  globals.settleFrameRate();
  kRateField.show(dialog, globals.frameRate);
  ColorMode mode = globals.colorMode;
  // FromMovie, which is 1, selects item 4, and System, which is 3, selects item 6.
  dialog.chooseRadio(kFirstModeButton, kLastModeButton,
                     static_cast<int16_t>(kFirstModeButton - 1 + static_cast<uint32_t>(mode)));

  const auto onHit = [&](int16_t item) {
    if (item == kRateField.popupItem) kRateField.takeChoice(dialog);
    if (item < kFirstModeButton || item > kLastModeButton) return;
    dialog.chooseRadio(kFirstModeButton, kLastModeButton, item);
    // The reverse of the above: item 5 gives 2, which is Own.
    mode = static_cast<ColorMode>(item - kFirstModeButton + 1);
  };
  while (dialog.run(onHit)) {
    // A rate that cannot be read leads back into the dialog. The rate and the mode reach the
    // globals together, once the rate has been read.
    if (const std::optional<Fixed> rate = kRateField.read(dialog)) {
      globals.frameRate = *rate;
      globals.colorMode = mode;
      return Status::Ok;
    }
  }
  *cancelled = true;
  return Status::Ok;
}

}  // namespace kv::flic
