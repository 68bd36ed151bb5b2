// The standard image and video settings components, with their dialogs.
#include "host/std_compression.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// A disabled user item: the dialog neither draws it by itself nor reports clicks in it. The lists
// below use it for frames and other regions.
ItemTemplate Area() {
  return {kUserItem | kItemDisabled};
}

// Keeps a place in the numbering. Dialog items are known by their position, so taking one out
// would shift the number of each item after it.
ItemTemplate Unused() {
  return Area().at(0, 0, 1, 1);
}

// Of the dialog and of the panel. The component fetches OK and Cancel for the dialog.
ItemTemplates ImageItems() {
  // Positions count from one, so OK is 1, Cancel is 2 and the last button is 32; an item put in
  // between would renumber those behind it. Places are left, top, width and height. OK and Cancel
  // lie far to the right, beyond the other items, so a panel does not show them. Less 8000 they
  // would stand at 400 and 318, with a gap of 12 between them and the right edge at 470, level
  // with that of the wide frames.
  return {Button("OK").at(8400, 470, 70, 20),
          Button("Cancel").at(8318, 470, 70, 20),
          Button("Options...").at(90, 212, 90, 20),
          Area().at(12, 4, 458, 8),
          Popup(-19071).at(24, 36, 220, 20),
          Popup(-19070).at(24, 62, 220, 20),
          Slider(0, 1024).at(32, 110, 204, 24),
          Area().at(24, 96, 220, 46),
          Label("Quality").at(32, 88, 60, 16),
          Area().at(24, 150, 220, 56),
          Area().at(12, 24, 244, 216),
          Label("Compressor").at(20, 16, 80, 16),
          Area().at(12, 24, 244, 216),
          UserItem().at(268, 24, 202, 152),
          UserItem().at(24, 268, 130, 20),
          TextField().at(290, 268, 70, 20),
          Popup(-19068).at(160, 268, 120, 20),
          CheckBox("Key frame every").at(24, 294, 130, 20),
          TextField().at(160, 294, 70, 20),
          UserItem().at(236, 294, 70, 20),
          CheckBox("Limit data rate to").at(24, 320, 130, 20),
          TextField().at(160, 320, 70, 20),
          UserItem().at(236, 320, 70, 20),
          Popup(-19067).at(312, 320, 146, 20),
          CheckBox("Frame reordering").at(24, 346, 200, 20),
          Area().at(12, 256, 458, 120),
          Label("Motion").at(20, 248, 60, 16),
          RadioButton("Best quality (multi-pass)").at(24, 404, 220, 20),
          RadioButton("Faster (single pass)").at(24, 428, 220, 20),
          Area().at(12, 392, 458, 66),
          Label("Encoding").at(20, 384, 60, 16),
          Button("?").at(12, 470, 20, 20)};
}

