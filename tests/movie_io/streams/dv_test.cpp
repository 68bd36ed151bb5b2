#include "host/dates.h"
#include "host/image_description.h"
#include "host/media.h"
#include "host/properties.h"
#include "host/user_data.h"
#include "stream_fixture.h"
#include "support/dialog_script.h"

namespace kv::test {
namespace {

using DvStream = StreamTest<"dvc!"_4cc>;
constexpr size_t kFrame = 120000;

const std::string kMakeStream =
    "-f lavfi -i testsrc=s=720x480:r=30000/1001:d=0.4 -f lavfi -i anoisesrc=r=48000:d=1:seed=1 -ac 2 "
    "-pix_fmt yuv411p -f dv";

// The 12-bit code of a sample: a step of 1 up to 512, and twice as long for each octave above. The lowest
// code is left for damaged samples.
int NonlinearCode(int x) {
  if (x < 0) return std::max(-1 - NonlinearCode(-1 - x), -2047);
  constexpr int kBounds[] = {512, 1024, 2048, 4096, 8192, 16384, 32768};
  int octave = 0;
  while (x >= kBounds[octave]) ++octave;
  if (octave == 0) return x;
  return 256 * (octave + 1) + (x - kBounds[octave - 1]) / (1 << octave);
}

// The lowest sample of the code's step.
int16_t Expanded(int code) {
  if (code < 0) return static_cast<int16_t>(-Expanded(-code - 1) - 1);
  if (code < 512) return static_cast<int16_t>(code);
  const int octave = code / 256 - 1;
  return static_cast<int16_t>((code - 256 * (octave + 1) + 256) << octave);
}

// The sound comes back from ffmpeg exactly as the quantisation of its rate leaves it, and the library reads
// each stream that it writes as ffmpeg does.
TEST_F(DvStream, AnOutsideReaderGetsThePicturesAndAllTheSound) {
  const Picture picture = Clip{.width = 720, .height = 480}.frame(0);
  for (const bool ntsc : {true, false}) {
    for (const uint32_t rate : {32000, 44100, 48000}) {
      SCOPED_TRACE(std::to_string(rate) + (ntsc ? " NTSC" : " PAL"));
      ASSERT_OK(SetProperty(exporter_, kVideoMedia, "frmt"_4cc, ntsc ? "ntsc"_4cc : "pal "_4cc));
      ASSERT_OK(SetProperty(exporter_, kSoundMedia, "srat"_4cc, double(rate)));
      ASSERT_OK(SetProperty(exporter_, kMovieExporterType, "vseq"_4cc, rate == 44100));
      Samples sound = Noise(2 * rate / 10, 0.9);  // ends inside the last frame
      sound[0] = INT16_MIN;
      const OwnedMovie movie = Must(NewMovie());
      AddRawVideoTrack(movie, {&picture, 1}, {600, ntsc ? 60 : 72});
      AddSoundTrack(movie, sound, rate, 2);
      const Bytes stream = exported(movie);
      ASSERT_EQ(stream.size(), 3 * (ntsc ? kFrame : 144000));

      const Samples heard = FromBytes<int16_t>(ffmpeg("-f dv -i - -map 0:a:0 -f s16le", stream));
      Samples expected(heard.size());
      for (size_t i = 0; i < sound.size(); ++i)
        expected[i] =
            rate == 32000 ? Expanded(NonlinearCode(sound[i])) : std::max<int16_t>(sound[i], -INT16_MAX);
      EXPECT_TRUE(heard == expected);
      ASSERT_OK(import(stream));
      EXPECT_TRUE(ExtractSound(imported_, rate, 2) == heard);

      const Bytes seen = ffmpeg("-f dv -i - -frames:v 1 -s 720x480 -pix_fmt rgb24 -f rawvideo", stream);
      EXPECT_GT(Psnr(FromRgb(seen, 720, 480), picture), 24);  // the compressor changes the gamma
    }
  }
}

TEST_F(DvStream, ImportsAnOutsideStreamAndCopiesItsFrames) {
  const Bytes stream = ffmpeg(kMakeStream);
  const size_t frames = stream.size() / kFrame;
  Bytes file(3, 0xEE);
  file.insert(file.end(), stream.begin(), stream.end());
  file.insert(file.end(), stream.begin(), stream.begin() + 5000);
  ASSERT_OK(import(file));
  EXPECT_EQ(HostGetMediaSampleCount(importedMedia(kVideoMedia)), frames);
  EXPECT_EQ(HostCountUserDataType(HostGetMovieUserData(imported_), 0xA9646179), 1);

  const std::string pictures = "-f dv -i - -an -f framecrc";
  EXPECT_EQ(ffmpeg(pictures, exported(imported_)), ffmpeg(pictures, stream));

  ASSERT_OK(MovieImporterSetOffsetAndLimit(importer_, 3 + 7 * kFrame, 0));
  ASSERT_OK(import(file));
  EXPECT_EQ(HostGetMediaSampleCount(importedMedia(kVideoMedia)), frames - 7);
  EXPECT_EQ(import(ByteSpan(file).first(kFrame)), Status::EndOfData);
}

// The pictures' last frame ends within a unit of the movie's time, and the sound goes on to its end.
TEST_F(DvStream, AnOutsideStreamBringsAllItsSound) {
  const std::pair<std::string, uint32_t> kStreams[] = {
      {"720x480:r=30000/1001", 48000}, {"720x576:r=25", 48000}, {"720x576:r=25", 32000}};
  for (const auto& [video, rate] : kStreams) {
    SCOPED_TRACE(video + " " + std::to_string(rate));
    const Bytes stream =
        ffmpeg("-f lavfi -i testsrc=d=5.97:s=" + video +
               " -f lavfi -i anoisesrc=seed=2:d=6:r=" + std::to_string(rate) + " -ac 2 -shortest -pix_fmt " +
               (video.starts_with("720x480") ? "yuv411p" : "yuv420p") + " -f dv");
    ASSERT_OK(import(stream));
    const Samples expected = FromBytes<int16_t>(ffmpeg("-f dv -i - -vn -f s16le", stream));
    EXPECT_GT(expected.size(), 5.9 * 2 * rate);
    EXPECT_TRUE(ExtractSound(imported_, rate, 2) == expected);
  }
}

TEST_F(DvStream, CopiesFiftyMegabitFrames) {
  const Bytes stream = ffmpeg("-f lavfi -i testsrc=s=720x576:r=25:d=0.12 -pix_fmt yuv422p -f dv");
  ASSERT_OK(import(stream));
  EXPECT_EQ(GetProperty<uint8_t>(importer_, kMovieImporterType, "ntsc"_4cc).status(),
            Status::RefusedInThisState);
  const OwnedAtomContainer settings = Must(NewAtomContainer());
  ASSERT_OK(AtomRef(settings).addValue<FourCC>("dvcf"_4cc, "dvp5"_4cc));
  ASSERT_OK(AtomRef(settings).addValue<uint8_t>("dvcv"_4cc, 0));
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, settings));
  const std::string pictures = "-f dv -i - -an -f framecrc";
  EXPECT_EQ(ffmpeg(pictures, exported(imported_)), ffmpeg(pictures, stream));
}

