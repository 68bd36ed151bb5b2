/*
 * Drives the audio settings component through its properties: a test sets formats, layouts,
 * restrictions or cookies, then compares the output format, the converter behind it and the ids
 * that listeners heard. The fixture's heard() empties its list as it is read, so tests call it
 * just before the step they measure, to drop what the setup announced. reopen() gives a fresh
 * component without restrictions or a chosen output, but does not empty that list. The rules for
 * describing properties and for intersecting rate ranges are also called directly, without going
 * through the component.
 */
#include "audio_fixture.h"
#include "host/audio_buffers.h"
#include "host/std_image_compression.h"
#include "settings/audio/choice_lists.h"
#include "settings/audio/std_audio.h"
#include "support/host_calls.h"
#include "support/random.h"

namespace kv::test {
namespace {

using namespace ::testing;
using AudioProperties = AudioSettingsTest;
using Ranges = std::vector<ValueRange>;

TEST_F(AudioProperties, EveryListedPropertyAnswersAsItsRowSays) {
  // Two channels of 16 bits make 4 bytes a frame, and linear PCM has one frame in a packet, so
  // both byte counts are 4.
  EXPECT_EQ(output(), (AudioStreamFormat{44100, kLinearPcmFormat, 12, 4, 1, 4, 2, 16}));
  const OwnedObject listed(Must(GetProperty<FoundationObject>(audio_, "pnfo"_4cc, "list"_4cc)));
  const auto rows = ValuesIn<ComponentPropertyInfo>(BytesIn(listed));
  ASSERT_EQ(rows.size(), 40u);
  // Right after open: an output layout, no cookies, no input layout and no restrictions, the lists of what
  // is possible made, and a converter that changes the rate (so it has settings) but reports no bit rate.
  struct Row {
    FourCC propertyClass;
    const char* id;
    uint32_t flags;
  };
  constexpr FourCC kList = "pnfo"_4cc, kAudio = kStdAudioClass, kStrings = "audi"_4cc;
  const Row kRows[] = {
      {kList, "list", 0x68},    {kAudio, "osbd", 0x10A},  {kAudio, "isbd", 0x10A},  {kAudio, "crb#", 0x106},
      {kAudio, "avb#", 0x108},  {kAudio, "apb#", 0x108},  {kAudio, "pref", 0x10A},  {kAudio, "xprc", 0x10A},
      {kAudio, "icly", 0x106},  {kAudio, "clay", 0x10A},  {kAudio, "icln", 0x164},  {kAudio, "clyn", 0x168},
      {kAudio, "crl#", 0x106},  {kAudio, "avl#", 0x108},  {kAudio, "vln#", 0x68},   {kAudio, "apl#", 0x108},
      {kAudio, "pln#", 0x68},   {kAudio, "ssta", 0x2A},   {kAudio, "acf#", 0x108},  {kAudio, "cnm#", 0x68},
      {kAudio, "crf#", 0x106},  {kAudio, "ikki", 0x106},  {kAudio, "kuki", 0x106},  {kAudio, "shee", 0x10A},
      {kAudio, "osdh", 0x2A},   {kAudio, "isdh", 0x2A},   {kAudio, "opn?", 0x108},  {kAudio, "!vbr", 0x10A},
      {kAudio, "crr#", 0x106},  {kAudio, "avr#", 0x108},  {kAudio, "apr#", 0x108},  {kAudio, "cdst", 0x16A},
      {kAudio, "crlp", 0x10A},  {kAudio, "reco", 0x108},  {kStrings, "lstr", 0x68}, {kStrings, "fstr", 0x68},
      {kStrings, "rstr", 0x68}, {kStrings, "asum", 0x68}, {kStrings, "sstr", 0x68}, {kStrings, "bstr", 0x60}};
  ASSERT_EQ(std::size(kRows), rows.size());
  // Rows are compared by index, so the order of the list is held as well as its content; a new
  // property needs its row at the same place here.
  for (size_t i = 0; i < rows.size(); ++i) {
    const ComponentPropertyInfo& row = rows[i];
    SCOPED_TRACE(kRows[i].id);
    EXPECT_EQ(FourCCText(row.propertyClass) + FourCCText(row.id),
              FourCCText(kRows[i].propertyClass) + kRows[i].id);
    EXPECT_EQ(row.flags, kRows[i].flags);
    // The extra byte keeps data() from being null for a row of size 0, since a get without a
    // buffer is refused for another reason.
    Bytes value(row.size + 1);
    // A value that no row expects, so that the 0 checked below must have been written by the call.
    uint32_t used = 99;
    const Status status =
        ComponentGetProperty(audio_, row.propertyClass, row.id, row.size, value.data(), &used);
    // A row that is unreadable now answers by whether it can become readable: an absent cookie is
    // refused in this state, while the bit-rate string is simply not readable.
    if (!(row.flags & kPropertyReadable)) {
      EXPECT_EQ(status, row.flags & kPropertyReadableLater ? Status::RefusedInThisState
                                                           : Status::PropertyNotReadable);
      EXPECT_EQ(used, 0u);
      continue;
    }
    ASSERT_OK(status);
    EXPECT_EQ(used, row.size);
    // A get hands its object or handle over to the caller, so both kinds are given back here. The
    // rows with flags of exactly 0x2A are "ssta", "osdh" and "isdh", whose values are handles; a
    // new row of that kind with other flags would leak.
    if (row.flags & kPropertyIsObject) HostReleaseObject(*ValueIn<FoundationObject>(value));
    if (row.flags == 0x2A) HostMemDisposeHandle(*ValueIn<Handle>(value));
    // The buffer must hold the whole value: one byte less is refused, not filled in part.
    EXPECT_EQ(ComponentGetProperty(audio_, row.propertyClass, row.id, row.size - 1, value.data(), nullptr),
              Status::PropertySizeMismatch);
  }
}

// The codec's settings and the rate converter's quality are there, and writable, as the output converter
// says: one that has begun converting holds them fixed. The component never converts, so this is shown on its
// rules with a converter of the host's that has, from 44100 to 48000 Hz so that it has both.
TEST_F(AudioProperties, TheCodecSettingsAreWritableAsTheConverterSays) {
  // These are bare settings, not those of the open component, so a converter can be put into them
  // by hand and the rules asked directly.
  AudioSettings settings;
  const auto flags = [&](FourCC id) {
    return Must(DescribeAudioProperty(settings, kStdAudioClass, id)).flags;
  };
  EXPECT_EQ(flags(kAudioCodecSettings), 0x160u) << "no converter";
  EXPECT_EQ(flags(kAudioRateQuality), 0x5u);
  const AudioStreamFormat mixed = Must(CanonicalFormat(44100, 2));
  const AudioStreamFormat output = Linear(48000, 2);
  settings.output.sharedConverter =
      std::make_shared<OwnedAudioConverter>(Must(NewAudioConverter(mixed, output)));
  EXPECT_EQ(flags(kAudioCodecSettings), 0x16Au);
  EXPECT_EQ(flags(kAudioRateQuality), 0xAu);
  AudioBuffers none(output, 0);
  uint32_t packets = 0;
  // No packets together with Ok tells the converter that its input has ended. The fill call
  // therefore succeeds without moving any sound, yet it counts as the start of converting.
  const auto supply = [](AudioConverter, uint32_t* count, AudioBufferList*, AudioPacketDescription**,
                         RefCon) {
    *count = 0;
    return Status::Ok;
  };
  ASSERT_OK(HostFillAudioConverterBuffer(settings.output.converter(), supply, nullptr, &packets, none.list(),
                                         nullptr));
  // Compared with the flags before the call, 0x2 is gone from both properties: 0x16A became 0x168
  // and 0xA became 0x9. Both can still be read.
  EXPECT_EQ(flags(kAudioCodecSettings), 0x168u);
  EXPECT_EQ(flags(kAudioRateQuality), 0x9u);
}

// Each call breaks a different rule, and its status shows which check caught it. The state, the
// listeners and the converter are compared once, after all of them, so a trace left by any one
// call fails the test.
TEST_F(AudioProperties, WhatIsRefusedChangesNothing) {
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  const Bytes before = state();
  heard();
  // Setting the format that is already held counts as no change, so a refused format that had been
  // left behind by the first try could let the second one pass.
  for (int twice = 0; twice < 2; ++twice)
    EXPECT_EQ(set(kAudioOutputFormat, Format("ulaw"_4cc, 96000, 2)), Status::WrongFormat);
  EXPECT_EQ(set(kAudioInputFormat, AudioStreamFormat{8000, "what"_4cc, 0, 0, 0, 0, 1}), Status::WrongFormat);
  // The value is a plain int of 4 bytes, far less than a stream format, so its size alone refuses
  // it.
  EXPECT_EQ(set(kAudioOutputFormat, 1), Status::BufferTooSmall);
  EXPECT_EQ(set(kAudioLinearRestriction, LinearRestriction{8, 0}), Status::BadParameter);
  // The output has two channels and the mono layout one. The tag on the next line has 2 in its low
  // half, so its channel count fits and it is refused for the tag itself, with another status.
  EXPECT_EQ(set(kAudioOutputLayout, LayoutWithTag(kMonoLayoutTag)), Status::BadAudioConfiguration);
  EXPECT_EQ(set(kAudioOutputLayout, LayoutWithTag(0x7000002)), Status::WrongFormat);
  EXPECT_EQ(set(kAudioFormatRestriction, "what"_4cc), Status::WrongFormat);
  EXPECT_EQ(set(kAudioSizeRestriction, 64), Status::UnsupportedDescription);
  // Input and output are both at 44100 Hz, so there is no rate converter whose quality could be
  // set.
  EXPECT_EQ(set(kAudioRateQuality, 1), Status::RefusedInThisState);
  EXPECT_EQ(set(kAudioAllowedFormats, 1), Status::PropertyReadOnly);
  EXPECT_EQ(GetPropertyInfo(audio_, "gmix"_4cc, 1).status(), Status::BadAudioConfiguration);
  EXPECT_EQ(ComponentAddPropertyListener(audio_, kStdAudioClass, kAudioRateQuality, nullptr, nullptr),
            Status::Unsupported);
  EXPECT_EQ(get<FoundationObject>(kAudioCodecSettings), nullptr);
  EXPECT_EQ(CallSelector(audio_, 514), Status::Unimplemented);

  EXPECT_EQ(state(), before);
  EXPECT_THAT(heard(), IsEmpty());
  // The converter is asked as well, because a refused set could restore the stored format and
  // still leave a converter built for the refused one.
  EXPECT_EQ(Must(GetProperty<AudioStreamFormat>(audio_, "otac"_4cc, kConverterOutputFormat)), output());
}

TEST_F(AudioProperties, TheOutputFollowsTheInputUntilItIsChosen) {
  Must(set(kAudioInputFormat, Must(CanonicalFormat(48000, 6))));
  EXPECT_EQ(output(), Linear(48000, 6, 32, kPcmIsFloat));
  const OwnedHandle described =
      Must(NewSoundDescriptionFromFormat(Linear(32000, 6, 24), SoundForm::Version2, LayoutWithTag(0x790006)));
  // The description brings its layout along with the format, so the output that follows takes
  // both. The low half of 0x790006 is 6, the channel count of the format.
  Must(set(kAudioInputDescription, described.get()));
  EXPECT_EQ(output(), Linear(32000, 6, 24));
  EXPECT_EQ(list<uint32_t>(kAudioOutputLayout).at(0), 0x790006u);

  // A set of the output's own format ends the following, so the mono input at 8000 Hz on the next
  // line leaves 22050 Hz stereo alone.
  Must(set(kAudioOutputFormat, Format("ima4"_4cc, 22050, 2)));
  Must(set(kAudioInputFormat, Linear(8000, 1)));
  EXPECT_EQ(output(), Format("ima4"_4cc, 22050, 2));
  EXPECT_THAT(list<uint32_t>(kAudioUsableLayouts), ::testing::Contains(kStereoLayoutTag));
}

// The output follows a new input by a set of its own, which can fail: no codec here encodes more than 65535
// Hz, and a client's layout restriction can leave out the input's layout. The input is taken all the same,
// the output stays as it was and the set answers what the output's set answered. An output that a client
// has chosen does not follow, so nothing fails.
TEST_F(AudioProperties, AnInputThatTheOutputCannotFollowIsTakenAndTheSetAnswersWhy) {
  const AudioStreamFormat fast = Format("ulaw"_4cc, 96000, 2);
  const Bytes headphones = LayoutWithTag(0x660002);
  const struct {
    const char* name;
    // The property that listeners must hear of. For a description this is the input format that it
    // changes, not the description.
    FourCC id;
    std::function<Status()> set;
  } cases[] = {{"format", kAudioInputFormat, [&] { return set(kAudioInputFormat, fast); }},
               {"description", kAudioInputFormat,
                [&] {
                  const OwnedHandle described =
                      Must(NewSoundDescriptionFromFormat(fast, SoundForm::Version2, {}));
                  return set(kAudioInputDescription, described.get());
                }},
               {"layout", kAudioInputLayout, [&] {
                  // The restriction is set inside the case because reopen() would drop one set
                  // earlier. Its own announcements then land among those of the set under test,
                  // which is why the ids are checked with Contains and not as an exact list.
                  Must(set(kAudioLayoutRestriction, kStereoLayoutTag));
                  return set(kAudioInputLayout, headphones);
                }}};
  for (const auto& [name, id, use] : cases) {
    for (const bool chosen : {false, true}) {
      SCOPED_TRACE(std::string(name) + (chosen ? ", output chosen" : ""));
      reopen();
      Must(set(kAudioInputFormat, Linear(44100, 2)));
      if (chosen) Must(set(kAudioOutputFormat, Linear(48000, 2)));
      const AudioStreamFormat before = output();
      heard();
      // The same input gives either answer: with a chosen output nothing has to follow, so the set
      // succeeds.
      EXPECT_EQ(use(), chosen ? Status::Ok : Status::WrongFormat);
      EXPECT_THAT(heard(), ::testing::Contains(FourCCText(id)));
      if (id == kAudioInputLayout) {
        EXPECT_EQ(CopyOf(MemoryOf(list<uint32_t>(kAudioInputLayout))), headphones);
        // The input now has the headphones layout, but the output keeps the stereo tag that the
        // restriction allows.
        EXPECT_EQ(list<uint32_t>(kAudioOutputLayout).at(0), kStereoLayoutTag);
      } else {
        EXPECT_EQ(get<AudioStreamFormat>(kAudioInputFormat), fast);
      }
      EXPECT_EQ(output(), before);
    }
  }
}

// A client's output keeps its channels where it can; a mono input still allows stereo. Where a layout
// restriction leaves the discrete mono layout and the input's own alone, and the input's stereo layout goes
// with its second channel, the output is given one channel, and its codec's settings, made for two, go too:
// the codec starts again from its packets of 20 bytes.
TEST_F(AudioProperties, AnOutputGivenOtherChannelsByANewInputLosesItsCookie) {
  for (const bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "restricted" : "free");
    reopen();
    Must(set(kAudioInputFormat, Linear(44100, 2)));
    Must(set(kAudioInputLayout, LayoutWithTag(kStereoLayoutTag)));
    Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
    // The options dialog doubles the packets from 20 to 40 bytes, so that a kept cookie can be
    // told from a fresh one.
    Must(StdAudioRequestCodecOptions(audio_));
    if (restricted) Must(set(kAudioLayoutRestriction, std::vector{kSourceLayoutTag, kDiscreteLayoutTag | 1}));
    const std::vector<uint8_t> cookie = list<uint8_t>(kAudioOutputCookie);
    ASSERT_EQ(output().bytesPerPacket, 40u);
    heard();

    Must(set(kAudioInputFormat, Linear(44100, 1)));
    EXPECT_EQ(output().channelsPerFrame, restricted ? 1u : 2u);
    EXPECT_EQ(output().bytesPerPacket, restricted ? 20u : 40u);
    EXPECT_EQ(list<uint8_t>(kAudioOutputCookie) == cookie, !restricted);
    const std::vector<std::string> ids = heard();
    // The two ids are counted together: 2 when the cookie and the codec's settings are announced
    // as lost, 0 when the output kept its channels and with them its codec's settings.
    EXPECT_EQ(std::ranges::count(ids, "kuki") + std::ranges::count(ids, "cdst"), restricted ? 2 : 0);
  }
}

TEST_F(AudioProperties, ListenersHearEachChangeOnceAndInOrder) {
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  heard();
  // Setting a value equal to the one held is silent, for the input and for the output alike.
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  Must(set(kAudioOutputFormat, output()));
  EXPECT_THAT(heard(), IsEmpty());
  Must(set(kAudioInputFormat, Linear(48000, 2)));
  // The input comes before the output that follows it, and the list that depends on the new rate
  // comes last.
  EXPECT_THAT(heard(), ElementsAre("isbd", "osbd", "apr#"));
  Must(set(kAudioFormatRestriction, std::vector{"ulaw"_4cc, kAdjustableFormat}));
  const auto ids = heard();
  // Only the first four ids are pinned: the restriction, the list it narrows, the output moved by
  // it and whether that has options. What follows them is left open.
  EXPECT_THAT(std::vector(ids.begin(), ids.begin() + 4), ElementsAre("crf#", "acf#", "osbd", "opn?"));
  // The restriction lists "ulaw" first, but "Adjustable" sorts before "mu-law 2:1".
  EXPECT_EQ(output().format, kAdjustableFormat);  // the first by name
  Must(set(kAudioExcludesVariable, true));
  // The adjustable codec is registered with a variable bit rate, so excluding such codecs leaves
  // "ulaw" as the only allowed format.
  EXPECT_EQ(output().format, "ulaw"_4cc);
}

// A new output converter is handed the cookie and asked for its own before it is told the layout.
TEST_F(AudioProperties, ARebuiltConverterTellsItsCookieBeforeItHearsTheLayout) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  Must(set(kAudioOutputCookie, AdjustableCookie(40, {"note"_4cc})));
  HostCallLog log;
  Must(set(kAudioInputFormat, Linear(48000, 2)));
  // The last converter made is taken as the output's, and the searches below start from it, so
  // that calls on converters made before it do not count.
  const size_t made = log.findLast(HostNewAudioConverter);
  ASSERT_NE(made, HostCallLog::npos);
  const auto on = [](FourCC id) {
    // The first word of a logged call is the converter and the second is the property.
    return [=](const std::vector<uint64_t>& words) { return words[1] == id; };
  };
  const size_t told = log.find(HostSetAudioConverterProperty, on(kConverterEncoderCookie), made);
  const size_t asked = log.find(HostGetAudioConverterProperty, on(kConverterEncoderCookie), made);
  const size_t layout = log.find(HostSetAudioConverterProperty, on(kConverterInputLayout), made);
  ASSERT_NE(layout, HostCallLog::npos);
  EXPECT_LT(told, asked);
  EXPECT_LT(asked, layout);
}

