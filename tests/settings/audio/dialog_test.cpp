#include "audio_fixture.h"
#include "base/byte_writer.h"
#include "settings/audio/codec_parameters.h"
#include "settings/audio/control_ids.h"
#include "support/form_script.h"

namespace kv::test {
namespace {

using namespace ::testing;

class AudioDialog : public AudioSettingsTest {
 protected:
  Status run(const standin::FormUser& user) {
    standin::StandInSetFormUser(user);
    return StdCompressionRequestSettings(audio_);
  }
};

TEST_F(AudioDialog, OkKeepsWhatTheRowsDid) {
  ASSERT_OK(run([](Form& form) {
    Choose(form, KV_CHANNELS_LIST, "Mono");
    form.type(KV_RATE_LIST, "12.345");
    form.type(KV_RATE_LIST, "fast");
    form.type(KV_RATE_LIST, "0.001");
    Choose(form, KV_FIRST_PARAMETER_LIST, "Best");
    Choose(form, KV_SIZE_LIST, "8");
    EXPECT_TRUE(RowOf(form, KV_UNSIGNED_BOX).enabled);
    EXPECT_FALSE(RowOf(form, KV_FLOAT_BOX).enabled);
    Choose(form, KV_SIZE_LIST, "32");
    EXPECT_FALSE(RowOf(form, KV_UNSIGNED_BOX).enabled);
    form.click(KV_FLOAT_BOX);
    form.click(KV_LITTLE_ENDIAN_BOX);
    Choose(form, KV_FORMAT_LIST, "IMA 4:1");
    Choose(form, KV_FORMAT_LIST, "Linear PCM");
    EXPECT_EQ(ChoiceOf(form, KV_RATE_LIST), "12.345");
    return true;
  }));
  EXPECT_EQ(output(), Linear(12345, 1, 32, kPcmIsFloat | kPcmIsBigEndian));
  EXPECT_EQ(get<uint32_t>(kAudioRateQuality), 127u);
}

TEST_F(AudioDialog, CancelRestoresAndListenersHearOfIt) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  const Bytes before = state();
  const Status status = run([&](Form& form) {
    form.click(KV_OPTIONS_BUTTON);
    Choose(form, KV_RATE_LIST, "8.000");
    Choose(form, KV_RATE_LIST, "Automatic");
    EXPECT_EQ(output().bytesPerPacket, 40u);
    heard();
    return false;
  });
  EXPECT_EQ(status, Status::UserCancelled);
  EXPECT_EQ(state(), before);
  EXPECT_THAT(heard(), ::testing::IsSupersetOf({"osbd", "kuki", "reco"}));
}

// The format has a heading of its own only over its Options button.
TEST_F(AudioDialog, OnlyACodecWithOptionsHasAHeadingOfItsFormat) {
  const std::pair<AudioStreamFormat, std::string> cases[] = {
      {Linear(44100, 2), "Linear PCM"}, {Format(kAdjustableFormat, 32000, 2), "Adjustable"}};
  for (const auto& [format, name] : cases) {
    SCOPED_TRACE(name);
    Must(set(kAudioOutputFormat, format));
    ASSERT_EQ(run([&](Form& form) {
                const std::vector<FormRow> rows = form.rows();
                const auto heading = std::ranges::find_if(rows, [&](const FormRow& row) {
                  return row.kind == FormRow::Kind::Heading && row.label.find(name) != std::string::npos;
                });
                const bool hasOptions = name == "Adjustable";
                EXPECT_EQ(heading != rows.end(), hasOptions);
                if (hasOptions && heading != rows.end()) {
                  EXPECT_TRUE(heading + 1 != rows.end() && heading[1].id == KV_OPTIONS_BUTTON);
                }
                return false;
              }),
              Status::UserCancelled);
  }
}

// Other channels come as a sound description, which brings the codec's cookie along, and its rate or the
// codec's choice of one.
TEST_F(AudioDialog, OtherChannelsKeepTheCodecsSettings) {
  for (const double rate : {32000.0, 0.0}) {
    SCOPED_TRACE(rate);
    reopen();
    Must(set(kAudioOutputFormat, Format(kAdjustableFormat, rate, 2)));
    Must(StdAudioRequestCodecOptions(audio_));  // packets of 40 bytes
    ASSERT_OK(run([](Form& form) {
      Choose(form, KV_CHANNELS_LIST, "Mono");
      return true;
    }));
    EXPECT_EQ(output().channelsPerFrame, 1u);
    EXPECT_EQ(output().bytesPerPacket, 40u);
    EXPECT_EQ(get<bool>(kAudioAutomaticRate), rate == 0);
  }
}

// The channels list gives a layout of a bitmap the tag that the host works out for it.
TEST_F(AudioDialog, TheOutputLayoutOfABitmapGetsItsTag) {
  const Bytes bitmap =
      ByteBuilder().little<uint32_t>(kBitmapLayoutTag).little<uint32_t>(0b11).fill(24).take();
  Must(set(kAudioOutputLayout, bitmap));
  heard();
  ASSERT_OK(run([](Form& form) {
    EXPECT_EQ(ChoiceOf(form, KV_CHANNELS_LIST), "Stereo");
    return true;
  }));
  EXPECT_THAT(list<uint32_t>(kAudioOutputLayout),
              ::testing::ElementsAre(kStereoLayoutTag, 0b11, 0, 0, 0, 0, 0, 0));
  EXPECT_THAT(heard(), ::testing::IsEmpty());
}

// A client's input layout may carry the number of a four-channel layout with two channels: it has the same
// name, "Sound Field", and stands first in the list as the input's own layout. An entry is usable when its
// name is among the usable names, so the four-channel one, which this stereo input could not fill by its tag
// alone, is offered too; of the two, the first is the one named like the output's layout.
TEST_F(AudioDialog, ChannelsGoByTheirNames) {
  constexpr uint32_t kSoundFieldNumber = 107;
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  Must(set(kAudioInputLayout, LayoutWithTag(kSoundFieldNumber << 16 | 2)));
  ASSERT_EQ(list<uint32_t>(kAudioOutputLayout).at(0), kSoundFieldNumber << 16 | 2);
  ASSERT_THAT(list<uint32_t>(kAudioUsableLayouts), Not(Contains(kSoundFieldNumber << 16 | 4)));
  ASSERT_OK(run([](Form& form) {
    const FormRow row = RowOf(form, KV_CHANNELS_LIST);
    std::vector<size_t> named;
    for (size_t i = 0; i < row.choices.size(); ++i) {
      if (row.choices[i].text == "Sound Field") named.push_back(i);
    }
    EXPECT_THAT(named, ElementsAre(0, Gt(1u)));
    EXPECT_EQ(row.selected, 0);
    for (size_t i : named) EXPECT_EQ(row.choices[i].kind, FormChoice::Kind::Selectable) << i;
    EXPECT_EQ(std::ranges::find(row.choices, "5.1 (L R C LFE Ls Rs)", &FormChoice::text)->kind,
              FormChoice::Kind::Grey);
    return true;
  }));
}

// A row that sets the output's format makes it the client's choice; after the others it still follows the
// input.
TEST_F(AudioDialog, OnlyARowThatSetsTheFormatStopsTheOutputFollowingTheInput) {
  const struct {
    const char* row;
    std::function<void(Form&)> use;
    bool follows;
  } cases[] = {
      {"codec parameter", [](Form& form) { Choose(form, KV_FIRST_PARAMETER_LIST, "Best"); }, true},
      {"layout of as many channels", [](Form& form) { Choose(form, KV_CHANNELS_LIST, "Headphones"); }, true},
      {"rate", [](Form& form) { Choose(form, KV_RATE_LIST, "22.050"); }, false}};
  for (const auto& [row, use, follows] : cases) {
    SCOPED_TRACE(row);
    reopen();
    const Bytes before = state();
    ASSERT_OK(run([&](Form& form) {
      use(form);
      return true;
    }));
    ASSERT_NE(state(), before);
    Must(set(kAudioInputFormat, Linear(32000, 1)));
    EXPECT_EQ(output().sampleRate == 32000 && output().channelsPerFrame == 1, follows);
  }
}

TEST_F(AudioDialog, TheSelectionMovesPastWhatCannotBeSelected) {
  Must(set(kAudioInputFormat, Linear(150, 2)));  // can be brought to 38400 Hz
  Must(set(kAudioOutputFormat, Linear(32000, 2)));
  ASSERT_OK(run([](Form& form) {
    Choose(form, KV_RATE_LIST, "44.100");
    EXPECT_EQ(ChoiceOf(form, KV_RATE_LIST), "32.000");
    Choose(form, KV_RATE_LIST, "-");
    EXPECT_EQ(ChoiceOf(form, KV_RATE_LIST), "Automatic");
    Choose(form, KV_FORMAT_LIST, "-");
    EXPECT_EQ(ChoiceOf(form, KV_FORMAT_LIST), "A-law 2:1");
    return true;
  }));
}

TEST_F(AudioDialog, HintsAndLimitsDecideWhatIsOffered) {
  OwnedObject parameters = Must(NewArrayObject());
  const std::pair<const char*, int32_t> hints[] = {
      {"Plain", 0}, {"Sample Rate", 0}, {"Advanced", 1}, {"Hidden", 2}};
  for (const auto& [key, hint] : hints) {
    OwnedObject parameter = Must(NewDictionaryObject());
    Must(SetObjectFor(parameter, kParameterKeyKey, NewStringObject(key)));
    Must(SetObjectFor(parameter, kParameterHintKey, NewNumberObject(hint)));
    for (const char* listKey : {kParameterAvailableKey, kParameterLimitedKey}) {
      OwnedObject values = Must(NewArrayObject());
      Must(AppendObject(values, NewNumberObject(64)));
      if (listKey == kParameterAvailableKey) Must(AppendObject(values, NewNumberObject(128)));
      Must(SetObjectFor(parameter, listKey, std::move(values)));
    }
    Must(AppendObject(parameters, std::move(parameter)));
  }
  OwnedObject stage = Must(NewDictionaryObject());
  Must(SetObjectFor(stage, kStageParametersKey, std::move(parameters)));
  const OwnedObject stages = Must(NewArrayObject());
  Must(AppendObject(stages, std::move(stage)));

  const auto lastKey = [&](ParameterFilter filter) {
    return StringIn(ObjectFor(VisibleParameters(stages, filter).back().parameter, kParameterKeyKey));
  };
  EXPECT_EQ(lastKey({}), "Plain");
  EXPECT_EQ(lastKey({.showsAdvanced = true}), "Advanced");
  EXPECT_EQ(lastKey({.showsHidden = true}), "Hidden");
  EXPECT_EQ(lastKey({.showsCovered = true}), "Sample Rate");
  EXPECT_THAT(RowOfParameter(VisibleParameters(stages, {}).front().parameter).choices,
              ::testing::ElementsAre(FormChoice{"64"}, FormChoice{"128", FormChoice::Kind::Grey}));
}

}  // namespace
}  // namespace kv::test
