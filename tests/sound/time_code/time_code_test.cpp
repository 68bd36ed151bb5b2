// The time code media handler.
#include "host/time_code.h"

#include "base/byte_writer.h"
#include "base/value_bytes.h"
#include "host/offscreen_world.h"
#include "sound/time_code/time_code_math.h"
#include "standin/graphics/drawn_text.h"
#include "standin/movies/generic_handler.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

using Format = TimeCodeFormat;

// 30000 / 1001 is 29.97 frames a second, labelled as if there were 30.
constexpr Format kDropFrame{Format::kDropFrame, 30000, 1001, 30};

// Against a clock that ticks label by label, and leaves out those that SMPTE 12M drops.
TEST(TimeCodeMath, EveryFrameOfADayRoundTrips) {
  for (const Format& format : {kDropFrame, Format{0, 25, 1, 25}}) {
    int32_t frame = 0;
    for (int second = 0; second < 24 * 3600; ++second) {
      // Labels 00 and 01 are left out in the first second of a minute, except in minutes 0, 10, 20
      // and so on.
      const bool drops = format.flags == Format::kDropFrame && second % 60 == 0 && second % 600 != 0;
      for (uint8_t label = drops ? 2 : 0; label < format.framesPerSecond; ++label, ++frame) {
        const TimeCodeFields fields{static_cast<uint8_t>(second / 3600),
                                    static_cast<uint8_t>(second / 60 % 60), static_cast<uint8_t>(second % 60),
                                    label};
        // Both directions are checked for one frame at once. The failure is fatal, so a mistake
        // ends the test at its first frame and is not reported again for the rest of the day.
        if (FrameNumberToTimeCode(format, frame) != fields || TimeCodeToFrameNumber(format, fields) != frame)
          FAIL() << "frame " << frame;
      }
    }
  }
}

// Holds one movie and one handler. The handler is declared last and therefore closed first, while
// the movie whose track and media it was given still exists.
class TimeCodeHandler : public HostTest {
 protected:
  static OwnedHandle Description(const Format& format) {
    return Must(NewHandleFrom(MemoryOf(TimeCodeDescription{.format = format})));
  }

  // One sample for each start, each lasting two seconds.
  void play(Handle description, std::initializer_list<int32_t> starts) {
    // The wrapper lets go of the track, which stays in the movie after this method returns.
    Track track = Must(NewTrack(movie_, FixedFromInt(100), FixedFromInt(20), 0)).release();
    Media media = Must(NewMedia(track, kTimeCodeMedia, 600));
    Must(HostBeginMediaEdits(media));
    for (const int32_t start : starts) {
      const OwnedHandle sample = Must(NewHandleFrom(ByteBuilder().big<int32_t>(start).written()));
      // The sample is the four-byte frame number, and 1200 units of the media's scale of 600 are
      // its two seconds.
      Must(HostAddMediaSample(media, sample, 0, 4, 1200, description, 1, 0, nullptr));
    }
    Must(HostInsertMediaIntoTrack(track, 0, 0, HostGetMediaDuration(media), kFixedOne));
    const MediaHandlerSetup setup{movie_, track, media, FixedFromInt(100), FixedFromInt(20)};
    // The handler comes last, when the media already has its samples and the track its edit. A
    // further call of play adds another track and points the same handler to it.
    Must(MediaHandlerInitialize(handler_, &setup));
  }

  const OwnedMovie movie_ = Must(NewMovie());
  const OwnedComponent handler_ = Must(OpenDefault(kMediaHandlerType, kTimeCodeMedia));
};