// Only the rate differs: the codec is handed it, and given none it keeps the rate it has. Its choosing the
// rate is announced with its settings, and with its cookie if that changed (here it does not).
TEST_F(AudioProperties, ACodecTakesANewRateInPlace) {
  Must(set(kAudioInputFormat, Linear(44100, 2)));
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  heard();
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 0, 2)));
  EXPECT_TRUE(get<bool>(kAudioAutomaticRate));
  EXPECT_EQ(output().sampleRate, 32000);
  // The codec keeps 32000 Hz, so the output format is the same as before and "osbd" is not among
  // the ids.
  EXPECT_THAT(heard(), ElementsAre("reco", "cdst"));

  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 22050, 2)));
  EXPECT_FALSE(get<bool>(kAudioAutomaticRate));
  EXPECT_EQ(output().sampleRate, 22050);
}

// The codec tells its settings in atoms of its own; a client's cookie that says more is kept as it was given.
TEST_F(AudioProperties, TheOutputCookieIsTheOneTheClientSet) {
  Must(set(kAudioOutputFormat, Format(kAdjustableFormat, 32000, 2)));
  const Bytes cookie = AdjustableCookie(40, {"note"_4cc});
  heard();
  Must(set(kAudioOutputCookie, cookie));
  // The "note" atom comes back too, although the codec reads only the packet size. That the codec
  // did take the cookie shows in the 40 bytes on the next line.
  EXPECT_EQ(list<uint8_t>(kAudioOutputCookie), cookie);
  EXPECT_EQ(output().bytesPerPacket, 40u);
  const auto ids = heard();
  EXPECT_THAT(ids, ElementsAre("osbd", "kuki", "cdst")) << ::testing::PrintToString(ids);

  // An empty value takes the client's cookie away, and the property then reads as empty.
  Must(set(kAudioOutputCookie, Bytes()));
  EXPECT_THAT(list<uint8_t>(kAudioOutputCookie), IsEmpty());
}

