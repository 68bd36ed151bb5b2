// The options dialog: the file format with its own options, the frame rate, and the blank before the number.
#include <algorithm>
#include <vector>

#include "host/text_utilities.h"
#include "movie_io/common/frame_rate_field.h"
#include "movie_io/image_sequence_exporter/image_sequence_exporter.h"

namespace kv {
namespace {

constexpr int16_t kOptionsDialog = -19171;
constexpr int16_t kFormatPopup = 4;
constexpr int16_t kOptionsButton = 5;
constexpr int16_t kSpaceBox = 9;
// Zero has to pass as a rate, for it is kEverySourceFrame.
constexpr FrameRateField kRate{.textItem = 7, .popupItem = 8, .rateListId = -19172, .allowsZero = true};

struct FileFormat {
  PString name;
  FourCC type;
  Component exporter;
};

// Searches on from the last exporter found until there is none left. The order matters beyond
// looks: the popup's value less one is the index into this list. Equal names stay in the order in
// which they were found.
Result<std::vector<FileFormat>> FileFormatsByName() {
  std::vector<FileFormat> formats;
  const ComponentMatchRecord wanted{.type = kGraphicsExporterType, .flagsMask = kIsBaseGraphicsExporter};
  for (Component found; (found = HostFindNextComponent(found, wanted));) {
    KV_TRY_ASSIGN(const PString name, ComponentName(found));
    formats.push_back({name, DescribeComponent(found).subtype, found});
  }
  std::ranges::stable_sort(formats, [](const FileFormat& a, const FileFormat& b) {
    return HostComparePStrings(a.name, b.name, false, false) < 0;
  });
  return formats;
}

void FillFormatPopup(const DialogItems& dialog, const std::vector<FileFormat>& formats, FourCC current) {
  MenuRef menu = dialog.menu(kFormatPopup);
  for (const FileFormat& format : formats) {
    // The Mac Menu Manager reads characters such as ";" and "(" in appended text as instructions,
    // but takes text set afterwards literally. So a blank item is appended first and then given
    // its name.
    HostAppendMenuItem(menu, PString(" "));
    HostSetMenuItemText(menu, HostCountMenuItems(menu), format.name);
  }
  HostSetControlMaximum(dialog.control(kFormatPopup), HostCountMenuItems(menu));
  const auto found = std::ranges::find(formats, current, &FileFormat::type);
  // Menu values count from 1: the third format has index 2 and value 3. For a type that is not
  // listed the first format is shown, and TakeChosenFormat then puts it into the settings.
  dialog.setValue(kFormatPopup, found == formats.end() ? 1 : static_cast<int>(found - formats.begin()) + 1);
}

void TakeChosenFormat(const DialogItems& dialog, const std::vector<FileFormat>& formats,
                      ImageSequenceSettings& settings) {
  // A value of 0 wraps to a huge index and, like an empty list, gives no format: the button is
  // disabled and the settings stay.
  const auto index = static_cast<size_t>(dialog.value(kFormatPopup) - 1);
  const FileFormat* format = index < formats.size() ? &formats[index] : nullptr;
  dialog.setEnabled(kOptionsButton,
                    format && CanDo(format->exporter, GraphicsExporterRequestSettings.selector));
  // Choosing the same type again keeps the options already set for it.
  if (!format || format->type == settings.imageFileType) return;
  settings.imageFileType = format->type;
  settings.exporterSettings.reset();  // they mean nothing to another exporter
}

Status RequestFormatOptions(ImageSequenceSettings& settings) {
  KV_TRY_ASSIGN(const OwnedComponent exporter, settings.openGraphicsExporter());
  const Status status = GraphicsExporterRequestSettings(exporter, nullptr, nullptr);
  // Cancelling the format's own options leaves the settings as they were and returns to this
  // dialog; another failure ends it.
  if (status == Status::UserCancelled) return Status::Ok;
  KV_TRY(status);
  return settings.takeSettingsOf(exporter);
}

}  // namespace

Status ImageSequenceOptionsDialog(ImageSequenceExportGlobals& globals, Movie, Track, TimeValue, TimeValue,
                                  bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  *cancelled = false;
  if (globals.settings.frameRate == kAskSourceForRate) globals.settings.frameRate = kEverySourceFrame;
  // The dialog works on a copy, so Cancel or an error drops the changes to the format and its
  // options.
  KV_TRY_ASSIGN(ImageSequenceSettings settings, globals.settings.copy());
  KV_TRY_ASSIGN(const std::vector<FileFormat> formats, FileFormatsByName());

  ModalDialog dialog(globals.self, kOptionsDialog);
  KV_TRY(dialog.status() == Status::ResourceNotFound ? Status::UserCancelled : dialog.status());
  dialog.setFilter(
      [](DialogRef window, EventRecord* event, int16_t* hit) { return kRate.filter(window, event, hit); });
  kRate.show(dialog, settings.frameRate);
  dialog.setChecked(kSpaceBox, settings.spaceBeforeNumber);
  FillFormatPopup(dialog, formats, settings.imageFileType);
  // Runs once before the first hit, to set the state of the options button and to settle a type
  // that is not in the list.
  TakeChosenFormat(dialog, formats, settings);

  std::optional<Fixed> rate;
  while (!rate) {
    switch (dialog.nextHit()) {
      case kOkButton:
        // When the field gives no rate, the loop goes on and the dialog stays open.
        rate = kRate.read(dialog);
        break;
      case kCancelButton:
        *cancelled = true;
        return Status::Ok;
      case kFormatPopup:
        TakeChosenFormat(dialog, formats, settings);
        break;
      case kOptionsButton:
        KV_TRY(RequestFormatOptions(settings));
        break;
      case kRate.popupItem:
        kRate.takeChoice(dialog);
        break;
      case kSpaceBox:
        dialog.toggle(kSpaceBox);
        break;
      default:
        break;
    }
  }
  settings.frameRate = *rate;
  settings.spaceBeforeNumber = dialog.checked(kSpaceBox);
  globals.settings = std::move(settings);
  return Status::Ok;
}

}  // namespace kv
