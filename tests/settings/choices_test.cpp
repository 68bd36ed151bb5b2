// The lists from which a dialog offers compressors and depths.
#include "settings/image/depth_choices.h"
#include "settings/image/std_compression.h"
#include "settings_fixture.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using Choices = SettingsTest;

TEST_F(Choices, CompressorsAreFilteredNamedAndSorted) {
  const Component second = AddCodec("zeta"_4cc);
  const Component first = AddCodec("alfa"_4cc, kScriptedType, 0, {{"ccop"_4cc, 5, Hex("00000009"), 1}});
  AddCodec("only"_4cc, "solo"_4cc);
  // The hidden codec must not count: 'solo' then has one maker left and is listed under a plain
  // name, while the two makers of the scripted type are told apart by theirs.
  AddCodec("hide"_4cc, "solo"_4cc, 0x20000000);
  const OwnedComponent image = Open(kStdImageSubtype);
  Must(SetSetting(image, kSpatialSetting, {kScriptedType}));
  Must(SetSetting(image, kCodecManufacturerSetting, "zeta"_4cc));
  Must(SetSetting(image, kCodecSettingsSetting, Must(NewHandleFrom(Hex("'own'"))).get()));

  PString31 overlong(std::string(31, 'c'));
  // A length byte beyond the 31 characters that fit; the list must show 31 of them instead of
  // reading on.
  overlong.length = 200;
  const PString31 empty;
  EXPECT_EQ(StdCompressionAddExtraCompressor(image, {}, "xtra"_4cc, &empty, nullptr, 0, 0),
            Status::BadParameter);
  ASSERT_OK(StdCompressionAddExtraCompressor(image, {}, "xtra"_4cc, &empty, &overlong, 0, 0));

  const auto& globals = *static_cast<StdCompressionGlobals*>(HostGetComponentInstanceStorage(image));
  // Native order, so the types read backwards. The extra compressor is listed although its type is
  // not among these.
  const OwnedHandle types = Must(NewHandleFrom(Hex("'prcs' 'olos'")));
  const CompressorList list = Must(LoadCompressorList(image, types, globals.extraCompressors));
  std::vector<std::string> names;
  for (const CompressorListEntry& entry : list) names.emplace_back(entry.name.characters, entry.name.length);
  // The order ignores case: by character code the lower-case name would come after "Scripted".
  ASSERT_THAT(names, ElementsAre("By alfa", "By zeta", std::string(31, 'c'), "Scripted"));
  EXPECT_EQ(Contents(list[1].codecSettings), Hex("'own'"));
  EXPECT_TRUE(MotionControlsFor(list[0], kPreferSessionOptions, true).hardLimit);
  EXPECT_FALSE(MotionControlsFor(list[1], kPreferSessionOptions, true).hardLimit);
  // Only a missing name is refused.
  EXPECT_OK(StdCompressionAddExtraCompressor(image, {}, "xtra"_4cc, &empty, &empty, 0, 0));
  EXPECT_EQ(globals.extraCompressors.size(), 2u);

  const auto find = [&](FourCC type, Component codec, FourCC maker) {
    SpatialSettings working{type, codec};
    const size_t index = Must(FindCurrentCompressor(list, working, maker));
    return std::tuple(index, working.codecType, working.codec);
  };
  // A type and codec found in the list are kept. Without codec or maker the choice is index 1, not
  // the first of the type by name. A maker outranks a codec of another maker, which is cleared,
  // and an unknown type falls back to the first entry.
  EXPECT_EQ(find(kScriptedType, first, 0), std::tuple(0u, kScriptedType, first));
  EXPECT_EQ(find(kScriptedType, {}, 0), std::tuple(1u, kScriptedType, Component{}));
  EXPECT_EQ(find(kScriptedType, second, "alfa"_4cc), std::tuple(0u, kScriptedType, Component{}));
  EXPECT_EQ(find("gone"_4cc, second, 0), std::tuple(0u, kScriptedType, Component{}));
  SpatialSettings working;
  EXPECT_EQ(FindCurrentCompressor({}, working, 0).status(), Status::ComponentNotFound);
}

TEST_F(Choices, ACodecsPanelReplacesItsOptionsDialog) {
  // Static because the component's routine is a lambda without captures. Each call of optionsWith
  // refills it, so a component must be asked before the next one is made.
  static std::vector<int16_t> selectors;
  const auto optionsWith = [](std::vector<int16_t> served, FourCC maker = "test"_4cc) {
    selectors = std::move(served);
    return GetCodecOptionsAvailability(standin::StandInRegisterComponent(
        {{kImageCompressorType, kScriptedType, maker}}, [](ComponentCallBlock* block, void*) -> int32_t {
          if (block->selector != ComponentCanDo.selector) return 0;
          return std::ranges::count(selectors, FromWord<int16_t>(block->parameters[0])) != 0;
        }));
  };
  EXPECT_EQ(optionsWith({}), CodecOptions::None);
  EXPECT_EQ(optionsWith({11}), CodecOptions::Dialog);
  EXPECT_EQ(optionsWith({11, 46}), CodecOptions::PanelItems);
  // This maker counts as having a dialog even though its component says it serves no selector.
  EXPECT_EQ(optionsWith({}, "rops"_4cc), CodecOptions::Dialog);
}

TEST(DepthChoice, ListsAndChooses) {
  // This list of two depths starts with two entries of depth 0; the single depth 40 below gets
  // none, though the flag is true there as well.
  EXPECT_EQ(ListDepths(0x48, true), (DepthChoices{{0, 1}, {0, 2}, {8, 11}, {24, 13}}));
  EXPECT_EQ(ListDepths(0x41, false), (DepthChoices{{24, 3}, {1, 4}}));
  EXPECT_EQ(ListDepths(0xA1, false), (DepthChoices{{32, 3}, {1, 4}})) << "1-bit grey is not offered";
  EXPECT_EQ(ListDepths(0x400, true), (DepthChoices{{40, 4}}));
  EXPECT_EQ(ListDepths(0x80, true), DepthChoices());

  EXPECT_EQ(ChooseDepth(ListDepths(0x48, true), 8), 2u);
  // A depth that is not offered falls back to the first entry, here one of depth 0.
  EXPECT_EQ(ChooseDepth(ListDepths(0x48, true), 16), 0u);
  EXPECT_EQ(ChooseDepth(ListDepths(0x440, false), 16), 0u);
  EXPECT_EQ(ChooseDepth(ListDepths(0x418, false), 32), 2u);
  EXPECT_EQ(ChooseDepth(ListDepths(0x700, false), 24), 2u) << "grays only";
  EXPECT_EQ(ChooseDepth({}, 24), std::nullopt);
}

}  // namespace
}  // namespace kv::test
