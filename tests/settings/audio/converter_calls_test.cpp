// What the host's audio converters are asked by the audio settings, and which answers the host may map.
#include "audio_fixture.h"
#include "host/framework.h"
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

// Of the rows, the codec's settings are there as the converter says, and the bit-rate string only with a bit
// rate; the quality has no row, so the converter is not asked about it.
TEST_F(AudioConverterCalls, ThePropertyListAsksTheConverterOnlyForItsRows) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  const uint64_t converter = outputConverter();
  HostCallLog log;
  const OwnedObject list(Must(GetProperty<FoundationObject>(audio_, "pnfo"_4cc, "list"_4cc)));
  EXPECT_THAT(callsOn(log, converter), ElementsAre("info acps", "get brat"));
}

// The component's own refusals before any work are answered as they are; every other answer, a refusal met
// while working included, passes through the host's filter.
TEST_F(AudioConverterCalls, OnlyTheEarlyRefusalsSkipTheHostsFilter) {
  const Bytes monoLayout = LayoutWithTag(kMonoLayoutTag);
  const auto setBytes = [&](FourCC propertyClass, FourCC id, ByteSpan value) {
    return ComponentSetProperty(audio_, propertyClass, id, static_cast<uint32_t>(value.size()), value.data());
  };
  uint8_t buffer[64] = {};
  struct Request {
    const char* what;
    std::function<Status()> make;
    Status answer;
    bool filtered;
  };
  const Request kRequests[] = {
      {"info of a mixer class", [&] { return GetPropertyInfo(audio_, "gmix"_4cc, 1).status(); },
       Status::BadAudioConfiguration, false},
      {"get of a mixer class",
       [&] { return ComponentGetProperty(audio_, "imix"_4cc, 1, 64, buffer, nullptr); },
       Status::BadAudioConfiguration, false},
      {"set of a mixer class", [&] { return setBytes("omix"_4cc, 1, MemoryOf(1)); },
       Status::BadAudioConfiguration, false},
      {"listener on a mixer class",
       [&] { return ComponentAddPropertyListener(audio_, "gmix"_4cc, 1, nullptr, nullptr); },
       Status::BadAudioConfiguration, false},
      {"get of an absent cookie",
       [&] { return ComponentGetProperty(audio_, kStdAudioClass, kAudioInputCookie, 64, buffer, nullptr); },
       Status::RefusedInThisState, false},
      {"get of an unreadable string",
       [&] { return ComponentGetProperty(audio_, "audi"_4cc, "bstr"_4cc, 64, buffer, nullptr); },
       Status::PropertyNotReadable, false},
      {"set of a list that is read only", [&] { return set(kAudioAllowedFormats, 1); },
       Status::PropertyReadOnly, false},
      {"set of an absent quality", [&] { return set(kAudioRateQuality, uint32_t{1}); },
       Status::RefusedInThisState, false},
      {"a layout of other channels", [&] { return set(kAudioOutputLayout, monoLayout); },
       Status::BadAudioConfiguration, true},
      {"an unknown property", [&] { return GetPropertyInfo(audio_, kStdAudioClass, 1).status(); },
       Status::NoSuchProperty, true},
      {"a buffer too small",
       [&] { return ComponentGetProperty(audio_, kStdAudioClass, kAudioOutputFormat, 8, buffer, nullptr); },
       Status::PropertySizeMismatch, true},
      {"a get without a value",
       [&] { return ComponentGetProperty(audio_, kStdAudioClass, kAudioOutputFormat, 40, nullptr, nullptr); },
       Status::BadParameter, true},
      {"a get", [&] { return GetPropertyInfo(audio_, kStdAudioClass, kAudioOutputFormat).status(); },
       Status::Ok, true},
  };
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  for (const Request& request : kRequests) {
    SCOPED_TRACE(request.what);
    HostCallLog log;
    EXPECT_EQ(request.make(), request.answer);
    std::vector<Status> filtered;
    for (const auto& arguments : log.of(HostFilterErrorResult))
      filtered.push_back(FromWord<Status>(arguments.at(0)));
    EXPECT_EQ(filtered, request.filtered ? std::vector{request.answer} : std::vector<Status>());
  }

  HostCallLog log;
  audio_.reset();
  ASSERT_THAT(log.of(HostFilterErrorResult), ElementsAre(ElementsAre(_))) << "a close too";
  EXPECT_EQ(FromWord<Status>(log.of(HostFilterErrorResult)[0][0]), Status::Ok);
}

}  // namespace
}  // namespace kv::test
