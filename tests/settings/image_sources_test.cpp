// The image component with pixel maps and pictures: defaults, still compression, worlds and requests.
#include <functional>

#include "host/resources.h"
#include "settings_fixture.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/pictures/picture_controls.h"
#include "support/outside_tools.h"

// The real component entry point, declared here so that the scripted entry below can pass on the
// calls it doesn't answer itself.
extern "C" int32_t StdCComponentDispatch(kv::ComponentCallBlock*, void*);

namespace kv::test {
namespace {

constexpr Rect kFrame = Rect::OfSize(32, 24);
constexpr RgbColor kThreeColors[] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};

// What the user does in place of the dialog.
std::function<Status()> user;

// Stands in for the component's entry point and answers the settings dialog with the status that
// `user` returns, so a test can act in the middle of a call. Every other selector goes to the real
// dispatcher. A test must assign `user` before a call that may ask for settings, because calling
// an empty std::function throws.
int32_t EntryWithScriptedDialog(ComponentCallBlock* block, void* storage) {
  if (block->selector == StdCompressionRunSettingsDialog.selector) return static_cast<int32_t>(user());
  return StdCComponentDispatch(block, storage);
}

class ImageSources : public SettingsTest {
 protected:
  static OwnedComponent OpenWithScriptedDialog() {
    return Must(OpenComponent(
        standin::StandInRegisterComponent({{kStdCompressionType, "test"_4cc}}, EntryWithScriptedDialog)));
  }

  // Adds the images in list order, all to the same frame. An empty list gives a picture that holds
  // no pixel images.
  static OwnedHandle PictureOf(std::initializer_list<OffscreenWorld> images) {
    OwnedHandle picture;
    Must(standin::StandInNewPicture(kFrame, picture.out()));
    for (const OffscreenWorld world : images) {
      Must(standin::StandInAddPictureBits(picture, HostGetOffscreenWorldPixelMap(world), kFrame));
    }
    return picture;
  }

  // Pairs codec and depth so that one comparison covers both. It needs spatial settings to be
  // present, since Must wraps the lookup.
  std::pair<std::string, int> chosen() {
    const SpatialSettings spatial = Must(GetSetting(image, kSpatialSetting));
    return {FourCCText(spatial.codecType), spatial.depth};
  }
  using Choice = std::pair<std::string, int>;