TEST_F(TimeCodeHandler, ConvertsFrameNumbersToTextAndBack) {
  constexpr uint32_t kDay = Format::kWrapsAt24Hours;
  // back is the number that the fields give when converted again. It differs from frame where the
  // day wraps or where a counter drops the remainder: -151 / 30 is shown as -5, which is -150.
  const struct {
    uint32_t flags;
    uint8_t rate;
    int32_t frame;
    std::string_view text;
    int32_t back;
  } cases[] = {
      {Format::kDropFrame, 30, 1800, " 00:01:00;02", 1800},
      {Format::kDropFrame, 30, -17982, "-00:10:00;00", -17982},
      {0, 25, 2160000, " 24:00:00:00", 2160000},
      {kDay, 25, 2160000, " 00:00:00:00", 0},
      {kDay, 30, -1, " 23:00:00:01", 2484001},
      {kDay | Format::kAllowsNegative, 30, -1, "-00:00:00:01", -1},
      {Format::kCounter, 30, -151, "-5", -150},
  };
  for (const auto& test : cases) {
    // The scale and duration here are the same for all cases. The labels follow the last value,
    // the frames in a second.
    const Format format{test.flags, 600, 20, test.rate};
    TimeCodeFields fields;
    PString text;
    int32_t back = 0;
    Must(TimeCodeHandlerFromFrameNumber(handler_, test.frame, &format, &fields));
    Must(TimeCodeHandlerToText(handler_, &format, &fields, &text));
    Must(TimeCodeHandlerToFrameNumber(handler_, &format, &fields, &back));
    EXPECT_EQ(text.view(), test.text);
    EXPECT_EQ(back, test.back) << test.text;
  }
  // The first minute ends with frame 1799, and the two labels dropped after it both map to that
  // frame. Label 02 is frame 1800, as in the first case above.
  EXPECT_EQ(TimeCodeToFrameNumber(kDropFrame, {0, 1, 0, 0}), 1799);
  EXPECT_EQ(TimeCodeToFrameNumber(kDropFrame, {0, 1, 0, 1}), 1799);
}

TEST_F(TimeCodeHandler, RefusesFormatsThatWouldDivideByZero) {
  const Format zeros{Format::kDropFrame};
  TimeCodeFields fields;
  int32_t frame = 0;
  EXPECT_EQ(TimeCodeHandlerFromFrameNumber(handler_, 1, &zeros, &fields), Status::BadParameter);
  EXPECT_EQ(TimeCodeHandlerToFrameNumber(handler_, &zeros, &fields, &frame), Status::BadParameter);
  // One format has a frame duration of zero, the other no frames in a second. These reach the
  // handler through a sample description and not as an argument.
  for (const Format& format : {Format{0, 30, 0, 30}, Format{0, 30, 1, 0}}) {
    play(Description(format).get(), {0});
    EXPECT_EQ(TimeCodeHandlerGetCurrent(handler_, &frame, nullptr, &fields, nullptr), Status::BadParameter);
  }
}

