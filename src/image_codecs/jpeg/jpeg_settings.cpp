// The JPEG compressor's settings: their container, dialog and text, and the requests that set tables.
#include <algorithm>
#include <string>

#include "base/zigzag.h"
#include "image_codecs/common/codec_settings_dialog.h"
#include "image_codecs/common/compressor.h"
#include "image_codecs/jpeg/jpeg_compressor.h"
#include "shell/settings_text.h"

namespace kv::jpeg {
namespace {

// The atoms of the settings container. JpegSetSettings() reads all of them; JpegGetSettings()
// writes all but the Exif data.
constexpr FourCC kFieldCountAtom = "fiel"_4cc;
constexpr FourCC kDominanceAtom = "fdom"_4cc;
constexpr FourCC kRtpAtom = "rtpj"_4cc;
constexpr FourCC kColorProfileAtom = "iccp"_4cc;
constexpr FourCC kExifAtom = "exdi"_4cc;
constexpr FourCC kQuantTablesAtom = "jpqt"_4cc;

constexpr uint8_t kEvenRowsFirst = 1;
constexpr uint8_t kOddRowsFirst = 2;

// The order matters: JpegRequestSettings() takes items from kRtpBox on as RTP options and those
// before it as field options.
enum DialogItem : int16_t {
  kOneFieldButton = 4,
  kTwoFieldsButton = 5,
  kEvenRowsButton = 7,
  kOddRowsButton = 8,
  kRtpBox = 9,
  kNoRestartsBox = 10,
};

// The options dialog of each subtype.
constexpr int16_t kStillDialogId = -19115;
constexpr int16_t kFormatADialogId = -19125;
constexpr int16_t kFormatBDialogId = -19128;

constexpr int16_t kTextList = -19130;
// Indexes into the string list kTextList, so their order has to match the strings there.
enum TextIndex : int16_t {
  kFieldCountText = 1,
  kDominanceText,
  kEvenRowsText,
  kOddRowsText,
  kRtpText,
  kRtpWithoutRestartsText
};

// The instance's options, with those that the container has in their place.
JpegOptions ReadOptions(const JpegCompressorGlobals& globals, const AtomRef& root) {
  // An atom that is missing, does not apply to the subtype or has an unknown count or mode leaves
  // the instance's option as it is.
  JpegOptions options = globals.options;
  if (globals.hasFields()) {
    if (const auto count = root.value<uint8_t>(kFieldCountAtom); count == 1 || count == 2)
      options.fieldCount = *count;
    // Any value but kOddRowsFirst, 0 included, means even rows first.
    if (const auto dominance = root.value<uint8_t>(kDominanceAtom))
      options.evenRowsFirst = *dominance != kOddRowsFirst;
  }
  if (const auto mode = root.value<RtpMode>(kRtpAtom);
      globals.offersRtp() && mode && *mode <= RtpMode::WithoutRestarts)
    options.rtpMode = *mode;
  return options;
}

// Stores the tables of DQT segments with 8-bit values: all of them or, when anything is amiss, none.
void ParseQuantTableSegments(JpegCompressorGlobals& globals) {
  // The tables gather here and are stored after the last segment has been read, so that a bad
  // segment late in the data changes nothing.
  std::array<std::optional<QuantTable>, 2> tables;
  for (ByteReader in(globals.quantTableSegments); in.remaining() > 0;) {
    if (in.byte() != kMarkerPrefix || in.byte() != kDqt) return;
    // The length counts its own two bytes: 67 stands for one table, an id and 64 values.
    ByteReader segment(in.bytes(in.big<uint16_t>() - size_t{2}));
    if (!in.ok()) return;
    while (segment.remaining() > 0) {
      const uint8_t id = segment.byte();
      // The high four bits of this byte give the precision, so the test refuses 16-bit tables,
      // 0x10 and up, along with ids above 1.
      if (id >= tables.size()) return;
      // A later table with the same id replaces the earlier one.
      QuantTable& values = tables[id].emplace();
      // Undoes the zigzag order, as JpegSetQuantTable() takes the values row by row.
      for (const uint8_t index : kZigzag) values[index] = segment.byte();
      if (!segment.ok()) return;
    }
  }
  for (const uint16_t id : {kLuma, kChroma}) {
    // A table that the segments lack keeps its current value.
    if (tables[id]) Ignore(JpegSetQuantTable(globals, id, tables[id]->data()));
  }
}

int16_t DialogIdOf(FourCC subtype) {
  return subtype == kStillType ? kStillDialogId : subtype == kFormatA ? kFormatADialogId : kFormatBDialogId;
}

// Sets every item from the options. It runs again after each click, because ApplyClick() may
// change options other than the one clicked.
void ShowOptions(const JpegCompressorGlobals& globals, const JpegOptions& options,
                 const DialogItems& dialog) {
  if (globals.offersFieldOptions()) {
    dialog.chooseRadio(kOneFieldButton, kTwoFieldsButton,
                       options.fieldCount == 1 ? kOneFieldButton : kTwoFieldsButton);
    dialog.chooseRadio(kEvenRowsButton, kOddRowsButton,
                       options.evenRowsFirst ? kEvenRowsButton : kOddRowsButton);
    // The order of rows has no meaning for a single field.
    for (const int16_t item : {kEvenRowsButton, kOddRowsButton})
      dialog.setEnabled(item, options.fieldCount == 2);
  }
  if (globals.offersRtp()) {
    dialog.setChecked(kRtpBox, options.rtpMode != RtpMode::Off);
    dialog.setChecked(kNoRestartsBox, options.rtpMode == RtpMode::WithoutRestarts);
    dialog.setEnabled(kNoRestartsBox, options.rtpMode != RtpMode::Off);
  }
}

// The RTP format takes the odd rows first, and without restart markers only one field.
void ApplyClick(int16_t item, JpegOptions& options) {
  switch (item) {
    case kOneFieldButton:
      options.fieldCount = 1;
      break;
    case kTwoFieldsButton:
      options.fieldCount = 2;
      // RTP stays on, but falls back to the mode that allows two fields.
      if (options.rtpMode == RtpMode::WithoutRestarts) options.rtpMode = RtpMode::WithRestarts;
      break;
    case kEvenRowsButton:
      // Even rows first rules out RTP, so this choice turns it off; odd rows first, below, leaves
      // the mode alone.
      options = {options.fieldCount, true, RtpMode::Off};
      break;
    case kOddRowsButton:
      options.evenRowsFirst = false;
      break;
    case kRtpBox:
      // Turning RTP on starts from one field, odd rows first and restart markers. Turning it off
      // keeps the field options as they are.
      options = options.rtpMode == RtpMode::Off
                    ? JpegOptions{1, false, RtpMode::WithRestarts}
                    : JpegOptions{options.fieldCount, options.evenRowsFirst, RtpMode::Off};
      break;
    case kNoRestartsBox:
      // ShowOptions() enables this box only while RTP is on, so the mode here is one of the two
      // that the click swaps.
      options.rtpMode =
          options.rtpMode == RtpMode::WithoutRestarts ? RtpMode::WithRestarts : RtpMode::WithoutRestarts;
      if (options.rtpMode == RtpMode::WithoutRestarts) options.fieldCount = 1;
      break;
    default:
      break;
  }
}

}  // namespace

Status JpegGetSettings(JpegCompressorGlobals& globals, Handle settings) {
  return WriteCodecSettings(settings, [&](const AtomRef& root) {
    if (globals.hasFields()) {
      KV_TRY(root.addValue<uint8_t>(kFieldCountAtom, globals.options.fieldCount));
      KV_TRY(root.addValue<uint8_t>(kDominanceAtom,
                                    globals.options.evenRowsFirst ? kEvenRowsFirst : kOddRowsFirst));
    }
    if (globals.offersRtp()) KV_TRY(root.addValue<RtpMode>(kRtpAtom, globals.options.rtpMode));
    // Empty data gets no atom, and JpegSetSettings() takes a missing atom as no change.
    if (!globals.colorProfile.empty()) KV_TRY(root.addData(kColorProfileAtom, globals.colorProfile));
    return globals.quantTableSegments.empty() ? Status::Ok
                                              : root.addData(kQuantTablesAtom, globals.quantTableSegments);
  });
}

Status JpegSetSettings(JpegCompressorGlobals& globals, Handle settings) {
  // Settings that are no container change nothing, and this is not an error.
  if (!IsAtomContainer(settings)) return Status::Ok;
  const AtomRef root(settings);
  globals.options = ReadOptions(globals, root);
  // Each of these replaces the data held so far only when its atom is there.
  if (const auto atom = root.child(kColorProfileAtom)) globals.colorProfile = atom->data();
  if (const auto atom = root.child(kExifAtom)) globals.exif = atom->data();
  if (const auto atom = root.child(kQuantTablesAtom)) globals.quantTableSegments = atom->data();
  ParseQuantTableSegments(globals);
  return Status::Ok;
}

Status JpegRequestSettings(JpegCompressorGlobals& globals, Handle settings, const Rect*,
                           ModalFilterProc filter) {
  // The dialog works on a copy that starts from the container's values, so cancelling leaves both
  // the instance and the container unchanged.
  JpegOptions options = ReadOptions(globals, AtomRef(settings));
  const CodecSettingsDialog dialog(globals.self, DialogIdOf(globals.subtype), filter);
  KV_TRY(dialog.status());
  ShowOptions(globals, options, dialog);
  const bool accepted = dialog.run([&](int16_t item) {
    // Clicks on items of a group that this instance does not offer are ignored.
    if (item >= kRtpBox ? globals.offersRtp() : globals.offersFieldOptions()) ApplyClick(item, options);
    ShowOptions(globals, options, dialog);
  });
  if (!accepted) return Status::Ok;
  globals.options = options;
  // Writes the accepted options back to the caller's container, along with the instance's colour
  // profile and tables.
  return JpegGetSettings(globals, settings);
}

Status JpegGetSettingsAsText(JpegCompressorGlobals& globals, Handle* text) {
  if (!text) return Status::BadParameter;
  *text = nullptr;
  // The handle is owned here until the last line is in, so a failure on the way frees it and the
  // caller's pointer stays null.
  KV_TRY_ASSIGN(OwnedHandle lines, NewHandle());
  const auto addLine = [&](int16_t index, std::string_view value) {
    // The pattern comes from the component's string list, and the value is passed along with it.
    KV_TRY_ASSIGN(const PString pattern, LoadComponentString(globals.self, kTextList, index));
    return AppendSettingsTextLine(pattern.view(), value, lines);
  };

  const JpegOptions& options = globals.options;
  if (globals.offersFieldOptions()) KV_TRY(addLine(kFieldCountText, std::to_string(options.fieldCount)));
  // The order of rows is listed only for two fields, in the same way as the dialog enables it.
  if (globals.offersFieldOptions() && options.fieldCount == 2) {
    KV_TRY_ASSIGN(
        const PString dominance,
        LoadComponentString(globals.self, kTextList, options.evenRowsFirst ? kEvenRowsText : kOddRowsText));
    KV_TRY(addLine(kDominanceText, dominance.view()));
  }
  if (options.rtpMode != RtpMode::Off)
    KV_TRY(addLine(options.rtpMode == RtpMode::WithRestarts ? kRtpText : kRtpWithoutRestartsText, {}));
  *text = lines.release();
  return Status::Ok;
}

Status JpegSetSampling(JpegCompressorGlobals& globals, uint16_t across, uint16_t down, uint16_t cbAcross,
                       uint16_t cbDown, uint16_t crAcross, uint16_t crDown) {
  // Chroma has to be 1 by 1, and luma may be 1 by 1, 2 by 1 or 2 by 2. Luma of 1 by 2 fails
  // because down exceeds across, and so does an across of 0, since down is at least 1.
  if (cbAcross != 1 || cbDown != 1 || crAcross != 1 || crDown != 1 || down < 1 || down > across || across > 2)
    return Status::BadParameter;
  globals.sampling = Sampling{across, down};
  return Status::Ok;
}

Status JpegSetRestartInterval(JpegCompressorGlobals& globals, uint16_t mcus) {
  // Restart intervals need markers in the scan, which format B does not have.
  if (globals.subtype == kFormatB) return Status::BadSelector;
  globals.restartInterval = mcus;
  return Status::Ok;
}

Status JpegSetHuffmanTable(JpegCompressorGlobals& globals, uint16_t table, bool isDc, const uint8_t* counts,
                           const uint8_t* symbols) {
  if (table > kChroma) return Status::BadParameter;
  // A pointer to member picks the DC or AC tables, and serves both the instance's tables and the
  // default ones.
  const auto tablesOfClass = isDc ? &JpegHuffmanTables::dc : &JpegHuffmanTables::ac;
  HuffmanTable& held = (globals.huffmanTables.*tablesOfClass)[table];
  // A table that cannot be built leaves the default one in its place, as no table does.
  held = (GetJpegDefaultTables().*tablesOfClass)[table];
  // Null counts or symbols are a request for the default table, which is already in place.
  if (!counts || !symbols) return Status::Ok;
  // `counts` has to point to 16 bytes, the number of codes of each length from 1 to 16. The
  // largest symbol allowed depends on the class.
  const std::optional<HuffmanTable> built = HuffmanTable::Build(
      std::span<const uint8_t, 16>(counts, 16), symbols, isDc ? kLargestDcSymbol : kLargestAcSymbol);
  if (!built) return Status::BadParameter;
  held = *built;
  return Status::Ok;
}

// Takes 64 values row by row, not in zigzag order. Null removes the custom table, and a value of 0
// is raised to 1, since quantizing divides by it.
Status JpegSetQuantTable(JpegCompressorGlobals& globals, uint16_t table, const uint8_t* values) {
  if (table > kChroma) return Status::BadParameter;
  std::optional<QuantTable>& custom = globals.customQuantTables[table];
  custom.reset();
  if (values)
    std::transform(values, values + 64, custom.emplace().begin(),
                   [](uint8_t value) { return std::max<uint8_t>(value, 1); });
  return Status::Ok;
}

}  // namespace kv::jpeg
