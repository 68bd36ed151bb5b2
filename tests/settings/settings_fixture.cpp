/*
 * Registers compressors that all follow one shared CodecScript, and gives the settings tests their
 * helpers for handwritten bytes, atom containers, preview pixels and panel items. A test fills the
 * script first and lets the component under test compress through the routine table. It then reads
 * back the rates, settings and manufacturer that Compress recorded. Settings arrive through
 * SetSettings and stay with one codec instance, whereas the script is common to every instance and
 * is replaced when the next fixture is constructed.
 */
#include "settings_fixture.h"

#include "host/compressor_panel.h"
#include "host/resources.h"
#include "image_codecs/common/compressor.h"
#include "shell/component.h"
#include "standin/dialogs/dialog_resources.h"

namespace kv::test {
namespace {

// Lets the free routines below reach the fixture's static script by a short name. The fixture's
// constructor assigns a new value to the same object, so this reference stays valid from test to
// test.
CodecScript& script = SettingsTest::script;

// One of these belongs to each opened instance. `self` is what Compress describes to learn which
// manufacturer's registration was used.
struct ScriptedCodec {
  ComponentInstance self;
  Bytes settings;
};

// The flags are read from the script at each call, so a test may change them after the compressor
// has been registered.
Status GetInfo(CodecInfoRecord* info) {
  *info = {.typeName = PString31("Scripted"),
           .compressionFlags = script.compressionFlags,
           .formatFlags = script.formatFlags};
  return Status::Ok;
}

// Both qualities are in and out: the answer adds to what the caller passed, so it proves that the
// caller's values arrived. 512 and 512 come back as 513 and 514.
Status GetTime(PixelMapHandle, const Rect*, int16_t, uint32_t* spatialQuality, uint32_t* temporalQuality) {
  *spatialQuality += 1;
  *temporalQuality += 2;
  return Status::Ok;
}

// The same bound for every picture size. Compress fills its buffer without comparing against it,
// so a scripted frame must not be larger than 20000 bytes.
Status GetMaxSize(PixelMapHandle, const Rect*, int16_t, uint32_t, int32_t* size) {
  *size = 20000;
  return Status::Ok;
}

// Forced key frames have a fixed size and take nothing from the script. With two scripted frames
// and a forced first one, the calls produce 900 bytes, then the first entry, then the second.
Status Compress(ScriptedCodec& codec, CompressBandParams& params) {
  CodecScript::Frame frame{CodecScript::kKeyFrameSize, kKeyFrameSimilarity};
  if (!(params.callFlags & kForceKeyFrame)) {
    // at() throws on an empty deque, so a script with too few frames stops the test here instead
    // of reaching pop_front, which is undefined on an empty deque.
    frame = script.frames.at(0);
    script.frames.pop_front();
  }
  // Recorded for forced frames too, but only where the host passes rate parameters, so `rates` can
  // be shorter than the sequence of frames.
  if (params.dataRate) script.rates.push_back(*params.dataRate);
  script.settingsOfLastFrame = codec.settings;
  script.makerOfLastFrame = DescribeComponent(codec.self).manufacturer;
  // The frame is written and finished even when the script gives it a failing status; the caller
  // sees the error only in the return value.
  std::fill_n(params.data, frame.size, frame.similarity);
  FinishCompressedFrame(params, frame.size, frame.similarity);
  return frame.status;
}

Status SetSettings(ScriptedCodec& codec, Handle settings) {
  // Copies the bytes, so the codec does not depend on the caller's handle after this call. Later
  // settings replace earlier ones entirely.
  codec.settings = Contents(settings);
  return Status::Ok;
}

Status GetText(ScriptedCodec& codec, Handle* text) {
  // Without text the codec answers as one that has no such routine. Otherwise the text is the
  // settings' own bytes, which shows the test exactly which settings were passed on.
  if (!script.hasText) return Status::BadSelector;
  return HostMemCopyBytesToNewHandle(codec.settings.data(), text, codec.settings.size());
}

// clang-format off
constexpr auto kRoutines = RoutineTable<ScriptedCodec>(
    On<ComponentOpen, OpenWithInstanceStorage<ScriptedCodec>>,
    On<ComponentClose, CloseFreeInstanceStorage<ScriptedCodec>>,
    On<ImageCodecGetCodecInfo, GetInfo>,
    On<ImageCompressorGetCompressionTime, GetTime>,
    On<ImageCompressorGetMaxCompressionSize, GetMaxSize>,
    On<ImageCompressorPreCompress, ReturnNoError>,
    On<ImageCompressorBandCompress, Compress>,
    On<ImageCompressorSetSettings, SetSettings>,
    On<ImageCompressorGetSettingsAsText, GetText>);
// clang-format on

}  // namespace

// "0A 'ab'" gives the bytes 0A 61 62. Digits of a pair must stand together and every quote must be
// closed, because the inner loop looks for the closing one without checking the end of the text.
Bytes Hex(std::string_view text) {
  Bytes bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // Blanks inside quotes are kept, so 'raw ' gives four bytes. The inner loop stops on the
    // closing quote and the outer increment steps over it.
    if (text[i] == '\'') {
      while (text[++i] != '\'') bytes.push_back(static_cast<uint8_t>(text[i]));
    } else if (text[i] != ' ') {
      // The i++ here and the one in the loop header together move past both digits.
      bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i++, 2)), nullptr, 16)));
    }
  }
  return bytes;
}

// Returns a copy, so callers may pass a handle whose owner is a temporary that ends with the same
// expression.
Bytes Contents(Handle handle) {
  const ByteSpan bytes = BytesOf(handle);
  return {bytes.begin(), bytes.end()};
}

