// The dialog that edits an image geometry record: ten numbers, each in pixels or percent, and a colour.
#include <algorithm>

#include "base/number_text.h"
#include "host/arithmetic.h"
#include "host/drawing.h"
#include "host/graphics_port.h"
#include "host/pictures.h"
#include "host/sheets.h"
#include "host/text_utilities.h"
#include "host/user_input.h"
#include "settings/dialogs/dialog_parts.h"
#include "settings/dialogs/image_dialogs.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using Geometry = ImageGeometrySettings;

constexpr int16_t kGeometryDialogId = -19170;
constexpr uint32_t kDialogLook = 31;
constexpr Rect kDefaultReference = Rect::OfSize(640, 480);

constexpr int16_t kPresetPopup = 3;
constexpr int16_t kSwatch = 41;
constexpr int16_t kSwatchCompanion = 43;
constexpr int16_t kGroupFrames[] = {18, 27, 44};
// Each is followed by its unit pop-up.
constexpr int16_t kFields[Geometry::kFieldCount] = {5, 8, 11, 14, 20, 23, 29, 32, 35, 38};

// Percentages are held as Fixed and pixels as plain integers, so a value can only be read together
// with its unit.
constexpr Fixed kWhole = FixedFromInt(100);

constexpr Geometry Sized(int32_t unit, int32_t width, int32_t height) {
  Geometry geometry;
  std::ranges::fill(geometry.units, Geometry::kPixels);
  geometry.units[Geometry::kWidth] = geometry.units[Geometry::kHeight] = unit;
  geometry.values[Geometry::kWidth] = width;
  geometry.values[Geometry::kHeight] = height;
  return geometry;
}

constexpr Geometry Scaled(int percent) {
  return Sized(Geometry::kPercent, FixedFromInt(percent), FixedFromInt(percent));
}

// The items of the preset pop-up before the custom one. The empty ones are separators.
constexpr Geometry kPresets[] = {Scaled(100),
                                 Scaled(25),
                                 Scaled(50),
                                 Scaled(200),
                                 {},
                                 Sized(Geometry::kPixels, 640, 480),
                                 Sized(Geometry::kPixels, 320, 240),
                                 Sized(Geometry::kPixels, 160, 120),
                                 {}};
// Menu items count from 1, so the nine entries are items 1 to 9 and the custom one is item 10.
constexpr int kCustomPreset = std::size(kPresets) + 1;

// Through the host's 16-bit ratio, as the record's percentages have always been made; a number of pixels
// beyond its reach is divided exactly instead.
Fixed PercentOf(int32_t pixels, int dimension) {
  // The product is formed in 64 bits: 40000 pixels of 640 give 40000 * 100 / 640 = 6250 percent.
  // Smaller numbers take the ratio first, as 320 of 640 gives 0.5 and then 50.
  if (pixels < INT16_MIN || pixels > INT16_MAX) return DivideRounded(int64_t{pixels} * kWhole, dimension);
  return HostMultiplyFixed(HostFixedRatio(static_cast<int16_t>(pixels), static_cast<int16_t>(dimension)),
                           kWhole);
}

// The sum is an int, so it does not wrap at 16 bits: 0 becomes 32767 and 0xFFFF stays as it is.
uint16_t HalfwayToWhite(uint16_t component) {
  return static_cast<uint16_t>((component + 0xFFFF) / 2);
}

class GeometryDialog {
 public:
  // Sets the items up; the picture that percentages are of is measured after them.
  GeometryDialog(ModalDialog& dialog, const Geometry& geometry)
      : dialog_(dialog), items_(dialog.get()), geometry_(geometry) {
    dialog_.setFilter(FilterEvent);
    for (const int16_t frame : kGroupFrames) items_.setDrawProc(frame, DrawTitledFrame);
    items_.setDrawProc(kSwatch, DrawSwatch);
    // Where no preset equals the geometry, find gives the end, index 9, which becomes item 10, the
    // custom one. show() reads this pop-up to decide what is enabled, so it is set first.
    items_.setValue(kPresetPopup, static_cast<int>(std::ranges::find(kPresets, geometry_) - kPresets) + 1);
    show();
    items_.selectText(kFields[0]);
  }

  std::optional<Geometry> run(const Rect& reference, const SheetRecord& sheetRecord) {
    reference_ = reference;
    // DrawSwatch finds this object through the dialog's user data, so it is set before the dialog
    // runs.
    dialog_.setUserData(this);
    const DialogSheet sheet(dialog_.get(), sheetRecord);
    if (!dialog_.run([this](int16_t item) { handleHit(item); })) return std::nullopt;
    // The last edits may still be only text in the fields, so they are collected here; a cancelled
    // dialog returns before that.
    readFields();
    return geometry_;
  }

 private:
  static bool FilterEvent(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
    if (HostStandardDialogFilter(dialog, event, itemHit, nullptr)) return true;
    if (!event->isKeyPress() || event->character() != '-') return false;
    // A minus sign is used up with a beep; item 0 is none that handleHit acts on.
    HostBeep(1);
    *itemHit = 0;
    return true;
  }

  static void DrawSwatch(DialogRef dialog, int16_t item) {
    const GeometryDialog& self = DialogItems(dialog).userData<GeometryDialog>();
    RgbColor color = self.geometry_.color;
    if (!self.items_.enabled(item))
      color = {HalfwayToWhite(color.red), HalfwayToWhite(color.green), HalfwayToWhite(color.blue)};
    HostSetForegroundColor(color);
    HostPaintRect(self.items_.box(item));
    HostSetForegroundStandardColor(kStandardBlack);
    HostDrawItemFrame(self.items_.box(item));
  }

