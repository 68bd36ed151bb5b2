// What the host's audio converters are asked by the audio settings.
#include "audio_fixture.h"
#include "host/sound.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

using namespace ::testing;

class AudioConverterCalls : public AudioSettingsTest {
 protected:
  // The output converter that the settings hold now.
  uint64_t outputConverter() {
    HostCallLog log;
    Must(GetProperty<AudioStreamFormat>(audio_, "otac"_4cc, kConverterOutputFormat));
    return log.of(HostGetAudioConverterProperty).at(0).at(0);
  }

  // Each property call on the converter, as the routine ("info", "get" or "set") and the property.
  static std::vector<std::string> callsOn(const HostCallLog& log, uint64_t converter) {
    std::vector<std::string> calls;
    for (const standin::HostCall& call : log.calls()) {
      const char* routine = call.selector == HostGetAudioConverterPropertyInfo.selector ? "info"
                            : call.selector == HostGetAudioConverterProperty.selector   ? "get"
                            : call.selector == HostSetAudioConverterProperty.selector   ? "set"
                                                                                        : nullptr;
      if (routine && call.arguments.at(0) == converter)
        calls.push_back(routine + (" " + FourCCText(static_cast<FourCC>(call.arguments.at(1)))));
    }
    return calls;
  }
};

// Rebuilding for a new output format, the old converter is asked for its rate converter's quality and its
// actual format; the new one is handed and asked what the steps of the rebuild say, and no more: not for its
// settings, its codec or the codec's options dialog.
TEST_F(AudioConverterCalls, ARebuildAsksTheConvertersOnlyWhatItsStepsNeed) {
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  uint64_t old = outputConverter();
  HostCallLog log;
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  log.stop();
  uint64_t made = outputConverter();
  // A same-rate linear converter has no rate converter and no settings; the format differs, so nothing is
  // carried over. The new one has no cookie to be handed, tells its own, hears the stereo layout, and is
  // asked its format and the rates that it can reach.
  EXPECT_THAT(callsOn(log, old), ElementsAre("info srcq", "get acod"));
  EXPECT_THAT(callsOn(log, made),
              ElementsAre("info cmgc", "get cmgc", "set icl ", "get acod", "info aesr", "get aesr"));

  // Now 44100 Hz become 32000: the rate converter's quality, here set to the best, is read from the old one
  // and set again on the new one, which is first asked for its own.
  Must(set(kAudioRateQuality, uint32_t{127}));
  heard();
  old = made;
  HostCallLog again;
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 1)));
  again.stop();
  made = outputConverter();
  EXPECT_THAT(callsOn(again, old), ElementsAre("info srcq", "get srcq", "get acod"));
  EXPECT_THAT(callsOn(again, made), ElementsAre("info cmgc", "get cmgc", "info srcq", "get srcq", "set srcq",
                                                "get acod", "info aesr", "get aesr"));
  EXPECT_EQ(get<uint32_t>(kAudioRateQuality), 127u);
  // The stereo layout no longer fits. Setting the quality again announces the codec's settings; the cookie
  // that was dropped is the new codec's own again, which is no change.
  const auto ids = heard();
  EXPECT_THAT(ids, IsSupersetOf({"osbd", "clay", "cdst"})) << PrintToString(ids);
  EXPECT_THAT(ids, Not(Contains("kuki")));
}

// The quality and whether the codec has an options dialog are the output converter's answers at the get.
TEST_F(AudioConverterCalls, TheQualityAndTheOptionsDialogAreAskedAtTheGet) {
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  const uint64_t converter = outputConverter();
  HostCallLog log;
  EXPECT_EQ(get<uint32_t>(kAudioRateQuality), 64u);  // the converter's own
  EXPECT_THAT(callsOn(log, converter), ElementsAre("info srcq", "get srcq"));
  log.clear();
  EXPECT_TRUE(get<bool>(kAudioHasOptions));
  EXPECT_THAT(callsOn(log, converter), ElementsAre("get gcsc"));
  EXPECT_THAT(log.of(HostGetSoundConverterInfo), ElementsAre(Contains(uint64_t{kSoundInfoOptionsDialog})));

  // Set through the converter's own class, the quality is what the converter then answers.
  const uint32_t good = 96;
  Must(ComponentSetProperty(audio_, "otac"_4cc, kConverterRateQuality, sizeof good, &good));
  EXPECT_EQ(get<uint32_t>(kAudioRateQuality), 96u);

  Must(set(kAudioOutputFormat, Linear(44100, 2)));
  EXPECT_FALSE(get<bool>(kAudioHasOptions));
  EXPECT_EQ(GetPropertyInfo(audio_, kStdAudioClass, kAudioRateQuality)->flags, 0x5u);
}

}  // namespace
}  // namespace kv::test
