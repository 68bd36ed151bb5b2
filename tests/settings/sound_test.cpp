// The legacy sound settings component.
#include "host/sound_components.h"
#include "settings_fixture.h"

namespace kv::test {
namespace {

// A list of two atoms with big-endian lengths: 12 bytes for 'frma' (length, type and a four-byte
// format), then an empty atom of 8 bytes that ends the list, 20 bytes in all.
constexpr char kFloatSettings[] = "0000000C 'frma' 'fl32' 00000008 00000000";

class SoundSettings : public SettingsTest {
 protected:
  // The format must be set before the codec settings, because choosing a format can empty them.
  // The rates need unsigned literals: 48000 << 16 is 0xBB800000, which is beyond a signed 32-bit
  // number.
  void chooseFloat() {
    Must(SetSetting(sound, kSoundFormatSetting, "fl32"_4cc));
    Must(SetSetting(sound, kSampleRateSetting, 22050u << 16));
    Must(SetSetting(sound, kInputRateSetting, 48000u << 16));
    Must(SetSetting(sound, kChannelCountSetting, 1));
    Must(SetSetting(sound, kCodecSettingsSetting, Must(NewHandleFrom(Hex(kFloatSettings))).get()));
  }
  Bytes get(Setting<Handle> setting) { return Contents(Must(GetSetting(sound, setting)).get()); }
  Status set(Setting<Handle> setting, const Bytes& bytes) {
    return SetSetting(sound, setting, Must(NewHandleFrom(bytes)).get());
  }