TEST_F(DvStream, FindsTheCadenceOfLockedSound) {
  Bytes stream = ffmpeg(kMakeStream);
  const auto forEachPack = [&](size_t frame, auto change) {
    for (size_t i = 0; i < 10; ++i) change(&stream[frame * kFrame + i * 12000 + (i % 2 ? 483 : 4323)]);
  };
  for (size_t frame = 0; frame < stream.size() / kFrame; ++frame)
    forEachPack(frame, [](uint8_t* pack) { pack[1] &= 0x7F; });
  ASSERT_OK(import(ByteSpan(stream).subspan(2 * kFrame)));
  EXPECT_EQ(Must(GetProperty<uint32_t>(importer_, kMovieImporterType, "fidx"_4cc)), 2u);

  forEachPack(1, [](uint8_t* pack) { pack[0] = 0xFF; });
  ASSERT_OK(import(ByteSpan(stream).first(3 * kFrame)));
  EXPECT_EQ(HostGetMediaDuration(importedMedia(kSoundMedia)), 1600 + 1602 + 1602);
}

// What the packs of the first frame say reaches the video description and the movie's user data.
TEST_F(DvStream, DescribesTheStreamAsItsFirstFrameSays) {
  const Picture picture = Clip{.width = 720, .height = 480}.frame(0);
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, {&picture, 1}, {600, 40});
  struct Case {
    bool ntsc, wide, progressive;
    PixelAspectRatio aspect;
    FieldInfo fields;
  };
  for (const Case& c :
       {Case{true, true, false, {40, 33}, {2, 14}}, Case{false, false, true, {59, 54}, {1, 0}}}) {
    SCOPED_TRACE(c.ntsc ? "NTSC" : "PAL");
    ASSERT_OK(SetProperty(exporter_, kVideoMedia, "frmt"_4cc, c.ntsc ? "ntsc"_4cc : "pal "_4cc));
    ASSERT_OK(SetProperty<uint8_t>(exporter_, "dvco"_4cc, "16x9"_4cc, c.wide));
    ASSERT_OK(SetProperty<uint8_t>(exporter_, "dvco"_4cc, "prog"_4cc, c.progressive));
    ASSERT_OK(import(exported(movie)));
    const OwnedHandle description = Must(SampleDescriptionOf(importedMedia(kVideoMedia), 1));
    const auto aspect = Must(ImageProperty<PixelAspectRatio>(description, "pasp"_4cc));
    const auto fields = Must(ImageProperty<FieldInfo>(description, "fiel"_4cc));
    EXPECT_EQ(std::pair(aspect.horizontalSpacing, aspect.verticalSpacing),
              std::pair(c.aspect.horizontalSpacing, c.aspect.verticalSpacing));
    EXPECT_EQ(std::pair(fields.count, fields.detail), std::pair(c.fields.count, c.fields.detail));
    EXPECT_EQ(HostCountUserDataType(HostGetMovieUserData(imported_), 0xA9646179), 0);  // no date packs
  }

  ASSERT_OK(import(ffmpeg(kMakeStream + " -metadata creation_time=2024-03-05T10:20:30")));
  int64_t seconds = 0;
  HostConvertDateToSeconds({2024, 3, 5, 10, 20, 30}, &seconds);
  PString date, time;
  HostDateToPString(seconds, kLongDateTimeForm, &date);
  HostTimeToPString(seconds, kLongDateTimeForm, &time);
  const OwnedHandle item = Must(NewHandle());
  ASSERT_OK(HostGetUserData(HostGetMovieUserData(imported_), item, 0xA9646179, 1));
  const ByteSpan text = BytesOf(item).subspan(4);  // behind its length and language
  EXPECT_EQ(std::string(text.begin(), text.end()), std::string(date.view()) + " " + std::string(time.view()));
}

