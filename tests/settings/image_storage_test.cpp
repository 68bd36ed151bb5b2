// The image settings as records, state, atoms, text and session options.
#include "settings_fixture.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::Pair;

// The leading length counts itself and the tag: 4 + 4 + 4 + 4 + 2 + 4 bytes make 0x16. The zero
// word that closes a state is left off, so that a test can append more records before it.
constexpr char kStoredSpatial[] = "00000016 'sptl' 'cvid' 00000000 0018 00000300 ";
// The same record as a struct: 0x18 is 24 and 0x300 is 768. The two must change together.
constexpr SpatialSettings kSpatial{"cvid"_4cc, {}, 24, 768};

class ImageStorage : public SettingsTest {
 protected:
  // Hands the status back unchecked, because some tests expect a refusal. The handle built here
  // lives just until the return.
  Status setState(const std::string& hex) {
    const OwnedHandle handle = Must(NewHandleFrom(Hex(hex)));
    return SetImageSettingsState(image, handle);
  }
  Bytes state() { return Contents(Must(GetSetting(image, kSettingsState)).get()); }
  void setHandle(Setting<Handle> setting, const Bytes& bytes) {
    const OwnedHandle handle = Must(NewHandleFrom(bytes));
    Must(SetSetting(image, setting, handle));
  }
  // The container is a temporary that lasts until the call has returned. As in setState, the
  // status is left for the test to judge.
  Status setAtoms(const AtomList& children) {
    return StdCompressionSetSettingsFromAtomContainer(image, ContainerWith("vide"_4cc, children).get());
  }

  OwnedComponent image = Open(kStdImageSubtype);
};

// 'sdne' is 'ends' spelled backwards, and its two bytes still reach kEndsSetting. Nothing here
// reads 'tahw', yet it has to come back in its place with its bytes untouched.
TEST_F(ImageStorage, StateIsBigEndianExceptForWhatItDoesNotKnow) {
  EXPECT_EQ(state(), Hex("00000000"));
  // Lengths include the 8 bytes of length and tag: 'tprl' is 8 + 12 = 0x14, and 'cdec' is 8 + 3 =
  // 0x0B with no padding to an even size. The last zero word ends the list.
  const std::string stored = std::string(kStoredSpatial) +
                             "00000014 'tprl' 00000200 001DF853 00000018  0000000A 'sdne' 0102"
                             "0000000C 'tahw' 01020304  0000000B 'cdec' AABBCC"
                             "00000018 'clut' 1234 0000 8000 0000 0001 0002 0003 0004  00000000";
  ASSERT_OK(setState(stored));
  EXPECT_EQ(SettingOr(image, kSpatialSetting), kSpatial);
  EXPECT_EQ(SettingOr(image, kTemporalSetting), (TemporalSettings{512, 0x1DF853, 24}));
  EXPECT_EQ(SettingOr(image, kEndsSetting), (std::array<uint8_t, 2>{1, 2}));
  EXPECT_EQ(Contents(Must(GetSetting(image, kCodecSettingsSetting)).get()), Hex("AABBCC"));
  // Equal bytes show that the order of the records is kept too, not just their values.
  EXPECT_EQ(state(), Hex(stored));

  // A null handle is not an error: it empties the settings, back to the lone zero word of a new
  // instance.
  ASSERT_OK(SetImageSettingsState(image, nullptr));
  EXPECT_EQ(state(), Hex("00000000"));
}