  OwnedComponent sound = Open(kStdSoundSubtype);
};

TEST_F(SoundSettings, DefaultsLimitsAndText) {
  EXPECT_EQ(SettingsText(sound),
            "Format: Uncompressed\rSample rate: 44.1 kHz\rSample size: 16 bits\rChannels: 2\r");
  EXPECT_EQ(SettingOr(sound, kSoundFormatSetting), "twos"_4cc);
  // 'NONE' is accepted but read back as 'raw ', so a client cannot expect the code it stored.
  ASSERT_OK(SetSetting(sound, kSoundFormatSetting, "NONE"_4cc));
  EXPECT_EQ(SettingOr(sound, kSoundFormatSetting), "raw "_4cc);
  EXPECT_EQ(SetSetting(sound, kSampleSizeSetting, 24), Status::BadParameter);
  EXPECT_EQ(SetSetting(sound, kChannelCountSetting, 3), Status::BadParameter);

  chooseFloat();
  // The refused format leaves 'fl32' chosen, as the text below shows, but the codec settings are
  // gone all the same.
  EXPECT_EQ(SetSetting(sound, kSoundFormatSetting, "gone"_4cc), Status::ComponentNotFound);
  EXPECT_EQ(get(kCodecSettingsSetting), Bytes());
  // The largest 16.16 rate, just under 65536 Hz. The text cuts the fraction off; rounding would
  // give 65.536.
  Must(SetSetting(sound, kSampleRateSetting, 0xFFFFFFFF));
  const PString name = Must(ComponentName(HostFindNextComponent({}, {kSoundCompressorType, "fl32"_4cc})));
  EXPECT_EQ(SettingsText(sound), "Format: " + std::string(name.view()) +
                                     "\rSample rate: 65.535 kHz\rSample size: 16 bits\rChannels: 1\r");
  // Each attempt writes into a temporary handle of its own, so nothing is carried from one
  // simulated failure to the next.
  ExpectSurvivesAllocationFailures(
      [&] { return StdCompressionGetSettingsAsText(sound, OwnedHandle().out()); });
}

TEST_F(SoundSettings, StateAndAtomsHaveFixedBytesAndCarryEverything) {
  chooseFloat();
  // The state is little-endian throughout, so types read backwards: 'trss' is 'ssrt', and its
  // bytes 00002256 are the rate 0x56220000. Each length counts its own eight-byte header: 'cedc'
  // has 0x1C, which is 28, for the 20 bytes of codec settings.
  const Bytes state = get(kSettingsState);
  EXPECT_EQ(state, Hex("0C000000 'trss' 00002256  0C000000 'riss' 000080BB  0A000000 'ssss' 1000"
                       "0A000000 'ccss' 0100  0C000000 'tcss' '23lf'  1C000000 'cedc'" +
                       std::string(kFloatSettings) + "00000000"));
  // The atoms hold the same numbers in big-endian order, with types written forwards. Only the
  // codec settings have the same bytes in both forms.
  const OwnedAtomContainer atoms = SettingsAtoms(sound);
  EXPECT_EQ(ChildrenOf(atoms, "soun"_4cc), (AtomList{{"ssct", Hex("'fl32'")},
                                                     {"ssrt", Hex("56220000")},
                                                     {"ssir", Hex("BB800000")},
                                                     {"ssss", Hex("0010")},
                                                     {"sscc", Hex("0001")},
                                                     {"cdec", Hex(kFloatSettings)},
                                                     {"vers", Hex("00030012 0001 0000")}}));
  // A newly opened component has only defaults, so getting the same state back proves that
  // everything went through it. The atoms are then tested in the same way, against the same bytes.
  sound = Open(kStdSoundSubtype);
  ASSERT_OK(set(kSettingsState, state));
  EXPECT_EQ(get(kSettingsState), state);
  sound = Open(kStdSoundSubtype);
  ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(sound, atoms));
  EXPECT_EQ(get(kSettingsState), state);
}

TEST_F(SoundSettings, AHostileStateIsRefusedOrSkipped) {
  chooseFloat();
  const Bytes before = get(kSettingsState);
  // Both begin with a valid entry of 8 bits and then break: one rate has two bytes instead of
  // four, one length runs past the end. The state must stay as it was, so the valid entry may not
  // be applied before the rest has been checked.
  for (const char* damaged :
       {"0A000000 'ssss' 0800  0A000000 'trss' 0000", "0A000000 'ssss' 0800  FFFFFFFF 'cedc'"}) {
    EXPECT_EQ(set(kSettingsState, Hex(damaged)), Status::BadParameter);
    EXPECT_EQ(get(kSettingsState), before);
  }
  // Here every length is sound, so unusable entries are skipped and the ones after them still
  // count. None of the 'A' bytes may become a procedure pointer, the missing format 'gone' takes
  // its codec settings with it, and the last entry still sets 8 bits.
  ASSERT_OK(set(kSettingsState,
                Hex("10000000 'lytc' 'AAAAAAAA'  10000000 'crpx' 'AAAAAAAA'  10000000 'atss' 'AAAAAAAA'"
                    "0C000000 'tcss' 'enog'  09000000 'cedc' 01  0A000000 'ssss' 0800")));
  EXPECT_EQ(SettingOr(sound, kExtendedProcsSetting).filterProc, nullptr);
  EXPECT_EQ(SettingOr(sound, kSampleSizeSetting), 8);
  EXPECT_EQ(get(kCodecSettingsSetting), Bytes()) << "they were those of a missing compressor";
}

TEST_F(SoundSettings, CodecSettingsInAtomsStayOnlyWithTheirFormat) {
  // Settings stay if their 'frma' agrees with the format beside them, but agreement alone is not
  // enough, as 'gone' and 'ima4' show. In the last case the length FFFFFFF8 is -8 as a signed
  // number and would lead from 'loop' back to 'skip' for ever. The search must end there, before
  // it reaches the 'fl32' that disagrees, so the settings stay.
  const std::tuple<const char*, std::string, bool> cases[] = {
      {"'fl32'", kFloatSettings, true},
      {"'fl64'", kFloatSettings, false},
      {"'gone'", "0000000C 'frma' 'gone' 00000008 00000000", false},
      {"'ima4'", "0000000C 'frma' 'ima4' 00000008 00000000", false},
      {"'fl64'", "00000008 'skip' FFFFFFF8 'loop'" + std::string(kFloatSettings), true}};
  for (const auto& [format, settings, stays] : cases) {
    // Filled anew for each case, so an empty result means that the settings were removed, not that
    // they were never there.
    chooseFloat();
    const OwnedAtomContainer atoms =
        ContainerWith("soun"_4cc, {{"ssct", Hex(format)}, {"cdec", Hex(settings)}});
    ASSERT_OK(StdCompressionSetSettingsFromAtomContainer(sound, atoms));
    EXPECT_EQ(get(kCodecSettingsSetting), stays ? Hex(settings) : Bytes()) << format;
  }
}

TEST_F(SoundSettings, CodecSettingsThatCannotBeStoredLeaveTheOldOnes) {
  chooseFloat();
  // Made before the failures begin, so its own allocation is not among those that fail. With 500
  // bytes against 20, it does not fit in the room of the old settings.
  const OwnedHandle larger = Must(NewHandle(500));
  FailEachInTurn(
      standin::Fallible::Allocation, [&] { return SetSetting(sound, kCodecSettingsSetting, larger); },
      [&](Status status) {
        EXPECT_EQ(status, Status::OutOfMemory);
        EXPECT_EQ(get(kCodecSettingsSetting), Hex(kFloatSettings));
      });
}

TEST_F(SoundSettings, OffersOnlyWhatTheClientAllows) {
  // Two formats that differ in their info flags, each of which appears only after one more setting
  // below allows it. Their handler can answer 0 to every call.
  for (const auto& [format, flags] : {std::pair("vari"_4cc, "00000002"), {"rate"_4cc, "00000009"}}) {
    const standin::Resource info{kSoundCodecInfoResource, 1, Hex(std::string("00000000") + flags), 1};
    standin::StandInRegisterComponent({{kSoundCompressorType, format}, "", {info}},
                                      [](ComponentCallBlock*, void*) { return 0; });
  }
  // The codes are little-endian, so 'irav' stands for 'vari' and 'walu' for 'ulaw'. 'twos' is
  // allowed here but is never offered.
  ASSERT_OK(set(kCodecTypeListSetting, Hex("'irav' 'etar' 'sowt' 'walu'")));
  EXPECT_EQ(get(kAvailableFormatsSetting), Hex("'walu'"));
  Must(SetSetting(sound, kVariableBitRateSetting, 1));
  EXPECT_EQ(get(kAvailableFormatsSetting), Hex("'irav' 'walu'"));
  Must(SetSetting(sound, kRateChangeSetting, 1));
  // The order is not the client's: 'rate' now comes before 'vari', although the client's list
  // names them the other way round.
  EXPECT_EQ(get(kAvailableFormatsSetting), Hex("'etar' 'irav' 'walu'"));
}

}  // namespace
}  // namespace kv::test