  // Order matters in these members: `world` is built from `scene`, and `pixels` is fetched from
  // `world` once, at construction. A test that replaces `world` doesn't refresh `pixels`.
  OwnedComponent image = Open(kStdImageSubtype);
  Picture scene = Clip{.width = 32, .height = 24}.frame(0);
  OwnedWorld world = WorldWith(scene);
  PixelMapHandle pixels = HostGetOffscreenWorldPixelMap(world);
};

TEST_F(ImageSources, DefaultsFollowTheDepthOfAPixelMap) {
  // Each row holds the source's pixel format, the choice for a still, the choice for motion and
  // the key frame rate for motion. A 16-bit map, for example, gives jpeg at 32 for a still but
  // rpza at 16 for motion.
  const std::tuple<PixelFormat, Choice, Choice, int> cases[] = {{32, {"jpeg", 32}, {"rpza", 16}, 24},
                                                                {16, {"jpeg", 32}, {"rpza", 16}, 24},
                                                                {40, {"jpeg", 40}, {"smc ", 40}, 120},
                                                                {8, {"smc ", 8}, {"smc ", 8}, 120},
                                                                {36, {"smc ", 36}, {"rle ", 36}, 120}};
  for (const auto& [format, still, motion, keyFrameRate] : cases) {
    const OwnedWorld source = Must(NewWorld(format, kFrame));
    ASSERT_OK(StdCompressionDefaultPixelMapSettings(image, HostGetOffscreenWorldPixelMap(source), 1));
    EXPECT_EQ(chosen(), motion);
    EXPECT_EQ(SettingOr(image, kTemporalSetting).keyFrameRate, keyFrameRate);
    EXPECT_EQ(SettingOr(image, kDataRateSetting), (DataRateSettings{92160, 83, 256, 256}));

    // Runs after the motion call on the same component on purpose: the still defaults must also
    // clear the temporal and data rate settings which that call left behind.
    ASSERT_OK(StdCompressionDefaultPixelMapSettings(image, HostGetOffscreenWorldPixelMap(source), 0));
    EXPECT_EQ(chosen(), still);
    EXPECT_EQ(BytesOf(Must(GetSetting(image, kSettingsState)).get()).size(), 26u) << "only 'sptl' is left";
  }

  AddCodec("test"_4cc, "rpza"_4cc);  // raises the qualities by 1 and 2
  ASSERT_OK(StdCompressionDefaultPixelMapSettings(image, pixels, 1));
  // Both qualities start from 512, so the codec's raises give 513 for the spatial one and 514 for
  // the temporal one.
  EXPECT_EQ(SettingOr(image, kSpatialSetting).spatialQuality, 513u);
  EXPECT_EQ(SettingOr(image, kTemporalSetting), (TemporalSettings{514, FixedFromInt(12), 24}));
}

TEST_F(ImageSources, DefaultsFollowTheDeepestImageOfAPicture) {
  const OwnedColorTable table = Must(NewColorTable(kThreeColors));
  const OwnedWorld bits = Must(NewWorld(1, kFrame));
  const OwnedWorld standard = Must(NewWorld(8, kFrame));
  const OwnedWorld custom = Must(NewWorld(8, kFrame, table));
  const OwnedWorld gray = Must(NewWorld(40, kFrame));
  // A failed ASSERT leaves only this lambda, so the pictures after it are still checked. Entry 1
  // of the kept table is compared because it identifies the custom colors.
  const auto expect = [&](const OwnedHandle& picture, const Choice& choice, bool keepsTable) {
    ASSERT_OK(StdCompressionDefaultPictureSettings(image, picture, 0));
    EXPECT_EQ(chosen(), choice);
    const OwnedHandle kept = Must(GetSetting(image, kColorTableSetting));
    ASSERT_EQ(static_cast<bool>(kept), keepsTable) << choice.second;
    EXPECT_TRUE(!kept || ColorsOf(kept)[1].rgb == kThreeColors[1]);
  };
  expect(PictureOf({}), {"smc ", 8}, false);
  expect(PictureOf({bits}), {"smc ", 1}, false);
  // The 1-bit image comes first but the 8-bit depth wins, and the custom table is kept although an
  // image of equal depth with the standard colors follows.
  expect(PictureOf({bits, custom, standard}), {"smc ", 8}, true);
  expect(PictureOf({standard}), {"smc ", 8}, false);
  expect(PictureOf({gray}), {"jpeg", 40}, false);
  // The deeper second image decides the depth, so the 8-bit image's table must not be kept.
  expect(PictureOf({custom, world}), {"jpeg", 32}, false);

  const OwnedHandle picture = PictureOf({custom});
  ExpectSurvivesAllocationFailures([&] { return StdCompressionDefaultPictureSettings(image, picture, 0); });
}

TEST_F(ImageSources, CompressesPicturesAndPictureFiles) {
  const OwnedHandle source = PictureOf({world});
  const OwnedHandle result = Must(NewHandle());
  Must(SetSetting(image, kSpatialSetting, {"cvid"_4cc, {}, 24, kHighQuality}));
  ASSERT_OK(StdCompressionCompressPicture(image, source, result));
  const OwnedWorld drawn = Must(NewWorld(32, kFrame));
  // HostDrawPicture takes no destination, so the new world has to be the current port before the
  // result is drawn.
  const CurrentPort port(drawn);
  ASSERT_OK(HostDrawPicture(result, kFrame));
  EXPECT_GT(Psnr(PictureIn(drawn), scene), 28);
  // Cinepak is lossy, so an exact match would mean that the pixels had been passed through without
  // compression.
  EXPECT_NE(PictureIn(drawn), scene);

  const ScratchFolder folder;
  Bytes stored = Contents(source);
  // A picture file has a header before the picture data; here it is filled with zeros.
  stored.insert(stored.begin(), standin::kPictureFileHeaderSize, 0);
  WriteFile(folder.file("in"), stored);
  using OwnedFile = Owned<PictureFile, standin::StandInClosePictureFile>;
  const OwnedFile in(standin::StandInOpenPictureFile(folder.file("in").c_str()));
  const OwnedFile out(standin::StandInOpenPictureFile(folder.file("out").c_str()));
  // Nothing has been written to "out" yet, so opening it succeeds but reading defaults from it
  // reports a missing file. The compression that follows creates it.
  EXPECT_EQ(StdCompressionDefaultPictureFileSettings(image, out, 0), Status::FileNotFound);
  ASSERT_OK(StdCompressionCompressPictureFile(image, in, out));

  // A compressed picture suggests its own codec.
  image = Open(kStdImageSubtype);
  // The component was reopened just before, so cvid at 24 can only come from the file and not from
  // the setting made earlier.
  ASSERT_OK(StdCompressionDefaultPictureFileSettings(image, out, 0));
  EXPECT_EQ(chosen(), Choice("cvid", 24));
}

TEST_F(ImageSources, CompressesAnImageThatDecodes) {
  Must(SetSetting(image, kSpatialSetting, {kRawImageType, {}, 24, kNormalQuality}));
  OwnedHandle description, data;
  // The handles checked below are filled by the calls made in here.
  ExpectSurvivesAllocationFailures(
      [&] { return StdCompressionCompressImage(image, pixels, nullptr, description.out(), data.out()); });
  // Raw 24-bit rows carry no padding: 32 * 24 * 3 = 2304 bytes.
  ASSERT_EQ(BytesOf(data).size(), 32u * 24 * 3);
  EXPECT_EQ(Contents(data), ToRgb(scene));
  EXPECT_EQ(ImageDescriptionOf(description).bounds(), kFrame);
}

TEST_F(ImageSources, SettingsAskedForAnImageServeThatCallOnly) {
  image = OpenWithScriptedDialog();
  const Component codec = AddCodec();
  OwnedHandle description, data;
  user = [] { return Status::DialogCancelled; };
  EXPECT_EQ(StdCompressionCompressImage(image, pixels, nullptr, description.out(), data.out()),
            Status::DialogCancelled);

  // By the time the dialog runs, defaults for the 32-bit source are already in place. The script
  // replaces them with its own codec and settings.
  user = [&] {
    EXPECT_EQ(chosen(), Choice("jpeg", 32));
    Must(SetSetting(image, kCodecSettingsSetting, Must(NewHandleFrom(Hex("'own'"))).get()));
    return SetSetting(image, kSpatialSetting, {kScriptedType, codec, 24, kNormalQuality});
  };
  ASSERT_OK(StdCompressionCompressImage(image, pixels, nullptr, description.out(), data.out()));
  EXPECT_EQ(BytesOf(data).size(), CodecScript::kKeyFrameSize);
  EXPECT_EQ(script.settingsOfLastFrame, Hex("'own'"));
  // The settings chosen in the dialog are dropped once the image is done, so the lookup finds
  // none.
  EXPECT_EQ(GetSetting(image, kSpatialSetting).status(), Status::ExtensionNotFound);
}

TEST_F(ImageSources, ASequenceShowsItsSourceOnlyWhileItAsks) {
  image = OpenWithScriptedDialog();
  OwnedWorld preview;
  user = [&] {
    // With no rectangle given, the new world takes its bounds from the source being asked about.
    // After the sequence has begun that source is gone, and the same call fails.
    EXPECT_OK(StdCompressionNewOffscreenWorld(image, preview.out(), nullptr, 0));
    EXPECT_EQ(PixelMapOf(preview).bounds, kFrame);
    return SetSetting(image, kSpatialSetting, {kRawImageType, {}, 24, kNormalQuality});
  };
  ASSERT_OK(StdCompressionCompressSequenceBegin(image, pixels, nullptr, nullptr));
  EXPECT_TRUE(preview);
  EXPECT_EQ(StdCompressionNewOffscreenWorld(image, preview.out(), nullptr, 0), Status::BadParameter);
}

TEST_F(ImageSources, ARequestTakesItsDefaultsFromTheTestImage) {
  user = [] { return Status::Ok; };
  const OwnedWorld gray = Must(NewWorld(40, kFrame));
  const OwnedHandle picture = PictureOf({gray});
  // Opens a fresh component each time so that no earlier settings hide the defaults. The scripted
  // user accepts without changes, so the depth read back is the suggested one: 40 from the gray
  // picture, or 32 when the picture is ignored or the part is empty.
  const auto depthFor = [&](const Rect* part, uint16_t flags) {
    image = OpenWithScriptedDialog();
    Must(StdCompressionSetTestImagePicture(image, picture, part, flags));
    Must(StdCompressionRequestSettings(image));
    return chosen().second;
  };
  const Rect empty;
  EXPECT_EQ(depthFor(nullptr, 0), 40);
  EXPECT_EQ(depthFor(nullptr, kTestImageIgnoredForDefaults), 32);
  EXPECT_EQ(depthFor(&empty, 0), 32);
  EXPECT_EQ(StdCompressionSetTestImagePicture(image, Must(NewHandle(4)).get(), nullptr, 0), Status::Failed);
}

TEST_F(ImageSources, NewWorldsSuitTheDepth) {
  const std::vector<RgbColor> colors(20, kThreeColors[0]);
  Must(SetSetting(image, kColorTableSetting, Must(NewColorTable(colors)).get()));
  const auto worldFor = [&](int16_t depth) {
    Must(SetSetting(image, kSpatialSetting, {.depth = depth}));
    Must(StdCompressionNewOffscreenWorld(image, world.out(), &kFrame, 0));
    return PixelMapOf(world);
  };
  EXPECT_EQ(worldFor(24).pixelSize, 32);
  EXPECT_EQ(worldFor(32).componentCount, 4);
  // Entry 19 is the last of the 20 custom colors, so the whole table was used. Four bits can index
  // only 16 entries, which is why the next table is cut short.
  EXPECT_EQ(ColorsOf(worldFor(8).colorTable)[19].rgb, kThreeColors[0]);
  EXPECT_EQ(ColorsOf(worldFor(4).colorTable).size(), 16u);
  // Depth 36 is 4-bit gray, running from white to black in steps of 0x1111: 0xFFFF - 5 * 0x1111 =
  // 0xAAAA. The red custom table is not used.
  EXPECT_EQ(ColorsOf(worldFor(36).colorTable)[5].rgb, (RgbColor{0xAAAA, 0xAAAA, 0xAAAA}));
}

TEST_F(ImageSources, PlacesDialogs) {
  // The stand-in's display is 1024 by 768, with a menu bar of 20.
  Rect rect = Rect::At(5, 5, 200, 148);
  Point where = kCenterOnMainDisplay;
  ASSERT_OK(StdCompressionPositionRect(image, &rect, &where));
  // Horizontally (1024 - 200) / 2 = 412. Vertically a third of the free space goes above: 20 +
  // (768 - 20 - 148) / 3 = 220.
  EXPECT_EQ(rect, Rect::At(412, 220, 200, 148));
  where = {-2, -1};
  ASSERT_OK(StdCompressionPositionRect(image, &rect, &where));
  // Point lists the vertical coordinate first, so {-2, -1} means top -2 and left -1. Negative
  // values like these count as a plain position, not as a request to center.
  EXPECT_EQ(rect, Rect::At(-1, -2, 200, 148));

  const ComponentResources resources(AddCodec(
      "test"_4cc, kScriptedType, 0, {standin::Dialog(7, "", {standin::Button("OK").at(100, 100, 88, 36)})}));
  where = kCenterOnBestDisplay;
  ASSERT_OK(StdCompressionPositionDialog(image, 7, &where));
  // The button ends at 188 by 136, and 12 more on each side gives 200 by 148, the size centered
  // above, hence the same position.
  EXPECT_EQ(where, (Point{220, 412}));
  EXPECT_EQ(StdCompressionPositionDialog(image, 8, &where), Status::Failed);
}

}  // namespace
}  // namespace kv::test
