// The video settings component.
#include "host/properties.h"
#include "settings/video/std_video.h"
#include "settings_fixture.h"

namespace kv::test {
namespace {

using ::testing::EndsWith;

constexpr FourCC kClass = kVideoSettingsProperties;

// The member initialiser opens a new component for each test, so no settings carry over from one
// test to the next.
class VideoSettings : public SettingsTest {
 protected:
  OwnedComponent video = Open(kStdVideoSubtype);
};

// The defaults are asked for with no pixel map and a last argument of 0, where other tests here
// pass 1. The answers are still those of a movie: avc1, with multi-pass enabled.
TEST_F(VideoSettings, DefaultsAreForVideoEvenWhenAStillIsAskedFor) {
  ASSERT_OK(StdCompressionDefaultPixelMapSettings(video, nullptr, 0));
  EXPECT_EQ(SettingOr(video, kSpatialSetting), (SpatialSettings{"avc1"_4cc, {}, 16, 768}));
  EXPECT_EQ(SettingOr(video, kTemporalSetting).frameRate, 0);
  EXPECT_EQ(SettingOr(video, kDataRateSetting), (DataRateSettings{0, 0, 256, 256}));
  EXPECT_EQ(SettingOr(video, kMultiPassSetting).enabled, 1);
  EXPECT_EQ(SettingOr(video, kCodecManufacturerSetting), kMakerCode);
  EXPECT_EQ(SettingOr(video, kPreferencesSetting), 0x1B4u);
  // A width with a denominator of zero is no usable fraction, so this stands for a clean aperture
  // that nobody has set yet.
  EXPECT_EQ(Must(GetProperty<CleanAperture>(video, kClass, "clap"_4cc)).width.denominator, 0u);
}

TEST_F(VideoSettings, PropertiesAndTheirRefusals) {
  int32_t value = 0;
  // Counting up gives each property a value of its own, from 1 for iwdt to 6 for dscm. Two
  // properties that shared one place would show up when they are read back.
  for (const char* id : {"iwdt", "ihgt", "swdt", "shgt", "scam", "dscm"}) {
    ASSERT_OK(SetProperty(video, kClass, MakeFourCC(id), ++value));
  }
  // Reading in reverse order lets the same counter run down from 6 to 1, so the lists must stay
  // mirror images of each other.
  for (const char* id : {"dscm", "scam", "shgt", "swdt", "ihgt", "iwdt"}) {
    EXPECT_EQ(Must(GetProperty<int32_t>(video, kClass, MakeFourCC(id))), value--) << id;
  }
  // The second property written, ihgt, got 2. Reading it through the setting shows that settings
  // and properties are two ways to the same value.
  EXPECT_EQ(SettingOr(video, kImageHeightSetting), 2);
  EXPECT_EQ(Must(GetPropertyInfo(video, kClass, "pasp"_4cc)).size, 8u);

  // The pixel aspect can be read as a property but not written as one. It is changed through
  // kPixelAspectSetting, as the next test does.
  EXPECT_EQ(SetProperty(video, kClass, "pasp"_4cc, PixelAspectRatio{}), Status::PropertyReadOnly);
  // Writing needs the exact size, so both 2 and 8 bytes are refused for a 4-byte property. Reading
  // into too small a buffer has a status of its own.
  EXPECT_EQ(SetProperty(video, kClass, "iwdt"_4cc, int16_t{1}), Status::PropertySizeMismatch);
  EXPECT_EQ(SetProperty(video, kClass, "iwdt"_4cc, int64_t{1}), Status::PropertySizeMismatch);
  EXPECT_EQ(GetProperty<int16_t>(video, kClass, "iwdt"_4cc).status(), Status::BufferTooSmall);
  // An unknown property and an unknown class give the same answer, so a caller cannot tell from
  // the status which of them was wrong.
  EXPECT_EQ(GetProperty<int32_t>(video, kClass, "what"_4cc).status(), Status::NoSuchProperty);
  EXPECT_EQ(GetProperty<int32_t>(video, "what"_4cc, "iwdt"_4cc).status(), Status::NoSuchProperty);
  EXPECT_EQ(ComponentGetProperty(video, kClass, "iwdt"_4cc, 4, nullptr, nullptr), Status::BadParameter);
  EXPECT_EQ(ComponentSetProperty(video, kClass, "iwdt"_4cc, 4, nullptr), Status::BadParameter);
}

TEST_F(VideoSettings, FrameSettingsReachAtomsTextAndOptions) {
  Must(StdCompressionDefaultPictureSettings(video, nullptr, 1));
  Must(SetSetting(video, kImageWidthSetting, 640));
  Must(SetSetting(video, kImageHeightSetting, 480));
  Must(SetSetting(video, kPixelAspectSetting, {10, 11}));
  Must(SetSetting(video, kDeinterlaceSetting, 1));
  const OwnedAtomContainer atoms = SettingsAtoms(video);
  // 640 is 0x280 and 480 is 0x1E0, stored big-endian. The clean aperture and scam are not set by
  // this test, yet they are written at their full size as zeros.
  EXPECT_EQ(ChildrenOf(atoms, "isiz"_4cc), (AtomList{{"iwdt", Hex("00000280")},
                                                     {"ihgt", Hex("000001E0")},
                                                     {"clap", Bytes(32)},
                                                     {"pasp", Hex("0000000A 0000000B")},
                                                     {"scam", Bytes(4)},
                                                     {"dint", Hex("01")}}));
  // The state is taken from the component that wrote the atoms, and must be read before that
  // component is replaced.
  const Bytes state = Contents(Must(GetSetting(video, kSettingsState)).get());
  // Restoring into a new component makes sure that the matching state comes from the atoms and not
  // from settings left in place.
  video = Open(kStdVideoSubtype);
  ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(video, atoms));
  EXPECT_EQ(Contents(Must(GetSetting(video, kSettingsState)).get()), state);
  EXPECT_THAT(SettingsText(video), EndsWith("24\rWidth: 640 Height: 480\r"));