  bool isInPercent(size_t field) const {
    return geometry_.units[Geometry::UnitIndex(field)] == Geometry::kPercent;
  }

  // Also the yardstick of readFields, which takes a field as edited when its text differs from
  // this.
  PString textOf(size_t field) const {
    const int32_t value = geometry_.values[field];
    return isInPercent(field) ? FormatDoubleToPString(FixedToDouble(value), 2) : NumberToPString(value);
  }

  void show() const {
    const bool isCustom = items_.value(kPresetPopup) == kCustomPreset;
    for (size_t field = 0; const int item : kFields) {
      items_.setText(item, textOf(field));
      // The index moves on in this call, so textOf(field) above has to come first.
      items_.setValue(item + 1, isInPercent(field++) ? Geometry::kPercent : Geometry::kPixels);
      items_.setEnabled(item, isCustom);
      items_.setEnabled(item + 1, isCustom);
    }
    items_.setEnabled(kSwatch, isCustom);
    // DrawSwatch picks the faded colour by the enabled state, so the redraw follows setEnabled.
    items_.redraw(kSwatch);
  }

  // The text is rounded, so a field that was left alone keeps the exact value.
  void readFields() {
    for (size_t field = 0; field < Geometry::kFieldCount; ++field) {
      const PString text = items_.text(kFields[field]);
      // 33.333 percent shows as 33.33; as long as that text stands, the stored value is not cut
      // down to it.
      if (text == textOf(field)) continue;
      geometry_.values[field] =
          isInPercent(field) ? FixedFromDouble(ReadDecimal(text).value_or(0)) : PStringToNumber(text);
    }
  }

  void handleHit(int16_t item) {
    if (item == kPresetPopup) return takePreset();
    if (item == kSwatch) return pickColor();
    // A unit pop-up is one item after its field: item 9 looks up 8 and gives field 1. A hit in a
    // number field itself finds nothing.
    if (const auto* field = std::ranges::find(kFields, item - 1); field != std::end(kFields))
      changeUnit(static_cast<size_t>(field - kFields));
  }

  void takePreset() {
    // Read before a preset replaces the whole record, colour included. The custom item replaces
    // nothing, so it opens the present values for editing.
    readFields();
    if (const int preset = items_.value(kPresetPopup); preset >= 1 && preset < kCustomPreset)
      geometry_ = kPresets[preset - 1];
    show();
  }

  void changeUnit(size_t field) {
    const int item = kFields[field];
    const bool toPercent = items_.value(item + 1) == Geometry::kPercent;
    if (toPercent == isInPercent(field)) return;
    // The text was typed in the old unit, and readFields parses by the unit in geometry_, so this
    // comes before the unit changes.
    readFields();
    // Fields at even indexes are measured against the width, those at odd indexes against the
    // height.
    const int dimension = field % 2 == 0 ? reference_.width() : reference_.height();
    const int64_t value = geometry_.values[field];
    // To pixels, 25 percent of a width of 640 gives 25 * 640 / 100 = 160, cut towards zero and
    // held to 32 bits; the Fixed scale cancels out.
    geometry_.values[field] = toPercent ? PercentOf(geometry_.values[field], dimension)
                                        : SaturateToInt32(value * dimension / kWhole);
    geometry_.units[Geometry::UnitIndex(field)] = toPercent ? Geometry::kPercent : Geometry::kPixels;
    // textOf goes by the unit, which has to be the new one by now.
    items_.setText(item, textOf(field));
    items_.selectText(item);
  }

  void pickColor() {
    RgbColor chosen;
    if (!HostPickColor(Point(), PString(), geometry_.color, &chosen)) return;
    geometry_.color = chosen;
    items_.redraw(kSwatch);
    items_.redraw(kSwatchCompanion);
  }

  ModalDialog& dialog_;
  ItemLayout items_;
  Geometry geometry_;
  Rect reference_;
};

// Percentages of a caller who passes no picture are of a picture of this size, blue all over.
OwnedHandle DrawDefaultReference() {
  OwnedHandle picture(HostOpenPicture(kDefaultReference));
  if (!picture) return picture;
  HostSetForegroundStandardColor(kStandardBlue);
  HostPaintRect(kDefaultReference);
  HostSetForegroundStandardColor(kStandardBlack);
  HostClosePicture();
  return picture;
}

}  // namespace

// A picture with an empty frame is measured as the default one, which keeps percentages from dividing by 0.
Status RunGeometryDialog(StdCompressionGlobals& globals, Geometry* geometry, PictureHandle picture) {
  if (!geometry) return Status::BadParameter;
  OwnedHandle drawnHere;  // which outlives the dialog
  ModalDialog dialog(globals.self, kGeometryDialogId, kDialogLook);
  KV_TRY(dialog.status());
  // A width of 0 is taken as no geometry, and editing then starts from the preset of 100 percent.
  GeometryDialog editor(dialog, geometry->values[Geometry::kWidth] != 0 ? *geometry : kPresets[0]);
  if (!picture) drawnHere = DrawDefaultReference();
  const Rect frame = PictureFrame(picture ? picture : drawnHere.get());
  const std::optional<Geometry> edited =
      editor.run(frame.empty() ? kDefaultReference : frame, globals.sheetRecord);
  // A cancelled dialog leaves the caller's record as it was.
  if (!edited) return Status::UserCancelled;
  *geometry = *edited;
  return Status::Ok;
}

}  // namespace kv