TEST_F(AudioProperties, RestrictionsMoveTheOutputToTheNearest) {
  // The output still follows the input here, so it would be 50000 Hz with six channels. The two
  // restrictions bring it down to stereo and to a rate of at most 47000 Hz before the listeners
  // are emptied.
  Must(set(kAudioInputFormat, Linear(50000, 6)));
  Must(set(kAudioLayoutRestriction, std::vector{kMonoLayoutTag, kStereoLayoutTag}));
  Must(set(kAudioRateRestriction, ValueRange{0, 47000}));
  heard();
  // The restriction asks for floating point, which the 16-bit output cannot be, so the size moves
  // to 32 bits as well. That also narrows the usable sizes, hence "apb#" among the ids.
  Must(set(kAudioLinearRestriction, LinearRestriction{1, 1}));
  EXPECT_EQ(output(), Linear(44100, 2, 32, kPcmIsFloat));
  const auto ids = heard();
  EXPECT_THAT(ids, ElementsAre("osbd", "apb#", "crlp")) << ::testing::PrintToString(ids);
  EXPECT_THAT(list<uint32_t>(kAudioUsableSizes), ElementsAre(32, 64));

  // A rate of 0 leaves the choice to the codec, and the answer still has to lie within the
  // restriction.
  Must(set(kAudioOutputFormat, Format("alaw"_4cc, 0, 2)));
  EXPECT_TRUE(get<bool>(kAudioAutomaticRate));
  EXPECT_EQ(output().sampleRate, 44100);
  Must(set(kAudioRateRestriction, ValueRange{7000, 7500}));
  // The new range lies wholly below 44100 Hz, so the output takes the end nearest to it.
  EXPECT_EQ(output().sampleRate, 7500);
}