TEST_F(TimeCodeHandler, CountsOnFromEachSampleAndKeepsTheSourceReference) {
  const OwnedHandle description = Description(kDropFrame);
  OwnedUserData source;
  // A description without a reference is no error: the call succeeds and hands out nothing.
  ASSERT_OK(TimeCodeHandlerGetSourceReference(handler_, description, source.out()));
  EXPECT_FALSE(source);
  const OwnedHandle item = Must(NewHandleFrom(ByteBuilder().text("reel 1").written()));
  for (const FourCC type : {"name"_4cc, "note"_4cc})
    Must(HostAddUserData(HostGetMovieUserData(movie_), item, type));
  ASSERT_OK(TimeCodeHandlerSetSourceReference(handler_, description, HostGetMovieUserData(movie_)));
  // Each item is an 8-byte header and the 6 bytes of text, 14 in all, appended behind the 34 bytes
  // of the description proper.
  EXPECT_EQ(uint32_t{RecordOf<TimeCodeDescription>(description).size}, 34u + 2 * 14);
  play(description, {0, 1771});

  int32_t frame = 0;
  Format format;
  TimeCodeFields fields;
  // Time 1800 lies 600 units, one second, into the second sample. That is 29.97 frames, cut to 29,
  // and 1771 + 29 = 1800, whose label is the first after the dropped pair.
  ASSERT_OK(TimeCodeHandlerGetAtMediaTime(handler_, 1800, &frame, &format, &fields, source.out()));
  EXPECT_EQ(frame, 1800);
  EXPECT_EQ(format, kDropFrame);
  EXPECT_EQ(fields, (TimeCodeFields{0, 1, 0, 2}));
  EXPECT_EQ(HostCountUserDataType(source, "note"_4cc), 1);
  EXPECT_EQ(TimeCodeHandlerGetAtMediaTime(handler_, -1, &frame, nullptr, nullptr, nullptr),
            Status::TimeOutsideMedia);

  // The very end of the media still counts from the last sample: two seconds are 59.94 frames, cut
  // to 59.
  HostSetMovieTimeValue(movie_, 2400);
  ASSERT_OK(TimeCodeHandlerGetCurrent(handler_, &frame, nullptr, nullptr, nullptr));
  EXPECT_EQ(frame, 1771 + 59);

  // The first item's size becomes 29, while both items together have 28 bytes, so it reaches one
  // byte past the end. Reading the reference must fail, yet the conversion below still has to
  // succeed for the fixed part.
  StoreBig<uint32_t>(BytesOf(description).data() + 34, 29);
  EXPECT_EQ(TimeCodeHandlerGetSourceReference(handler_, description, source.out()), Status::BadParameter);
  ASSERT_OK(MediaHandlerDescriptionToStored(handler_, description));
  // Stored form is big-endian: the frame duration is four bytes at 28, the frames in a second a
  // single byte at 32.
  EXPECT_EQ(LoadBig<int32_t>(BytesOf(description).data() + 28), 1001);
  EXPECT_EQ(BytesOf(description)[32], 30);
}

TEST_F(TimeCodeHandler, StoresItsDisplayAndBelievesNoSize) {
  const TimeCodeDisplayOptions options{2, 1, 18, 7, {1, 2, 3}, {4, 5, 6}};
  Must(TimeCodeHandlerSetDisplayOptions(handler_, &options));
  // The last argument is a mask: of the bits in 0xFF, just the one named there is taken over.
  Must(TimeCodeHandlerSetFlags(handler_, 0xFF, kShowTimeCode));
  const OwnedHandle info = Must(NewHandle());
  ASSERT_OK(MediaHandlerGetMediaInfo(handler_, info));
  const Bytes expected{0, 0, 0, 38, 't', 'c', 'm', 'i', 0, 0, 0, 1, 0, 2, 0,   1,   0,   18,  0,
                       7, 0, 1, 0,  2,   0,   3,   0,   4, 0, 5, 0, 6, 5, 'S', 'e', 'r', 'i', 'f'};
  ASSERT_EQ(CopyOf(BytesOf(info)), expected);

  const OwnedComponent other = Must(OpenDefault(kMediaHandlerType, kTimeCodeMedia));
  // Byte 13 is the low byte of the font number 2. The second handler must find 2 again from the
  // name at the end of the atom, or the comparison below fails.
  BytesOf(info)[13] = 99;  // the name decides
  ASSERT_OK(MediaHandlerSetMediaInfo(other, info));
  ASSERT_OK(MediaHandlerGetMediaInfo(other, info));
  EXPECT_EQ(CopyOf(BytesOf(info)), expected);

  // Byte 3 is the end of the atom's size, 38, and byte 32 the length of the font name, 5. Either
  // one raised by one claims a byte that is not there. The contents are reset in each round so
  // that one error is tested at a time.
  for (const size_t size : {3, 32}) {
    Must(SetHandleContents(info, expected));
    ++BytesOf(info)[size];
    EXPECT_EQ(MediaHandlerSetMediaInfo(other, info), Status::BadParameter);
  }
}

