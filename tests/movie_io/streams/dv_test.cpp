#include "host/dates.h"
#include "host/image_description.h"
#include "host/media.h"
#include "host/properties.h"
#include "host/user_data.h"
#include "stream_fixture.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"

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

// A movie of DV frames that the exporter copies, with the given sound.
OwnedMovie DvFramesWithSound(FourCC codecType, size_t frameBytes, size_t frames, const Samples& sound,
                             uint32_t rate) {
  const bool ntsc = frameBytes % 144000 != 0;
  CodedVideo video{
      Must(NewImageDescription({.codecType = codecType, .width = 720, .height = int16_t(ntsc ? 480 : 576)}))};
  video.frames.assign(frames, {Bytes(frameBytes)});
  OwnedMovie movie = Must(NewMovie());
  AddVideoTrack(movie, video, ntsc ? FrameTiming{2997, 100} : FrameTiming{600, 24});
  AddSoundTrack(movie, sound, rate, 2);
  return movie;
}

class DvAudioPacks : public DvStream {
 protected:
  void configure(FourCC format, bool ntsc, bool locked, uint32_t rate) const {
    const OwnedAtomContainer settings = Must(NewAtomContainer());
    const AtomRef root(settings);
    ASSERT_OK(root.addValue<FourCC>("dvcf"_4cc, format));
    ASSERT_OK(root.addValue<uint8_t>("dvcv"_4cc, ntsc));
    ASSERT_OK(root.addValue<uint8_t>("lock"_4cc, locked));
    ASSERT_OK(root.addValue<uint32_t>("ssrt"_4cc, rate << 16));
    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, settings));
  }

  // The audio source pack of each sequence is in the fourth audio block of an even one and the first of an
  // odd one; the control pack is in the block after.
  static Bytes PackAt(const Bytes& frame, size_t sequence, bool control) {
    const size_t at = sequence * 12000 + (sequence % 2 ? 483 : 4323) + (control ? 1280 : 0);
    return {frame.begin() + at, frame.begin() + at + 5};
  }
};

TEST_F(DvAudioPacks, EverySequenceDescribesTheSoundAndItsHalf) {
  struct Case {
    FourCC format, codecType;
    bool ntsc, locked;
    uint32_t rate, samples;
    Bytes firstSource, secondSource, firstControl, secondControl;
  };
  // clang-format off
  const Case kCases[] = {
      // 1067 samples: 14 above the least, unlocked; 12 bits in two channels, the second pair not recorded
      {"dv  "_4cc, "dvc "_4cc, true, false, 32000, 1067,
       {0x50, 0xCE, 0x30, 0xC0, 0xD1}, {0x50, 0xCE, 0x30, 0xC0, 0xD1},
       {0x51, 0x03, 0xCF, 0xA0, 0xFF}, {0x51, 0x03, 0xFF, 0xA0, 0xFF}},
      // 1920: 24 above the least, locked; the second half holds the right channel
      {"dvp "_4cc, "dvpp"_4cc, false, true, 48000, 1920,
       {0x50, 0x58, 0x00, 0xE0, 0xC0}, {0x50, 0x58, 0x01, 0xE0, 0xC0},
       {0x51, 0x03, 0xCF, 0xE4, 0xFF}, {0x51, 0x03, 0xCF, 0xE4, 0xFF}},
      // 1764: 22 above the least
      {"dv  "_4cc, "dvcp"_4cc, false, false, 44100, 1764,
       {0x50, 0xD6, 0x00, 0xE0, 0xC8}, {0x50, 0xD6, 0x01, 0xE0, 0xC8},
       {0x51, 0x03, 0xCF, 0xA0, 0xFF}, {0x51, 0x03, 0xCF, 0xA0, 0xFF}},
      // 1600: 20 above the least, in the first of two channels
      {"dvp5"_4cc, "dv5n"_4cc, true, true, 48000, 1600,
       {0x50, 0x54, 0x00, 0xC2, 0xC0}, {0x50, 0x54, 0x01, 0xC2, 0xC0},
       {0x51, 0x03, 0xCF, 0xF8, 0xFF}, {0x51, 0x03, 0xCF, 0xF8, 0xFF}},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(FourCCText(c.format) + std::to_string(c.rate));
    const size_t sequences = c.ntsc ? 10 : 12;
    const size_t channelBytes = sequences * 12000;
    const bool fiftyMegabits = c.format == "dvp5"_4cc;
    configure(c.format, c.ntsc, c.locked, c.rate);
    const OwnedMovie movie = DvFramesWithSound(c.codecType, channelBytes * (fiftyMegabits ? 2 : 1), 1,
                                               Samples(2 * c.samples, 1), c.rate);
    const Bytes frame = exported(movie);
    for (size_t sequence = 0; sequence < sequences; ++sequence) {
      const bool second = sequence >= sequences / 2;
      EXPECT_EQ(PackAt(frame, sequence, false), second ? c.secondSource : c.firstSource) << sequence;
      EXPECT_EQ(PackAt(frame, sequence, true), second ? c.secondControl : c.firstControl) << sequence;
    }
    // At 50 Mbit/s the second channel repeats each audio block's ID and pack, and carries no samples.
    for (size_t block = 0; fiftyMegabits && block < 9 * sequences; ++block) {
      const size_t at = block / 9 * 12000 + 480 + block % 9 * 1280;
      const auto twin = frame.begin() + channelBytes + at;
      EXPECT_TRUE(std::equal(twin, twin + 8, frame.begin() + at)) << block;
      EXPECT_EQ(std::count(twin + 8, twin + 80, 0), 72) << block;
    }
  }
}