TEST(RateRanges, OnlyARangeThatOverlapsMovesTheBound) {
  const Ranges wide{{8000, 48000}};
  // Ranges that meet at 22050 must not share that rate in the result, so the second one starts a
  // hundredth of a hertz higher.
  EXPECT_EQ(IntersectRateRanges(wide, Ranges{{0, 22050}, {22050, 96000}}),
            (Ranges{{8000, 22050}, {22050.01, 48000}}));
  // The range from 0 to 100 ends below 8000 and gives nothing, so the next one still starts from
  // the untouched bound of 8000.
  EXPECT_EQ(IntersectRateRanges(wide, Ranges{{0, 100}, {200, 9000}}), (Ranges{{8000, 9000}}));
}

TEST_F(AudioProperties, AfterAnySeriesOfSetsTheOutputObeysTheRestrictions) {
  Random random;
  const auto oneOf = [&]<class T>(std::initializer_list<T> values) {
    return values.begin()[random.next() % values.size()];
  };
  // Takes each value with even odds, so the result may be empty, which as a restriction allows
  // everything.
  const auto someOf = [&]<class T>(std::initializer_list<T> values) {
    std::vector<T> chosen;
    std::ranges::copy_if(values, std::back_inserter(chosen), [&](T) { return random.next() % 2; });
    return chosen;
  };
  const auto codes = {kLinearPcmFormat, "ima4"_4cc, kAdjustableFormat};
  const auto anyFormat = [&] {
    return Format(oneOf(codes), oneOf({0.0, 20.0, 8000.0, 44100.0, 96000.0}), oneOf({1u, 2u, 6u}),
                  oneOf({8u, 16u, 32u, 64u}), oneOf({0u, 1u, 6u}));
  };
  AudioStreamFormat input;
  // The input's set must stay first, because the loop below knows it by index 0, and it stores its
  // format for the check after a refusal. The output's set stands twice and so is drawn twice as
  // often as any other.
  const std::function<Status()> sets[] = {
      [&] { return set(kAudioInputFormat, input = anyFormat()); },
      [&] { return set(kAudioOutputFormat, anyFormat()); },
      [&] { return set(kAudioOutputFormat, anyFormat()); },
      [&] { return set(kAudioFormatRestriction, someOf(codes)); },
      [&] {
        return set(kAudioLayoutRestriction, someOf({kMonoLayoutTag, kStereoLayoutTag, 0x790006u}));
      },
      [&] {
        return set(kAudioRateRestriction,
                   someOf({ValueRange{7000, 7000}, ValueRange{30000, 50000}, ValueRange{90000, 99000}}));
      },
      [&] {
        return set(kAudioSizeRestriction, someOf({8u, 16u, 32u, 64u}));
      },
      [&] {
        return set(kAudioLinearRestriction, LinearRestriction{random.next() % 8, random.next() % 8});
      }};

  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    // A fresh component every 50 steps makes 30 runs of the 1500 steps, so restrictions do not
    // pile up over the whole test.
    if (step % 50 == 0) reopen();
    const Bytes before = state();
    const size_t which = random.next() % std::size(sets);
    const bool refused = sets[which]() != Status::Ok;
    // Only an input that the output cannot follow is taken in spite of the refusal.
    if (refused && state() != before) {
      ASSERT_EQ(which, 0u);
      ASSERT_EQ(get<AudioStreamFormat>(kAudioInputFormat), input);
    }

    const AudioStreamFormat now = output();
    const auto allows = [&](FourCC id, uint32_t value) {
      return list<uint32_t>(id).empty() || kv::Contains(list<uint32_t>(id), value);
    };
    // The converter must agree with the stored format after every step, also after a refused one.
    ASSERT_EQ(Must(GetProperty<AudioStreamFormat>(audio_, "otac"_4cc, kConverterOutputFormat)), now);
    ASSERT_TRUE(allows(kAudioFormatRestriction, now.format));
    const auto layout = list<uint32_t>(kAudioOutputLayout);
    // An output without a layout counts as tag 0, which none of the offered restrictions contains,
    // so it passes only when layouts are unrestricted.
    ASSERT_TRUE(allows(kAudioLayoutRestriction, layout.empty() ? 0 : layout[0]));
    const auto rates = list<ValueRange>(kAudioRateRestriction);
    ASSERT_TRUE(rates.empty() || IsRateIn(rates, now.sampleRate));
    // The size and linear restrictions bind linear PCM alone; the checks above hold for compressed
    // formats too.
    if (now.format != kLinearPcmFormat) continue;
    ASSERT_TRUE(allows(kAudioSizeRestriction, now.bitsPerChannel));
    const auto linear = get<LinearRestriction>(kAudioLinearRestriction);
    // The exclusive or marks the flags that differ from the wanted values, and the mask drops
    // those left free. With mask and values both 1, an output that is not floating point leaves 1
    // here and fails.
    ASSERT_EQ((now.formatFlags ^ linear.values) & linear.mask & (kPcmIsFloat | kPcmIsBigEndian), 0u);
  }
}