// The FLC exporter shares the rule, but not the need of a DV compressor.
TEST_F(DvStream, BothStreamExportersNeedPictures) {
  const OwnedComponent flic = OpenExporter("FLI "_4cc);
  const OwnedMovie movie = Must(NewMovie());
  const auto valid = [&](ComponentInstance exporter, Track track) {
    bool answer = false;
    Must(MovieExporterValidate(exporter, movie, track, &answer));
    return answer;
  };
  Track sound = AddSoundTrack(movie, Noise(100));
  for (ComponentInstance exporter : {exporter_.get(), flic.get()}) EXPECT_FALSE(valid(exporter, nullptr));
  Track video = AddRawVideoTrack(movie, Clip{.width = 8, .height = 8}.frames(1));
  for (ComponentInstance exporter : {exporter_.get(), flic.get()}) {
    EXPECT_TRUE(valid(exporter, nullptr) && valid(exporter, video));
    EXPECT_FALSE(valid(exporter, sound));
  }
  while (const Component found = HostFindNextComponent({}, {kImageCompressorType, "dvc "_4cc}))
    standin::StandInHideComponent(found);
  EXPECT_TRUE(!valid(exporter_, video) && valid(flic, video));
}

TEST_F(DvStream, TheDialogAndThePropertiesAgree) {
  DialogScript script;
  script.click(5)
      .choose(8, 2)
      .choose(10, 2)
      .check([](const DialogView& dialog) { EXPECT_TRUE(dialog[7].value == 1 && !dialog[8].enabled); })
      .choose(10, 1)
      .check([](const DialogView& dialog) { EXPECT_EQ(dialog[8].value, 2); })
      .choose(10, 2)
      .ok();
  ASSERT_TRUE(runDialog());
  const OwnedComponent other = OpenExporter("dvc!"_4cc);
  const OwnedAtomContainer settings = SettingsOf(exporter_);
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(other, settings));
  EXPECT_EQ(Must(GetProperty<double>(other, kSoundMedia, "srat"_4cc)), 48000);
  EXPECT_EQ(Must(GetProperty<FourCC>(other, kVideoMedia, "frmt"_4cc)), "pal "_4cc);
  EXPECT_EQ(Must(GetProperty<FourCC>(other, "dvc!"_4cc, "frmt"_4cc)), "dvp "_4cc);
  EXPECT_OK(SetProperty(other, "dvc!"_4cc, "frmt"_4cc, "dv  "_4cc));
  EXPECT_EQ(SetProperty(other, "dvc!"_4cc, "frmt"_4cc, "dvp5"_4cc), Status::BadParameter);
  EXPECT_EQ(SetProperty(other, kSoundMedia, "srat"_4cc, 1.0f), Status::BufferTooSmall);
}

}  // namespace
}  // namespace kv::test