// The shuffled places of IEC 61834, and the codes of the 12-bit quantisation, worked out by hand.
TEST_F(DvAudioPacks, SamplesLieInTheirShuffledPlaces) {
  struct Case {
    FourCC codecType;
    bool ntsc;
    uint32_t rate;
    std::vector<std::pair<size_t, std::pair<int16_t, int16_t>>> samples;  // by number
    std::vector<std::pair<size_t, Bytes>> bytes;                          // by offset
  };
  // Samples 0 to 3 lie in sequences 0, 2, 4 and 1, in audio blocks 0, 3, 6 and 0; the next row begins
  // with sample 45 in 525/60 and 54 in 625/50. Each 12-bit code is (L >> 4, R >> 4, low nibbles), and
  // 16-bit samples have the right channel in the second half.
  // clang-format off
  const Case kCases[] = {
      {"dvc "_4cc, true, 32000,
       {{0, {0, 511}}, {1, {512, 1023}}, {2, {32767, -1}}, {3, {-32768, 1024}}, {45, {-2, 2}}},
       {{488, {0x00, 0x1F, 0x0F}},     // 0x000, 0x1FF
        {28328, {0x20, 0x2F, 0x0F}},   // 0x200, 0x2FF
        {56168, {0x7F, 0xFF, 0xFF}},   // 0x7FF, 0xFFF
        {12488, {0x80, 0x30, 0x10}},   // 0x801, 0x300
        {491, {0xFF, 0x00, 0xE2}}}},   // 0xFFE, 0x002
      {"dvcp"_4cc, false, 48000,
       {{0, {-32768, 0x1234}}, {1, {-1, 1}}, {54, {0x0102, -2}}},
       {{488, {0x80, 0x01}}, {72488, {0x12, 0x34}},
        {28328, {0xFF, 0xFF}}, {100328, {0x00, 0x01}},
        {490, {0x01, 0x02}}, {72490, {0xFF, 0xFE}}}},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rate);
    configure("dv  "_4cc, c.ntsc, true, c.rate);
    Samples sound(2 * 2000);
    for (const auto& [number, pair] : c.samples) std::tie(sound[2 * number], sound[2 * number + 1]) = pair;
    const OwnedMovie movie = DvFramesWithSound(c.codecType, c.ntsc ? kFrame : 144000, 1, sound, c.rate);
    const Bytes frame = exported(movie);
    for (const auto& [at, bytes] : c.bytes)
      EXPECT_EQ(Bytes(frame.begin() + at, frame.begin() + at + bytes.size()), bytes) << at;
  }
}