// Appends the items in the order of their numbers, not of their places on the screen. That is why
// each frame comes after its fields and one label comes long after the field it belongs to. Moving
// a block changes the numbers of all that follow.
ItemTemplates GeometryItems() {
  // The menu of pixels and percent, which kImageSettings carries under this id. Each text field
  // here has a popup of it to its right.
  constexpr int16_t kUnitMenu = -19171;
  ItemTemplates items = {Button("OK").at(330, 340, 70, 20), Button("Cancel").at(248, 340, 70, 20),
                         Popup(-19170, "Size:").at(12, 12, 240, 20)};
  // Two to a row.
  const auto addFields = [&](int top, std::initializer_list<const char*> labels) {
    // Each label adds three items, the label, its field and its unit popup, so four labels add
    // twelve.
    for (int index = 0; const char* label : labels) {
      // With top 60, index 3 gives x = 24 + 1 * 190 = 214 and y = 60 + 1 * 26 = 86, the right half
      // of the second row. A group ends at x + 180, which leaves 10 before the next column.
      const int x = 24 + index % 2 * 190, y = top + index / 2 * 26;
      items.insert(items.end(), {Label(label).at(x, y, 50, 20), TextField().at(x + 52, y, 54, 20),
                                 Popup(kUnitMenu).at(x + 110, y, 70, 20)});
      ++index;
    }
  };
  // The title is 16 high and starts 8 above the frame, so it is centred on the top edge. For Crop,
  // a top of 48 puts the title from 40 to 56.
  const auto addFrame = [&](int top, int height, const char* title) {
    items.insert(items.end(), {Area().at(12, top, 388, height), Label(title).at(20, top - 8, 60, 16)});
  };

  // These become items 4 to 15. The second row ends at 86 + 20 = 106, inside the frame, which ends
  // at 116.
  addFields(60, {"Left:", "Top:", "Right:", "Bottom:"});
  // Hold the numbers 16 and 17, so that the frame and its title become 18 and 19.
  items.insert(items.end(), {Unused(), Unused()});
  addFrame(48, 68, "Crop");
  // The titles of the first two frames stand where the next field's label would.
  items.insert(items.end(), {TextField().at(76, 146, 54, 20), Popup(kUnitMenu).at(134, 146, 70, 20),
                             Label("by").at(214, 146, 50, 20), TextField().at(266, 146, 54, 20),
                             Popup(kUnitMenu).at(324, 146, 70, 20), Unused(), Unused()});
  addFrame(134, 44, "Scale");
  // The field for the left border. Its own label follows only as item 42, because the title of the
  // Scale frame already has the number before the field.
  items.insert(items.end(), {TextField().at(76, 210, 54, 20), Popup(kUnitMenu).at(134, 210, 70, 20)});
  // Uses the same offsets as addFields, 214 + 52 = 266 and 214 + 110 = 324, but is written out
  // because addFields would start in the left column.
  items.insert(items.end(), {Label("Top:").at(214, 210, 50, 20), TextField().at(266, 210, 54, 20),
                             Popup(kUnitMenu).at(324, 210, 70, 20)});
  addFields(236, {"Right:", "Bottom:"});
  // The disabled area surrounds the color item with a margin of 4 on every side: 76 - 4 = 72
  // across, and 54 + 8 = 62 wide.
  items.insert(items.end(), {Label("Color:").at(24, 270, 50, 20), UserItem().at(76, 270, 54, 20),
                             Label("Left:").at(24, 210, 50, 20), Area().at(72, 266, 62, 28)});
  addFrame(198, 110, "Border");
  return items;
}

ItemTemplates VideoItems() {
  // As in the other lists, the position of an item is its number, and the unused ones keep the
  // numbers after them in place. Controls that belong together need not be neighbours: the field
  // beside "Every" comes after the "All" button. The left frames run from 12 to 288 and the right
  // ones from 298 to 570, where the OK button ends too. Each popup names a menu that
  // kVideoSettings must carry.
  return {Button("OK").at(500, 470, 70, 20),
          Button("Cancel").at(418, 470, 70, 20),
          Unused(),
          TextField().at(-200, 0, 20, 20),  // holds the selection out of sight
          Unused(),
          Button("?").at(12, 470, 20, 20),
          Unused(),
          Label("Compression type:").at(12, 12, 120, 20),
          Popup(-18548).at(136, 12, 300, 20),
          Label("Frame rate:").at(24, 60, 70, 20),
          Popup(-18545).at(96, 60, 90, 20),
          TextField().at(192, 60, 52, 20),
          Label("fps").at(250, 60, 30, 20),
          Label("Key frames:").at(24, 86, 70, 20),
          RadioButton("Automatic").at(96, 86, 100, 20),
          RadioButton("Every").at(96, 110, 60, 20),
          RadioButton("All").at(96, 134, 100, 20),
          TextField().at(160, 110, 52, 20),
          Label("frames").at(218, 110, 50, 20),
          CheckBox("Frame reordering").at(96, 158, 160, 20),
          Area().at(12, 48, 276, 138),
          Label("Motion").at(20, 40, 40, 16),
          Label("Data rate:").at(310, 60, 70, 20),
          RadioButton("Automatic").at(382, 60, 100, 20),
          RadioButton("Restrict to").at(382, 84, 84, 20),
          TextField().at(468, 84, 52, 20),
          Label("kbit/s").at(524, 84, 40, 20),
          Label("Limit:").at(310, 112, 70, 20),
          Popup(-18541).at(382, 112, 170, 20),
          Area().at(298, 48, 272, 138),
          Label("Data Rate").at(306, 40, 58, 16),
          Label("Depth:").at(24, 216, 60, 20),
          Popup(-18539).at(86, 216, 190, 20),
          Slider(0, 1024).at(32, 272, 236, 24),
          Unused(),
          Unused(),
          Unused(),
          Unused(),
          Unused(),
          Area().at(24, 252, 252, 60),
          Label("Quality").at(32, 244, 60, 16),
          Label("Encoding:").at(24, 320, 60, 20),
          RadioButton("Best quality (multi-pass)").at(86, 320, 190, 20),
          RadioButton("Faster (single pass)").at(86, 344, 190, 20),
          Area().at(24, 368, 252, 2),
          Button("Options...").at(24, 428, 90, 20),
          Area().at(12, 204, 276, 254),
          Label("Compressor").at(20, 196, 64, 16),
          Unused(),
          UserItem().at(313, 220, 242, 182),
          Area().at(298, 204, 272, 254),
          Label("Preview").at(306, 196, 46, 16)};
}