std::string SettingsText(ComponentInstance instance) {
  OwnedHandle text;
  Must(StdCompressionGetSettingsAsText(instance, text.out()));
  const ByteSpan bytes = BytesOf(text);
  return {bytes.begin(), bytes.end()};
}

// The mark is the little-endian number in bytes 12 to 15. Settings shorter than 16 bytes also
// answer 0, so 0 does not prove that nothing is stored.
uint32_t TvqFieldsSetByItsDialog(ComponentInstance settings) {
  constexpr size_t kMarkAt = 12;
  const Result<OwnedHandle> stored = GetSetting(settings, kCodecSettingsSetting);
  const Bytes bytes = stored ? Contents(stored->get()) : Bytes();
  return bytes.size() < kMarkAt + 4 ? 0 : LoadLittle<uint32_t>(&bytes[kMarkAt]);
}

// The inset leaves out the one-pixel frame: an item of 242 by 182 gives a picture of 240 by 180.
// Source and destination have the same size, so nothing is scaled and pixels can be compared
// exactly.
Picture PreviewIn(const PixelMapRecord* window, const Rect& previewItem) {
  const Rect box = previewItem.inset(1, 1);
  const OwnedWorld copy = Must(NewWorld(pixel_format::kArgb, Rect::OfSize(box.width(), box.height())));
  if (window) Must(HostCopyPixels(*window, PixelMapOf(copy), box, PixelMapOf(copy).bounds, kCopyMode));
  return PictureIn(copy);
}

Picture PreviewIn(const standin::DialogView& dialog, int16_t previewItem) {
  return PreviewIn(dialog.pixels ? &PixelMapOf(dialog.pixels) : nullptr, dialog[previewItem].box);
}

// The boxes keep the order of the item list, so an index into the result names the same item in
// every test.
std::vector<Rect> DvPanelBoxes() {
  const OwnedComponent dv = Must(OpenDefault(kImageCompressorType, "dvcp"_4cc));
  const ComponentResources resources(dv);
  OwnedHandle list;
  Must(ImageCompressorGetPanelItemList(dv, list.out(), &kAnyPanelSize));
  std::vector<Rect> boxes;
  for (const standin::ItemTemplate& item : standin::ReadDialogTemplate(BytesOf(list)).items)
    boxes.push_back(item.box);
  return boxes;
}

void ExpectPanelItemsAppendedUnseen(const standin::DialogView& dialog, const std::vector<Rect>& listed,
                                    Point by) {
  using Step = standin::WindowStep;
  // The union below starts from the first box rather than from an empty rectangle, which would
  // stretch it to the origin. That needs at least one box.
  ASSERT_FALSE(listed.empty());
  Rect area = listed[0].offset(by.h, by.v);
  for (const Rect& box : listed) {
    const Rect placed = box.offset(by.h, by.v);
    area = {std::min(area.top, placed.top), std::min(area.left, placed.left),
            std::max(area.bottom, placed.bottom), std::max(area.right, placed.right)};
  }
  const auto appended = std::ranges::find(dialog.steps, Step::Kind::AppendItems, &Step::kind);
  // Four steps are compared, from the one before the append to the two after it, so all of them
  // must exist before the iterators are moved.
  ASSERT_TRUE(appended != dialog.steps.end() && appended != dialog.steps.begin() &&
              dialog.steps.end() - appended >= 3);
  // The order is the point: an empty clip before the items arrive, the clip restored after, and
  // one invalidation of the whole area last.
  EXPECT_EQ(std::vector(appended - 1, appended + 3), (std::vector<Step>{{Step::Kind::ClipTo, Rect{}},
                                                                        {Step::Kind::AppendItems, {}},
                                                                        {Step::Kind::RestoreClip, {}},
                                                                        {Step::Kind::Invalidate, area}}));
  // This needs a list in which no single box covers the whole area; the one invalidation expected
  // above would otherwise be counted as that item's own.
  for (const Rect& box : listed) {
    EXPECT_EQ(std::ranges::count(dialog.steps, Step{Step::Kind::Invalidate, box.offset(by.h, by.v)}), 0)
        << "an item was redrawn on its own";
  }
}

OwnedAtomContainer SettingsAtoms(ComponentInstance instance) {
  OwnedAtomContainer container;
  Must(StdCompressionGetSettingsAsAtomContainer(instance, container.out()));
  return container;
}

// Children come in the container's order, so comparing the result with a literal list checks the
// order as well as the contents.
AtomList ChildrenOf(AtomContainer container, FourCC parent) {
  AtomList children;
  for (const AtomRef& child : AtomRef(container).child(parent).value().children()) {
    children.emplace_back(FourCCText(child.type()), child.data());
  }
  return children;
}

// Takes the same list that ChildrenOf returns, and adds the children in that order.
OwnedAtomContainer ContainerWith(FourCC parent, const AtomList& children) {
  OwnedAtomContainer container = Must(NewAtomContainer());
  const AtomRef atom = Must(AtomRef(container).addChild(parent));
  for (const auto& [type, data] : children) Must(atom.addData(MakeFourCC(type), data));
  return container;
}

// Every codec added here runs the same routines and so uses up the same script. Tests with several
// codecs tell them apart by makerOfLastFrame.
Component SettingsTest::AddCodec(FourCC maker, FourCC type, uint32_t flags,
                                 std::vector<standin::Resource> resources) {
  return standin::StandInRegisterComponent(
      {{kImageCompressorType, type, maker, flags}, "By " + FourCCText(maker), std::move(resources)},
      DispatchComponentCall<kRoutines>);
}

}  // namespace kv::test