  OwnedObject summary;
  ASSERT_OK(StdCompressionCopySettingsSummary(video, summary.out()));
  uint8_t text[200];
  // The buffer is filled while the second argument is worked out, before the string copies from
  // it. The number of bytes returned marks the end, so no terminating zero is needed.
  EXPECT_EQ(std::string(text, text + HostGetStringBytes(summary, kLatin1Encoding, '?', text, sizeof text)),
            "Quality: High\rKey frame rate: 24\rand some more.\n");

  // The session option named scam takes its value from the dscm property. The scam property is not
  // touched here, so crop can have come from dscm alone.
  Must(SetProperty(video, kClass, "dscm"_4cc, "crop"_4cc));
  OwnedCompressionOptions options;
  ASSERT_OK(StdCompressionCopySessionOptions(video, options.out()));
  EXPECT_EQ(Must(SessionOption<FourCC>(options, "scam"_4cc)), "crop"_4cc);
  // The 11 was set on the first component, so it has travelled through the atoms into the new one
  // and on into the options.
  EXPECT_EQ(Must(SessionOption<PixelAspectRatio>(options, "pasp"_4cc)).verticalSpacing, 11u);
}

// The frame atoms are read before anything is set: one that is cut short leaves every setting as it was.
TEST_F(VideoSettings, AContainerWithADamagedFrameAtomChangesNothing) {
  const OwnedComponent image = Open(kStdImageSubtype);
  Must(SetSetting(image, kSpatialSetting, {"jpeg"_4cc, {}, 24, kLowQuality}));
  // The width atom is whole and comes before a clean aperture of 2 bytes in place of 32. Code that
  // applied atoms as it read them would already have changed the width to 640.
  const OwnedAtomContainer container =
      ContainerWith("isiz"_4cc, {{"iwdt", Hex("00000280")}, {"clap", Hex("0001")}});
  const OwnedAtomContainer imageAtoms = SettingsAtoms(image);
  // Valid image settings in the same container differ from the video defaults, so applying them
  // before the refusal would change the state as well.
  Must(AtomRef(container).addChildrenOf(imageAtoms));
  Must(StdCompressionDefaultPictureSettings(video, nullptr, 1));
  const Bytes before = Contents(Must(GetSetting(video, kSettingsState)).get());
  EXPECT_EQ(StdCompressionSetSettingsFromAtomContainer(video, container), Status::BadParameter);
  EXPECT_EQ(Contents(Must(GetSetting(video, kSettingsState)).get()), before);
}

TEST_F(VideoSettings, RefusesWhatItsDelegateCouldDo) {
  // Calling this selector is refused although the component says that it can do it: the two
  // questions are answered separately.
  EXPECT_EQ(CallSelector(video, StdCompressionCompressSequenceEnd.selector), Status::BadSelector);
  EXPECT_TRUE(CanDo(video, StdCompressionCompressSequenceEnd.selector));
  EXPECT_EQ(StdCompressionSetTestImagePixelMap(video, nullptr, nullptr, 0), Status::Unimplemented);
  ExpectSurvivesAllocationFailures(
      [] { return OpenDefault(kStdCompressionType, kStdVideoSubtype).status(); });
}

TEST_F(VideoSettings, AnOuterTargetSeesTheDelegatesReads) {
  const OwnedComponent outer = Open(kStdVideoSubtype);
  // Low quality and the codec none differ from the video defaults, so the text below shows whose
  // settings were read.
  Must(SetSetting(outer, kSpatialSetting, {"none"_4cc, {}, 24, kLowQuality}));
  ASSERT_OK(ComponentSetTarget(video, outer));
  EXPECT_EQ(SettingsText(video), "Quality: Low\r");
  // No target gives the delegate back to this component, whose frame settings it keeps.
  ASSERT_OK(ComponentSetTarget(video, ComponentInstance{}));
  ASSERT_OK(SetSetting(video, kImageWidthSetting, 640));
  EXPECT_EQ(Must(GetProperty<int32_t>(video, kClass, "iwdt"_4cc)), 640);
}

// Stands in for the dialog and gives a fixed answer, so the request runs to its end without a
// user.
template <Status Answer>
Status Dialog(StdVideoGlobals&, Point) {
  return Answer;
}

TEST_F(VideoSettings, ARequestAnswersTheErrorOfItsDialog) {
  // The request takes its dialog as a template argument, so it is called directly on the
  // component's globals and not through a selector.
  auto& globals = *static_cast<StdVideoGlobals*>(HostGetComponentInstanceStorage(video));
  EXPECT_OK(StdVideoRequestSequenceSettings<Dialog<Status::Ok>>(globals));
  // This test never asks for defaults, yet the codec is the default one once the request has
  // succeeded.
  EXPECT_EQ(SettingOr(video, kSpatialSetting).codecType, "avc1"_4cc);
  // A cancelled dialog is translated into DialogCancelled, while other errors, such as the missing
  // resource below, are passed on unchanged.
  EXPECT_EQ(StdVideoRequestSequenceSettings<Dialog<Status::UserCancelled>>(globals), Status::DialogCancelled);
  EXPECT_EQ(StdVideoRequestSequenceSettings<Dialog<Status::ResourceNotFound>>(globals),
            Status::ResourceNotFound);
}

}  // namespace
}  // namespace kv::test