TEST_F(ImageStorage, DamagedStatesAreCutOrRefused) {
  const std::string spatial = kStoredSpatial;
  // The same record in little-endian form, with lengths, tags and numbers all turned round. It has
  // to read back as the big-endian one.
  const std::string nativeSpatial = "16000000 'ltps' 'divc' 00000000 1800 00030000 ";
  // What follows the good record is dropped: a 'tprl' that ends after 2 of its 12 bytes, a length
  // of 4 that is below the 8 of its own header, lengths near the top of the 32-bit range in both
  // byte orders, and a 'clut' whose last index 0xFF calls for 256 entries where one is present.
  for (const std::string& survivor :
       {spatial, nativeSpatial, spatial + "00000014 'tprl' 0000", spatial + "00000004 'tprl'",
        spatial + "FFFFFFF0 'tprl' 00", nativeSpatial + "F0FFFF7F 'lrpt' 00",
        spatial + "00000018 'clut' 0000 0000 0000 00FF 0000 0000 0000 0000"}) {
    // Without this reset the record left by the previous case could hide that the present one lost
    // it.
    Must(SetImageSettingsState(image, nullptr));
    EXPECT_OK(setState(survivor)) << survivor;
    EXPECT_EQ(state(), Hex(spatial + "00000000")) << survivor;
  }
  // These go wrong in their first record, so there is no good part to keep: 'tprl' has 16 bytes of
  // data instead of 12, 'drat' has 4, the little-endian 'bfra' has 2, 'sptl' breaks off early, and
  // the last is no record at all.
  for (const char* refused :
       {"00000018 'tprl' 00000001 00000002 00000003 00000004", "0000000C 'drat' 00000001",
        "0A000000 'arfb' 0101", "00000016 'sptl' 'jpeg' 00", "'garbage'"}) {
    EXPECT_EQ(setState(refused), Status::BadParameter) << refused;
    // There is no reset in this loop, so the record of the last survivor must outlive each
    // refusal.
    EXPECT_EQ(state(), Hex(spatial + "00000000")) << refused;
  }
}

TEST_F(ImageStorage, AStaleCodecInAStateIsFoundAgainByItsMaker) {
  const Component wanted = AddCodec("want"_4cc);
  const Component other = AddCodec("othr"_4cc);
  // Stores a codec and a maker, then feeds the component its own state. The result is the codec
  // that the reading of the state settles on, which may differ from the one set.
  const auto codecAfterReload = [&](Component codec, FourCC maker) {
    Must(SetSetting(image, kSpatialSetting, {kScriptedType, codec, 24, 512}));
    Must(SetSetting(image, kCodecManufacturerSetting, maker));
    Must(SetImageSettingsState(image, Must(GetSetting(image, kSettingsState)).get()));
    return SettingOr(image, kSpatialSetting).codec;
  };
  EXPECT_EQ(codecAfterReload(wanted, 0), wanted);
  // A maker outranks even a registered codec: the state names the codec of 'othr', but 'want'
  // decides.
  EXPECT_EQ(codecAfterReload(other, "want"_4cc), wanted);
  EXPECT_EQ(codecAfterReload(Component{0x7654321}, "want"_4cc), wanted);
  // With neither a live codec nor a maker to search by, the reference becomes null instead of
  // staying stale.
  EXPECT_EQ(codecAfterReload(Component{0x7654321}, 0), Component{});
}

TEST_F(ImageStorage, InstanceSettingsAndRefusals) {
  EXPECT_EQ(SettingOr(image, kPreferencesSetting), 0x30u);
  EXPECT_EQ(SettingOr(image, kCompressionFlagsSetting), 0x44);
  EXPECT_EQ(SettingOr(image, kDialogPositionSetting), (Point{-2, -2}));
  // Bit 0x01 is taken out on the way in, so 0x25 reads back as 0x24. Its effect shows in the atoms
  // instead.
  ASSERT_OK(SetSetting(image, kPreferencesSetting, 0x25));
  EXPECT_EQ(SettingOr(image, kPreferencesSetting), 0x24u);
  // The hidden bit asked for motion.
  EXPECT_THAT(ChildrenOf(SettingsAtoms(image).get(), "vide"_4cc),
              Contains(Pair("drat", Hex("00016800 00000000 00000100 00000100"))));

  // Reading or writing a setting that this component does not have gives ExtensionNotFound, while
  // a null value for one it does have gives BadParameter.
  EXPECT_EQ(SetSetting(image, kImageWidthSetting, 640), Status::ExtensionNotFound);
  EXPECT_EQ(SetSetting(image, kSampleSizeSetting, 8), Status::ExtensionNotFound);
  EXPECT_EQ(SetSetting(image, kSequenceSetting, nullptr), Status::BadParameter);
  EXPECT_EQ(StdCompressionSetInfo(image, kSpatialSetting, nullptr), Status::BadParameter);
  // Codec settings that were never set are reported as missing, not as an empty handle.
  EXPECT_EQ(GetSetting(image, kCodecSettingsSetting).status(), Status::ExtensionNotFound);
}

