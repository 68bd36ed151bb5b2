/*
 * Keeps the two H.263 options, a fixed picture scale and the intra cycle, moving them between an
 * atom container, a dialog and a textual description. A scale is a four-character code, with 0 for
 * none, and kScaleChoices ties each known code to its format, radio button and name string.
 */
#include "h26x/h263/h263_settings.h"

#include <algorithm>
#include <array>

#include "image_codecs/common/codec_settings_dialog.h"
#include "image_codecs/common/compressor.h"
#include "shell/settings_text.h"

namespace kv::h26x {
namespace {

constexpr FourCC kScaleAtom = "scal"_4cc;
constexpr FourCC kIntraCycleAtom = "iCyc"_4cc;

constexpr int16_t kDialogId = -19127;
// The radio buttons, 4 to 6, lie between the two boxes. RunH263SettingsDialog relies on this when
// it accepts items by range, so a new control must fall inside it or the test must change.
constexpr int16_t kScaleBox = 3;
constexpr int16_t kIntraCycleBox = 7;

constexpr int16_t kStringsId = -19129;
constexpr int16_t kScaleLineString = 1;
constexpr int16_t kIntraCycleLineString = 5;

struct ScaleChoice {
  FourCC code;
  PictureFormat format;
  int16_t radioButton;
  int16_t nameString;
};

constexpr std::array<ScaleChoice, 3> kScaleChoices{
    {{"cif "_4cc, kCif, 4, 2}, {"qcif"_4cc, kQcif, 5, 3}, {"sqcf"_4cc, kSqcif, 6, 4}}};
constexpr FourCC kDefaultScale = "qcif"_4cc;

// Answers null for 0 and for an unknown code. The pointer leads into the constant table, so it
// stays valid.
const ScaleChoice* FindScale(FourCC code) {
  const auto found = std::ranges::find(kScaleChoices, code, &ScaleChoice::code);
  return found != kScaleChoices.end() ? &*found : nullptr;
}

Status AppendLine(ComponentInstance self, int16_t patternString, std::string_view value, Handle text) {
  KV_TRY_ASSIGN(const PString pattern, LoadComponentString(self, kStringsId, patternString));
  return AppendSettingsTextLine(pattern.view(), value, text);
}

// Redraws every control from the settings, which makes the radio buttons exclusive. An unknown
// code other than 0 checks the scale box but none of the buttons.
void ShowSettings(const DialogItems& dialog, const H263Settings& settings) {
  dialog.setChecked(kScaleBox, settings.scale != 0);
  for (const ScaleChoice& choice : kScaleChoices) {
    dialog.setEnabled(choice.radioButton, settings.scale != 0);
    dialog.setChecked(choice.radioButton, settings.scale == choice.code);
  }
  dialog.setChecked(kIntraCycleBox, settings.intraCycle != 0);
}

void ApplyClick(int16_t item, H263Settings& settings) {
  // Switching the scale off forgets which one was chosen: with CIF set, two clicks on the box lead
  // to 0 and then to QCIF.
  if (item == kScaleBox) settings.scale = settings.scale == 0 ? kDefaultScale : 0;
  if (item == kIntraCycleBox) settings.intraCycle = settings.intraCycle == 0;
  for (const ScaleChoice& choice : kScaleChoices) {
    if (item == choice.radioButton) settings.scale = choice.code;
  }
}

}  // namespace

std::optional<PictureFormat> H263Settings::scaledFormat() const {
  const ScaleChoice* choice = FindScale(scale);
  return choice ? std::optional(choice->format) : std::nullopt;
}

Status ReadH263Settings(Handle container, H263Settings& settings) {
  if (!IsAtomContainer(container)) return Status::BadParameter;
  const auto read = [&](FourCC type, uint32_t& setting) {
    const std::optional<AtomRef> atom = AtomRef(container).child(type);
    const std::vector<uint8_t> data = atom ? atom->data() : std::vector<uint8_t>();
    // A missing atom, or one under four bytes, leaves the setting as the caller had it, so
    // defaults can be put in beforehand. The code itself is not checked; scaledFormat answers
    // nothing for one it does not know.
    if (data.size() >= sizeof setting) setting = LoadBig<uint32_t>(data.data());
  };
  read(kScaleAtom, settings.scale);
  read(kIntraCycleAtom, settings.intraCycle);
  return Status::Ok;
}

Status WriteH263Settings(const H263Settings& settings, Handle container) {
  return WriteCodecSettings(container, [&](AtomRef root) {
    // Zeros are written too. Were they left out, reading into settings that already hold other
    // values would not switch an option off.
    KV_TRY(root.addValue<FourCC>(kScaleAtom, settings.scale));
    return root.addValue<uint32_t>(kIntraCycleAtom, settings.intraCycle);
  });
}

// The template line is read whether or not a scale line is written.
Result<OwnedHandle> DescribeH263Settings(ComponentInstance self, const H263Settings& settings) {
  KV_TRY_ASSIGN(OwnedHandle text, NewHandle());
  KV_TRY_ASSIGN(const PString scaleLine, LoadComponentString(self, kStringsId, kScaleLineString));
  // A scale of 0 or an unknown code adds no line, so with the cycle off as well the text stays
  // empty.
  if (const ScaleChoice* choice = FindScale(settings.scale)) {
    KV_TRY_ASSIGN(const PString name, LoadComponentString(self, kStringsId, choice->nameString));
    KV_TRY(AppendSettingsTextLine(scaleLine.view(), name.view(), text));
  }
  if (settings.intraCycle != 0) KV_TRY(AppendLine(self, kIntraCycleLineString, {}, text));
  return text;
}

Result<bool> RunH263SettingsDialog(ComponentInstance self, H263Settings& settings, ModalFilterProc filter) {
  const CodecSettingsDialog dialog(self, kDialogId, filter);
  KV_TRY(dialog.status());
  ShowSettings(dialog, settings);
  // Each click changes the caller's settings at once, and the redraw then shows its effect on the
  // other controls. A caller that wants to undo the changes must keep its own copy.
  return dialog.run([&](int16_t item) {
    if (item < kScaleBox || item > kIntraCycleBox) return;  // a caller's filter may answer any number
    ApplyClick(item, settings);
    ShowSettings(dialog, settings);
  });
}

}  // namespace kv::h26x