TEST_F(AudioProperties, TheSummaryHasTheBitRateAndReportsItsFailure) {
  Must(set(kAudioOutputFormat, Format("ulaw"_4cc, 22050, 1)));
  ExpectSurvivesAllocationFailures([&] {
    // A pointer that is neither null nor valid: a failing call must overwrite it with null, or the
    // owner below would dispose of a handle that does not exist.
    Handle made = reinterpret_cast<Handle>(1);
    const Status status = StdCompressionGetSettingsAsText(audio_, &made);
    const OwnedHandle text(made);
    // One channel of 8-bit samples at 22050 Hz makes 176400 bits a second, shown as 176 kbit/s.
    const std::string expected =
        "Format: mu-law 2:1\rSample rate: 22.050 kHz\rChannels: Mono\rBit rate: 176 kbit/s";
    EXPECT_EQ(std::string(BytesOf(text).begin(), BytesOf(text).end()), status == Status::Ok ? expected : "");
    return status;
  });
}

TEST_F(AudioProperties, TheTraceIsWrittenOnlyWhenThePreferenceIsSet) {
  for (bool traces : {false, true}) {
    // The preference is set before reopen(), so that the component under test is opened with it in
    // place.
    standin::StandInSetPreferenceFlag("StdAudioDebug", traces);
    reopen();
    // Capturing starts after reopen(), which keeps the trace of opening out of the text that is
    // searched.
    internal::CaptureStderr();
    Must(set(kAudioOutputFormat, Linear(8000, 1)));
    EXPECT_EQ(internal::GetCapturedStderr().find("StdAudio outDesc: 'lpcm' 8000") != std::string::npos,
              traces);
  }
}