TEST_F(ImageStorage, AtomsHaveFixedBytesAndCarryEverythingIntoAFreshInstance) {
  const Component codec = AddCodec("want"_4cc);
  AddCodec("othr"_4cc);
  Must(StdCompressionDefaultPixelMapSettings(image, nullptr, 1));
  Must(SetSetting(image, kSpatialSetting, {kScriptedType, codec, 24, 768}));
  Must(SetSetting(image, kTemporalSetting, {512, FixedFromInt(12), 24}));
  // The setting holds bytes over a time, the atom a rate: 92160 bytes in 2.0 seconds become
  // 0xB400, which is 46080 a second, followed by 2.0f as 40000000. Reading the atom has to
  // multiply back.
  Must(SetSetting(image, kHardLimitsSetting, {1, {{{92160, 2.0f}}}}));
  Must(SetSetting(image, kKeyFrameSimilaritySetting, 128));
  Must(SetSetting(image, kCodecManufacturerSetting, "want"_4cc));
  // The table is given in native order. In the atom each two-byte unit is turned on its own, so
  // 3412 0000 at the start becomes 1234 0000. The codec's own settings below pass through as plain
  // bytes.
  setHandle(kColorTableSetting, Hex("34120000 0000 0000 0100 0200 0300 0400"));
  setHandle(kCodecSettingsSetting, Hex("'own'"));

  const OwnedAtomContainer atoms = SettingsAtoms(image);
  // The list is compared in order, so the sequence of atoms is fixed too. 'sptl' has zero where
  // the codec reference would be, although a codec is set; the maker in 'cmfr' carries that
  // choice.
  EXPECT_EQ(ChildrenOf(atoms, "vide"_4cc),
            (AtomList{{"sptl", Hex("'scrp' 00000000 0018 00000300")},
                      {"tprl", Hex("00000200 000C0000 00000018")},
                      {"drat", Hex("00016800 00000053 00000100 00000100")},
                      {"psfr", Hex("00000000")},
                      {"bfra", Hex("01")},
                      {"mpes", Hex("0000")},
                      {"hard", Hex("00000001 0000B400 40000000 00000000 00000000")},
                      {"ends", Hex("0000")},
                      {"ksim", Hex("00000080")},
                      {"cflg", Hex("0044")},
                      {"cmfr", Hex("'want'")},
                      {"clut", Hex("1234 0000 0000 0000 0001 0002 0003 0004")},
                      {"cdec", Hex("'own'")},
                      {"vers", Hex("00030019 0001 0000")}}));

  // Copied out now, because the next line closes the instance and the atoms are then the sole
  // source for the new one.
  const Bytes colors = Contents(Must(GetSetting(image, kColorTableSetting)).get());
  image = Open(kStdImageSubtype);
  ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(image, atoms));
  EXPECT_EQ(ChildrenOf(SettingsAtoms(image).get(), "vide"_4cc), ChildrenOf(atoms, "vide"_4cc));
  // Found through the maker 'want', with the codec of 'othr' registered beside it.
  EXPECT_EQ(SettingOr(image, kSpatialSetting).codec, codec);
  EXPECT_EQ(Contents(Must(GetSetting(image, kColorTableSetting)).get()), colors);

  // A limit over no time has no rate.
  Must(SetSetting(image, kHardLimitsSetting, {1, {{{92160, 0.0f}, {5, -1.0f}}}}));
  // The rate is written as zero when the time is zero or negative, which avoids a division by
  // zero. The time itself is kept: BF800000 is -1.0f.
  EXPECT_THAT(ChildrenOf(SettingsAtoms(image).get(), "vide"_4cc),
              Contains(Pair("hard", Hex("00000001 00000000 00000000 00000000 BF800000"))));
}