// At 44.1 kHz the 525/60 list falls short by a sample in 301 frames, which the 301st carries.
TEST_F(DvAudioPacks, TheThreeHundredAndFirstFrameAt44kHzCarriesOneMore) {
  configure("dv  "_4cc, true, false, 44100);
  const size_t frames = 302;
  const OwnedMovie movie = DvFramesWithSound("dvc "_4cc, kFrame, frames, Samples(2 * 44100 * 11), 44100);
  const Bytes stream = exported(movie);
  // The last picture is held until the 11 s of sound have ended, in 11 * 30000 / 1001 frames rounded up.
  ASSERT_EQ(stream.size(), 330 * kFrame);
  for (size_t frame = 0; frame < frames; ++frame) {
    const bool longEntry = frame % 15 % 2 == 1;                   // 1471, 1472, 1471 ...
    const uint8_t size = (longEntry ? 20 : 19) + (frame == 300);  // above 1452
    EXPECT_EQ(stream[frame * kFrame + 4323 + 1], 0xC0 | size) << frame;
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

// A stream cut inside its last frame keeps its whole frames; one cut inside its only frame holds none.
TEST_F(DvStream, KeepsTheWholeFramesOfAStreamCutShort) {
  const Bytes stream = ffmpeg(kMakeStream);
  ASSERT_OK(import(ByteSpan(stream).first(2 * kFrame - 40)));
  EXPECT_EQ(HostGetMediaSampleCount(importedMedia(kVideoMedia)), 1);
  EXPECT_EQ(HostGetMediaSampleCount(importedMedia(kSoundMedia)), 1);
  for (const size_t cut : {size_t{1000}, kFrame - 40})
    EXPECT_EQ(import(ByteSpan(stream).first(cut)), Status::EndOfData) << cut;
}

// The importer has four properties, of class 'eat ', readable once a stream with sound has been imported.
TEST_F(DvStream, AnswersOnlyItsFourProperties) {
  const auto infoOf = [&](FourCC propertyClass, FourCC id) {
    FourCC type = 0;
    uint32_t size = 0, flags = 0;
    const Status status = ComponentGetPropertyInfo(importer_, propertyClass, id, &type, &size, &flags);
    return std::tuple(status, type, size, flags);
  };
  ASSERT_OK(import(ffmpeg(kMakeStream)));
  EXPECT_EQ(infoOf(kMovieImporterType, "ntsc"_4cc), std::tuple(Status::Ok, "bool"_4cc, 1u, 8u));
  EXPECT_EQ(infoOf(kMovieImporterType, "lock"_4cc), std::tuple(Status::Ok, "bool"_4cc, 1u, 8u));
  EXPECT_EQ(infoOf(kMovieImporterType, "dvst"_4cc), std::tuple(Status::Ok, "u32#"_4cc, 5u * 4, 8u));
  EXPECT_EQ(infoOf(kMovieImporterType, "fidx"_4cc), std::tuple(Status::Ok, "ui32"_4cc, 4u, 8u));
  for (const auto& [propertyClass, id] :
       {std::pair(kMovieImporterType, "cutf"_4cc), std::pair(kMovieImporterType, "dura"_4cc),
        std::pair("dvc!"_4cc, "ntsc"_4cc)}) {
    EXPECT_EQ(std::get<0>(infoOf(propertyClass, id)), Status::NoSuchProperty);
    EXPECT_EQ(GetProperty<uint8_t>(importer_, propertyClass, id).status(), Status::NoSuchProperty);
  }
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

// A client's own procedure draws what it is asked for, so it is asked at the time of each frame of the
// stream converted to its scale, which rounds to the nearest unit: NTSC frame 25 starts 500.5 units of
// 1/600 s in, and is asked for at 501.
TEST_F(DvStream, AsksAClientAtEachFramesTimeInItsScale) {
  constexpr int16_t kWidth = 64, kHeight = 48;
  const Bytes black(size_t{4} * kWidth * kHeight, 0);
  constexpr TimeValue kEnd = 1201;  // 60 frames of 29.97 a second
  ClientSource source{kVideoMedia, 600, kEnd,
                      Must(NewImageDescription(
                          {.codecType = kRawImageType, .width = kWidth, .height = kHeight, .depth = 32}))};
  std::vector<int64_t> asked;
  source.read = [&](ExportDataRequest& request) {
    asked.push_back(request.requestedTime);
    request.data = black.data();
    request.dataSize = static_cast<uint32_t>(black.size());
    return Status::Ok;
  };
  source.answer("dura"_4cc, TimeRecord{kEnd, 600});
  source.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));
  std::vector<int64_t> expected;
  for (int64_t frame = 0; frame * 100 * 600 < kEnd * 2997; ++frame)
    expected.push_back((2 * frame * 100 * 600 + 2997) / (2 * 2997));
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(ReadFile(path_).size(), expected.size() * kFrame);
}

// A stream read back times its frames in 32 bits of 1/2997 s, 100 a frame: 21,474,836 frames fit, and a
// source that needs one more is refused before a frame is asked for or the file made.
TEST_F(DvStream, RefusesASourceLongerThanItsTimesHold) {
  constexpr int64_t kMostFrames = INT32_MAX / 100;
  const struct {
    int64_t duration;  // in 1/2997 s
    Status status;
  } kCases[] = {
      {kMostFrames * 100, Status::UserCancelled},
      {kMostFrames * 100 + 1, Status::DurationTooLong},
  };
  for (const auto& [duration, status] : kCases) {
    SCOPED_TRACE(duration);
    std::filesystem::remove(path_);
    const OwnedComponent exporter = OpenExporter("dvc!"_4cc);
    ClientSource source{
        kVideoMedia, 2997, static_cast<TimeValue>(duration),
        Must(NewImageDescription({.codecType = kRawImageType, .width = 8, .height = 8, .depth = 32}))};
    int asked = 0;
    // The first frame that is asked for ends the export.
    source.read = [&](ExportDataRequest&) {
      ++asked;
      return Status::UserCancelled;
    };
    source.answer("dura"_4cc, TimeRecord{duration, 2997});
    source.addTo(exporter);
    EXPECT_EQ(ExportSources(exporter, path_), status);
    EXPECT_EQ(asked, status == Status::UserCancelled ? 1 : 0);
    if (status == Status::DurationTooLong) {
      EXPECT_FALSE(std::filesystem::exists(path_));
    }
  }
}

// Whatever the sound and the stream, the converter to the stream's sound is asked its buffer sizes for an
// input of 0x20000 bytes.
TEST_F(DvStream, AsksTheSoundConverterForPiecesOfOneSize) {
  const Bytes black(size_t{4} * 64 * 48, 0);
  const struct {
    FourCC format;
    int16_t channels, sampleSize;
    uint32_t sourceRate, streamRate;
    bool ntsc;
  } cases[] = {
      {"sowt"_4cc, 2, 16, 48000, 48000, true}, {"sowt"_4cc, 2, 16, 48000, 48000, false},
      {"twos"_4cc, 1, 16, 44100, 44100, true}, {"raw "_4cc, 1, 8, 22050, 32000, false},
      {"sowt"_4cc, 2, 16, 32000, 32000, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.streamRate) + (test.ntsc ? " NTSC" : " PAL"));
    const OwnedComponent exporter = OpenExporter("dvc!"_4cc);
    ASSERT_OK(SetProperty(exporter, kVideoMedia, "frmt"_4cc, test.ntsc ? "ntsc"_4cc : "pal "_4cc));
    ASSERT_OK(SetProperty(exporter, kSoundMedia, "srat"_4cc, double(test.streamRate)));
    ClientSource pictures{
        kVideoMedia, 600, 7 * 20,
        Must(NewImageDescription({.codecType = kRawImageType, .width = 64, .height = 48, .depth = 32}))};
    pictures.read = [&](ExportDataRequest& request) {
      request.data = black.data();
      request.dataSize = static_cast<uint32_t>(black.size());
      request.durationPerSample = 20;
      return Status::Ok;
    };
    const Bytes samples(size_t{test.sourceRate} / 4 * test.channels * test.sampleSize / 8, 0x40);
    ClientSource sound = SoundSource({.format = test.format,
                                      .channels = test.channels,
                                      .sampleSize = test.sampleSize,
                                      .sampleRate = test.sourceRate << 16},
                                     samples, test.sourceRate / 10);
    pictures.addTo(exporter);
    sound.addTo(exporter);
    HostCallLog log;
    ASSERT_OK(ExportSources(exporter, path_));
    log.stop();
    const auto sizes = log.of(HostGetSoundConverterBufferSizes);
    ASSERT_FALSE(sizes.empty());
    for (const auto& arguments : sizes) EXPECT_EQ(arguments[1], 0x20000u);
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