// A rebuild tells what its input is before it turns to the output, whose converter fills in the format.
TEST_F(AudioProperties, TheTraceOfARebuildTellsTheInputFirst) {
  standin::StandInSetPreferenceFlag("StdAudioDebug", true);
  reopen();
  Must(set(kAudioInputFormat, Linear(22050, 2)));
  internal::CaptureStderr();
  // The sizes are left at 0 on purpose: the expected lines show packets of 1 frame in 1 byte,
  // which the caller never gave.
  Must(set(kAudioOutputFormat, AudioStreamFormat{11025, "ulaw"_4cc, 0, 0, 0, 0, 1, 0}));
  const std::string output =
      "StdAudio outDesc: 'ulaw' 11025 Hz, 1 channels, 0 bits, flags 0x0, packets of 1 "
      "frames in 1 bytes\n";
  // The whole text is compared, so any line that is added, dropped or moved in the trace has to be
  // changed here too. The output's line is expected twice, once inside the inner block and once
  // after it.
  EXPECT_EQ(internal::GetCapturedStderr(),
            "-------------------------------->\n"
            "\tStdAudio  inDesc: 'lpcm' 22050 Hz, 2 channels, 16 bits, flags 0xC, packets of 1 frames in 4 "
            "bytes\n"
            "- (SYNCHRONIZE ASBD) ------->\n\t" +
                output + "<--------\n\t" + output +
                "\t\tStdAudio outMagicCookie: (NULL)\n"
                "<--------------------------------\n");
}

}  // namespace
}  // namespace kv::test