TEST_F(ImageStorage, AtomsSetTheMakerFirstAndAlwaysTheFlagBytes) {
  // The atoms' own order does not count: the maker, then the records in the order of their atoms.
  ASSERT_OK(setAtoms({{"ksim", Hex("00000080")},
                      {"sptl", Hex("'none' 00000000 0018 00000200")},
                      {"cmfr", Hex("'want'")},
                      {"vers", Hex("00030019 0001 0000")}}));
  // 'bfra' and 'mpes' had no atoms, yet they appear with zero values. Other absent records, such
  // as 'tprl', do not.
  EXPECT_EQ(state(), Hex("00000016 'sptl' 'none' 00000000 0018 00000200  0000000C 'cmfr' 'want'"
                         "00000009 'bfra' 00  0000000A 'mpes' 0000  0000000C 'ksim' 00000080  00000000"));
}

TEST_F(ImageStorage, AtomsWithoutAVersionShowTheirByteOrder) {
  const char* big = "00000200 00000000 00000018";
  const char* little = "00020000 00000000 18000000";
  // The clues are a quality (0x200 against 0x20000), a codec type spelled backwards, and a depth
  // (0x18 against 0x1800). 'none' gives no clue, which is why it stands unchanged in little-endian
  // rows. In the last two rows the spatial atom says nothing and the temporal one has to decide.
  const std::pair<const char*, const char*> cases[] = {
      {"'none' 00000000 0000 00000200", big}, {"'none' 00000000 0000 00020000", little},
      {"'raw ' 00000000 0000 00000000", big}, {"' war' 00000000 0000 00000000", little},
      {"'none' 00000000 0018 00000000", big}, {"'none' 00000000 1800 00000000", little},
      {"'none' 00000000 0000 00000000", big}, {"'none' 00000000 0000 00000000", little}};
  for (const auto& [spatial, temporal] : cases) {
    ASSERT_OK(setAtoms({{"sptl", Hex(spatial)}, {"tprl", Hex(temporal)}}));
    EXPECT_EQ(SettingOr(image, kTemporalSetting), (TemporalSettings{512, 0, 24})) << spatial;
  }
}

TEST_F(ImageStorage, DamagedAtomsChangeNothing) {
  Must(setState(kStoredSpatial));
  const Bytes before = state();
  // Valid by itself and different from the stored record, so it would show in the state if atoms
  // were applied before the rest had been checked.
  const AtomList::value_type spatial{"sptl", Hex("'raw ' 00000000 0008 00000100")};
  EXPECT_EQ(setAtoms({spatial, {"tprl", Hex("0000")}}), Status::BadParameter);
  EXPECT_EQ(setAtoms({spatial, {"clut", Hex("0000 0000 0000 00FF 0000 0000 0000 0000")}}),
            Status::BadParameter);
  // Atoms under another parent are no error; they are passed over.
  EXPECT_OK(StdCompressionSetSettingsFromAtomContainer(image, ContainerWith("soun"_4cc, {spatial}).get()));
  EXPECT_EQ(state(), before);
}

TEST_F(ImageStorage, TextHasALineForWhatTheCodecUses) {
  EXPECT_EQ(SettingsText(image), "");
  script.compressionFlags |= CodecInfoRecord::kReordersFrames | CodecInfoRecord::kMultiPass;
  // 639 is the last value called Medium: the same settings with 640 at the end of this test read
  // High.
  Must(SetSetting(image, kSpatialSetting, {kScriptedType, AddCodec(), 24, 639}));
  // 0x1DF853 is 29 + 63571/65536, which prints as 29.97.
  Must(SetSetting(image, kTemporalSetting, {512, 0x1DF853, 24}));
  // 92672 / 1024 gives 90.5 KB/s. In kilobits it is 92672 * 8 / 1024 = 724.
  Must(SetSetting(image, kDataRateSetting, {92672}));
  Must(SetSetting(image, kFrameReorderingSetting, 1));
  Must(SetSetting(image, kMultiPassSetting, {1}));
  // The codec's text is its settings as they are, so 0D ends the line like the component's own
  // lines.
  setHandle(kCodecSettingsSetting, Hex("'Own' 0D"));
  const std::string start =
      "Compressor: Scripted\rDepth: Millions of Colors\rQuality: Medium\rFrame rate: 29.97\rKey frame rate: "
      "24\r";
  EXPECT_EQ(SettingsText(image), start + "Data rate: 90.5 KB/s\rOwn\r");

  script.hasText = false;
  Must(SetSetting(image, kPreferencesSetting, kPreferKilobits | kPreferSessionOptions));
  EXPECT_EQ(SettingsText(image), start + "Data rate: 724 kbit/s\rFrame reordering\rMulti-pass encoding\r");

  // Without a compressor the lines for its name, the depth, the data rate, reordering and
  // multi-pass go, though those settings are still there.
  Must(SetSetting(image, kSpatialSetting, {"none"_4cc, {}, 24, 640}));
  EXPECT_EQ(SettingsText(image), "Quality: High\rFrame rate: 29.97\rKey frame rate: 24\r");
}

