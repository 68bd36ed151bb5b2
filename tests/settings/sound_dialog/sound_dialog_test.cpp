/*
 * Plays scripted user actions against the sound settings dialog and compares the settings before
 * and after. Each test queues its steps in script_ first, because request() returns only when the
 * dialog has ended; checks queued among the steps see the dialog while it is open. A refused OK
 * leaves the dialog open, so the following steps act on the same dialog. The results are read back
 * from the component, not from the dialog.
 */
#include "host/sound_components.h"
#include "host/std_compression.h"
#include "host/wave_list.h"
#include "support/dialog_script.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

// Item numbers in the dialog, counted on from 3, so kRatePopup is 8. Inserting a name would shift
// those after it.
enum Item : int16_t {
  kRate = 3,
  kEightBits,
  kSixteenBits,
  kMono,
  kStereo,
  kRatePopup,
  kCompressor = 13,
  kOptions = 15
};

class SoundDialog : public HostTest {
 protected:
  // The rate is stored as 16.16 fixed point; dividing by 65536 gives hertz, so 44100 << 16 reads
  // as 44100.0.
  auto values() const {
    return std::tuple(FourCCText(SettingOr(settings_, kSoundFormatSetting)),
                      SettingOr(settings_, kSampleRateSetting) / 65536.0,
                      SettingOr(settings_, kSampleSizeSetting), SettingOr(settings_, kChannelCountSetting));
  }

  std::vector<uint8_t> bytesOf(Setting<Handle> setting) const {
    const OwnedHandle handle = Must(GetSetting(settings_, setting));
    return {BytesOf(handle).begin(), BytesOf(handle).end()};
  }

  Status request() const { return StdCompressionRequestSettings(settings_); }

  OwnedComponent settings_ = Must(OpenDefault(kStdCompressionType, kStdSoundSubtype));
  DialogScript script_;
};

TEST_F(SoundDialog, CancelAndAnUntouchedOkKeepEveryValue) {
  // This is about 22254.545 Hz, which the dialog can only show rounded, as 22.255 kHz. Reading the
  // shown text back would store 22255 Hz, so the last comparison proves that an untouched field is
  // not read back.
  ASSERT_OK(SetSetting(settings_, kSampleRateSetting, 0x56EE8BA3));
  const auto before = values();
  const std::vector<uint8_t> state = bytesOf(kSettingsState);
  script_.choose(kCompressor, "IMA 4:1").click(kMono).choose(kRatePopup, 3).cancel();
  EXPECT_EQ(request(), Status::UserCancelled);
  EXPECT_EQ(bytesOf(kSettingsState), state);

  script_.check([](const DialogView& dialog) { EXPECT_EQ(dialog[kRatePopup].text, "22.255"); }).ok();
  EXPECT_OK(request());
  EXPECT_EQ(values(), before);
}

TEST_F(SoundDialog, BadRatesAreRefusedAndTheCompressorSetsTheSampleSize) {
  // The rates are in kHz: 0.5 is too low, and 70 would be 70000 Hz, which the 16-bit whole part of
  // the rate cannot hold. Only two OKs are given, so the third beep comes from typing "4x4.1",
  // which ends as the 44100 Hz expected below.
  script_.type(kRate, "0.5")
      .ok()
      .type(kRate, "70")
      .ok()
      .type(kRate, "4x4.1")
      .check([](const DialogView& dialog) { EXPECT_EQ(dialog.beeps, 3); });
  // This compressor fixes the size at 8 bits, so the stored size changes from 16 although no size
  // button is clicked.
  script_.choose(kCompressor, "Voxa 3:1").check([](const DialogView& dialog) {
    EXPECT_FALSE(dialog[kSixteenBits].enabled);
    EXPECT_FALSE(dialog[kOptions].enabled);
  });
  script_.click(kMono).ok();
  EXPECT_OK(request());
  EXPECT_EQ(values(), std::tuple("VOX3", 44100.0, 8, 1));
}

TEST_F(SoundDialog, ACompressorsOptionsRoundTripAndDamagedOnesAreDropped) {
  // The first ok closes the options dialog, the second the sound dialog. The second run finds item
  // 4 still set, so the choice came back from the stored settings.
  script_.choose(kCompressor, "24-bit Integer").click(kOptions).click(4).ok().ok();
  EXPECT_OK(request());
  script_.click(kOptions)
      .check([](const DialogView& options) { EXPECT_EQ(options[4].value, 1); })
      .cancel()
      .ok();
  EXPECT_OK(request());
  EXPECT_EQ(bytesOf(kCodecSettingsSetting), PcmWaveList("in24"_4cc, std::endian::little));

  // An atom that claims 0xFFFFFFF8 bytes within a list of ten. Its value 1 would mean
  // little-endian if it were believed; the big-endian list expected after OK shows that it was
  // dropped.
  const uint8_t endless[] = {0xFF, 0xFF, 0xFF, 0xF8, 'e', 'n', 'd', 'a', 0, 1};
  ASSERT_OK(SetSetting(settings_, kCodecSettingsSetting, Must(NewHandleFrom(endless)).get()));
  script_.ok();
  EXPECT_OK(request());
  EXPECT_EQ(bytesOf(kCodecSettingsSetting), PcmWaveList("in24"_4cc, std::endian::big));
}

// Takes two rates and one channel.
int32_t NarrowCompressor(ComponentCallBlock* block, void*) {
  // Other calls answer 0, which counts as success with nothing done.
  if (block->selector != SoundComponentGetInfo.selector) return 0;
  if (block->parameters[1] != kSoundInfoRateList) return static_cast<int32_t>(Status::UnknownSoundInfo);
  ByteBuilder rates;
  // Rates in 16.16 fixed point. The count of 2 stored with them must match the number written
  // here, and release() passes ownership of the handle to the caller.
  rates.little<uint32_t>(8000 << 16).little<uint32_t>(16000 << 16);
  *reinterpret_cast<SoundRateList*>(block->parameters[2]) = {2,
                                                             Must(NewHandleFrom(rates.written())).release()};
  return 0;
}

TEST_F(SoundDialog, TheClientsAndTheCompressorsListsLimitTheChoices) {
  // The setting holds little-endian type codes; a list of one leaves a single format to offer.
  const auto allowOnly = [&](FourCC format) {
    Must(SetSetting(settings_, kCodecTypeListSetting,
                    Must(NewHandleFrom(ByteBuilder().little<FourCC>(format).written())).get()));
  };
  // Set before the compressor is registered, so at first the only allowed format has nothing
  // behind it and the request fails without a dialog.
  allowOnly("narr"_4cc);
  EXPECT_EQ(request(), Status::ComponentNotFound);

  standin::StandInRegisterComponent({{kSoundCompressorType, "narr"_4cc},
                                     "",
                                     {{"snfo"_4cc, 1, {0, 0, 0, 0, 0, 0, 0, kSoundHasRateList}, 1}}},
                                    NarrowCompressor);
  script_.check([](const DialogView& dialog) {
    EXPECT_THAT(dialog[kCompressor].menu, ::testing::ElementsAre("narr"));
    EXPECT_THAT(dialog[kRatePopup].menu, ::testing::ElementsAre("8.000", "16.000"));
  });
  // 12 kHz is not in the compressor's list, so the first OK is refused and the popup's second
  // entry, 16 kHz, is what gets stored. The channels are never touched, yet they end as 1.
  script_.type(kRate, "12").ok().choose(kRatePopup, 2).ok();
  EXPECT_OK(request());
  EXPECT_EQ(values(), std::tuple("narr", 16000.0, 16, 1));
}

}  // namespace
}  // namespace kv::test