// The two settings dialogs and the item list each get their own copy of ImageItems, so they agree
// item for item. The popups in those items refer to menus -19071, -19070, -19068 and -19067, which
// therefore have to stay here. In menu text an opening bracket disables an item and "-" draws a
// dividing line. Such entries still count: in menu -19067 "On average" is item 3, and in menu
// -19170 "Custom" is item 10. The strings too are told apart by place, so the repeated "Quality"
// must not be merged.
const LibraryComponent kImageSettings(
    "StdCComponentDispatch",
    {{kStdCompressionType, kStdImageSubtype, kMakerCode},
     "Standard Image Compression",
     {StringList(-19068, {"Choosing compression settings"}),
      StringList(-19069, {"", "", "Least", "Low", "Medium", "High", "Best"}),
      // clang-format off
      StringList(-19070, {"Compressor: ^0", "Quality: ^0", "Frame rate: ^0", "Key frame rate: ^0",
                          "Data rate: ^0 KB/s", "Data rate: ^0 kbit/s", "Depth: ^0", "Temporal Quality",
                          "Quality", "Temporal", "Quality", "frames", "KB/s", "kbit/s", "Options...",
                          "Frames per second:", "Frame reordering", "Multi-pass encoding", "Custom", "Best",
                          "8", "10", "12", "15", "24", "25", "29.97", "30", "59.94", "60"}),
      // clang-format on
      StringList(-19071, {"Best Depth", "(-", "Color", "Grayscale", "Black and White", "4 Grays", "4 Colors",
                          "16 Grays", "16 Colors", "256 Grays", "256 Colors", "Thousands of Colors",
                          "Millions of Colors", "Millions of Colors with Alpha"}),
      Dialog(-19070, "Compression Settings", ImageItems()),
      Dialog(-19071, "Compression Settings", ImageItems()), ItemList(-19070, ImageItems()), Menu(-19071, {}),
      Menu(-19070, {}), Menu(-19068, {}),
      Menu(-19067, {"(Kind of limit", "(-", "On average", "In every second"}), Cursor(-19071), Cursor(-19070),
      Cursor(-19069), Cursor(-19068), Dialog(-19170, "Image Geometry", GeometryItems()),
      Menu(-19170,
           {"100%", "25%", "50%", "200%", "(-", "640 x 480", "320 x 240", "160 x 120", "(-", "Custom"}),
      Menu(-19171, {"pixels", "percent"})}});

// VideoItems serves one dialog and no panel, so its OK and Cancel stand at their real places.
// Dividing lines count in the menu of frame rates: "8" is item 3 and "Custom" is item 14. An entry
// added before them moves those numbers.
const LibraryComponent kVideoSettings(
    "StdVideo_ComponentDispatch",
    {{kStdCompressionType, kStdVideoSubtype, kMakerCode},
     "Standard Video Settings",
     {StringList(-18570, {"Width:", "Height:"}),
      Dialog(-19158, "Standard Video Compression Settings", VideoItems()), Menu(-18548, {}),
      Menu(-18545, {"Current", "(-", "8", "10", "12", "15", "24", "25", "29.97", "30", "59.94", "60", "(-",
                    "Custom"}),
      Menu(-18544, {}), Menu(-18543, {}), Menu(-18542, {}),
      Menu(-18541, {"Optimized for", "Disc", "Download", "Streaming"}), Menu(-18539, {})}});

}  // namespace
}  // namespace kv::standin