TEST_F(ImageStorage, SessionOptionsMirrorTheSettings) {
  const Component codec = AddCodec();
  Must(SetSetting(image, kSpatialSetting, {kScriptedType, {}, 24, 700}));
  Must(SetSetting(image, kCodecManufacturerSetting, "gone"_4cc));
  OwnedCompressionOptions options;
  // Refused until the preference for session options is set. The unknown maker 'gone' is not the
  // reason, since it is still set when the call succeeds below.
  EXPECT_EQ(StdCompressionCopySessionOptions(image, options.out()), Status::BadParameter);

  Must(SetSetting(image, kPreferencesSetting, kPreferSessionOptions));
  HostCallLog log;
  ASSERT_OK(StdCompressionCopySessionOptions(image, options.out()));
  // The first compressor of the type, found among the components rather than chosen by the host.
  EXPECT_EQ(Must(SessionOption<Component>(options, "imco"_4cc)), codec);
  EXPECT_EQ(log.find(HostFindCodec), HostCallLog::npos);
  log.stop();
  EXPECT_EQ(Must(SessionOption<int32_t>(options, "deep"_4cc)), 24);
  EXPECT_EQ(Must(SessionOption<int32_t>(options, "qual"_4cc)), 700);
  EXPECT_EQ(Must(SessionOption<int32_t>(options, "aver"_4cc)), 0);
  // Settings left alone are missing from the options instead of being present as zero, unlike the
  // average rate above.
  for (const char* unset : {"kyfr", "fran", "hard", "cost", "imps", "psfr", "p ok", "b ok", "t ok"}) {
    EXPECT_EQ(SessionOption<int64_t>(options, MakeFourCC(unset)).status(), Status::NoSuchProperty) << unset;
  }

  Must(SetSetting(image, kTemporalSetting, {512, FixedFromInt(25), 50}));
  Must(SetSetting(image, kHardLimitsSetting, {1, {{{5000, 2.0f}}}}));
  Must(SetSetting(image, kMultiPassSetting, {1}));
  Must(SetSetting(image, kFrameReorderingSetting, 1));
  Must(StdCompressionSetCompressFlags(image, kDropIdenticalFrames));
  setHandle(kCodecSettingsSetting, Hex("'own'"));
  ExpectSurvivesAllocationFailures([&] { return StdCompressionCopySessionOptions(image, options.out()); });
  EXPECT_EQ(Must(SessionOption<int32_t>(options, "kyfr"_4cc)), 50);
  EXPECT_EQ(Must(SessionOption<Fixed>(options, "fran"_4cc)), FixedFromInt(25));
  // The limit goes over as bytes in a time, 5000 in 2 seconds, and is not turned into a rate as in
  // the atom.
  EXPECT_EQ(Must(SessionOption<HardDataRateLimits::Limit>(options, "hard"_4cc)).bytes, 5000u);
  EXPECT_EQ(Contents(Must(SessionOption<Handle>(options, "cost"_4cc))), Hex("'own'"));
  EXPECT_TRUE(Must(SessionOption<MultiPassStorage>(options, "imps"_4cc)));
  for (const FourCC flag : {kAllowTemporalOption, kAllowReorderingOption, kAllowFrameTimeChangesOption}) {
    EXPECT_TRUE(Must(SessionOption<bool>(options, flag)));
  }

  // The record has room for two limits. A count of 3 can be stored, but is refused when the
  // options are built.
  Must(SetSetting(image, kHardLimitsSetting, {3}));
  EXPECT_EQ(StdCompressionCopySessionOptions(image, options.out()), Status::BadParameter);
}

}  // namespace
}  // namespace kv::test