TEST_F(TimeCodeHandler, DrawsOnlyChangesAndAsksForTimeOnlyWhileShown) {
  // A frame lasts 24 units of 600, and 90000 frames at 25 a second are exactly one hour.
  play(Description({0, 600, 24, 25}).get(), {90000});
  const OwnedWorld world = Must(NewWorld(pixel_format::kArgb, Rect::OfSize(8, 8)));
  const CurrentPort port(world);
  // Takes the drawn text away as it reads it, so a later call sees its own drawing alone, and
  // checks that the result flag agrees with whether there was any.
  const auto draw = [&](uint32_t flags) {
    uint32_t result = 0;
    std::optional<standin::DrawnText> drawn;
    Must(MediaHandlerDraw(handler_, nullptr, flags, &result));
    standin::StandInTakeDrawnText(&drawn);
    EXPECT_EQ(result, drawn ? kMediaDidDraw : 0);
    return drawn;
  };
  const auto baseFlags = [&] {
    uint32_t flags = 0;
    Must(standin::GenericHandlerGetFlags(handler_, &flags));
    return flags;
  };
  IdleObjectRecord idle;
  Must(MediaHandlerSetIdleObject(handler_, &idle));
  Must(MediaHandlerSetActive(handler_, true));
  Must(MediaHandlerSetEnabled(handler_, 1));
  // While the time code is hidden, even a forced draw puts out nothing.
  EXPECT_FALSE(idle.due || draw(kMediaMustDraw));
  EXPECT_EQ(baseFlags(), 32u);

  Must(TimeCodeHandlerSetFlags(handler_, kShowTimeCode, kShowTimeCode));
  EXPECT_TRUE(idle.due);
  EXPECT_EQ(baseFlags(), 145u);
  MatrixRecord matrix;
  // Stretches the track's 100 by 20 box to twice its width and moves it, which the drawn box must
  // follow.
  HostSetMatrixFromRects(&matrix, Rect::OfSize(100, 20), Rect::At(10, 5, 200, 20));
  Must(MediaHandlerSetMatrix(handler_, &matrix));
  const TimeCodeDisplayOptions options{3, 1, 18, 0, kWhite, kBlack};
  Must(TimeCodeHandlerSetDisplayOptions(handler_, &options));
  // No flag forces this draw. It happens because nothing has been drawn so far.
  const standin::DrawnText first = draw(0).value();
  EXPECT_EQ(first.text, " 01:00:00:00");
  EXPECT_EQ(first.box, Rect::At(10, 5, 200, 20));
  EXPECT_EQ(first.style, (TextStyle{3, 1, 0, 18}));
  EXPECT_EQ(first.foreground, kWhite);
  TextStyle after;
  // Drawing has to put the port's own text style back.
  HostGetTextStyle(&after);
  EXPECT_EQ(after, TextStyle());

  // Unit 23 is still within the first frame, so the text is unchanged and just the forced draw
  // repeats it. Unit 24 begins the next frame.
  HostSetMovieTimeValue(movie_, 23);
  EXPECT_FALSE(draw(0));
  EXPECT_TRUE(draw(kMediaMustDraw));
  HostSetMovieTimeValue(movie_, 24);
  EXPECT_EQ(draw(0).value().text, " 01:00:00:01");
  Must(TimeCodeHandlerSetFlags(handler_, 0, kShowTimeCode));
  EXPECT_FALSE(idle.due);
}

TEST_F(TimeCodeHandler, BuildsOnTheGenericHandler) {
  EXPECT_TRUE(CanDo(handler_, MediaHandlerHasCharacteristic.selector));
  PString name;
  int32_t language = -1;
  ASSERT_OK(MediaHandlerGetName(handler_, &name, 0, &language));
  EXPECT_EQ(name.view(), "Time Code");
  // Starts at -1 so that a handler that leaves it alone is noticed.
  EXPECT_EQ(language, 0);

  const auto open = [] { return OpenDefault(kMediaHandlerType, kTimeCodeMedia).status(); };
  ExpectSurvivesAllocationFailures(open);
  // Has to come last: with the generic handler hidden, opening the time code handler fails from
  // here on.
  standin::StandInHideComponent(HostFindNextComponent({}, {kMediaHandlerType, kGenericHandlerSubtype}));
  EXPECT_EQ(open(), Status::CannotOpenHelper);
}

}  // namespace
}  // namespace kv::test
