// The files that the AVI exporter writes.
#include "avi_fixture.h"
#include "host/data_handler.h"
#include "host/routine_table.h"
#include "support/random.h"

namespace kv::test {
namespace {

constexpr Clip kClip{.width = 64, .height = 48};
constexpr Clip kTinyClip{.width = 8, .height = 8};

// Places in the headers.
constexpr size_t kFramePeriod = 0, kFlags = 12, kTotalFrames = 16, kStreamCount = 24, kWidth = 32,
                 kHeight = 36;  // avih
constexpr size_t kStreamScale = 20, kStreamRate = 24, kStreamLength = 32, kQuality = 40,
                 kSampleSize = 44;               // strh
constexpr size_t kBitCount = 14, kPalette = 40;  // strf

// Gives the same bytes for every frame, which the exporter copies.
ClientSource CopiedVideoSource(ByteSpan frame, int frames) {
  ClientSource source{
      kVideoMedia, 12, frames,
      Must(NewImageDescription({.codecType = "abcd"_4cc, .width = 8, .height = 8, .depth = 24})),
      [frame](ExportDataRequest& request) {
        request.data = frame.data();
        request.dataSize = static_cast<uint32_t>(frame.size());
        return Status::Ok;
      }};
  source.answer(kSpatialSetting, SpatialSettings());
  return source;
}

TEST_F(AviExport, TheDefaultExportPlaysAsTheStandInDecodesIt) {
  const std::vector<Picture> pictures = kClip.frames(30);
  const Samples sound = Sweep(44100, 100, 8000, 22050);
  AddRawVideoTrack(movie_, pictures);
  AddSoundTrack(movie_, sound);
  ASSERT_OK(exportMovie());

  const ParsedAvi avi = parse();
  EXPECT_EQ(avi.field("avih", kFramePeriod), 66666u);
  EXPECT_EQ(avi.field("avih", kTotalFrames), 30u);
  EXPECT_EQ(avi.field("strh", kStreamLength, 1), 44100u);
  CodedVideo written{
      Must(NewImageDescription({.codecType = "cvid"_4cc, .width = 64, .height = 48, .depth = 24}))};
  for (const ParsedAvi::Chunk& chunk : avi.chunksNamed("00dc")) {
    EXPECT_EQ(chunk.indexFlags, written.frames.size() % 24 == 0 ? 0x12u : 0x02u) << written.frames.size();
    written.frames.push_back({chunk.data});
  }

  const std::vector<Picture> played = decodePictures(64, 48);
  EXPECT_EQ(MeanPsnr(played, DecompressVideo(written)), kPsnrOfEqual);
  EXPECT_GT(MeanPsnr(played, pictures), 27);
  EXPECT_EQ(decodeSound(), sound);
  const ProgramRun probe =
      RunProgram("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path_ + "'");
  EXPECT_NEAR(std::stod(probe.text()), 2, 0.001);
  // ffprobe knows the key frames from the index alone.
  std::string keyFrames;
  for (int frame = 0; frame < 30; ++frame) keyFrames += frame % 24 == 0 ? "K_\n" : "__\n";
  EXPECT_EQ(
      RunProgram("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + path_ + "'")
          .text(),
      keyFrames);
}

TEST_F(AviExport, AMovieGivesItsFrameRateHoweverLongItsFramesLast) {
  // Three frames of each timing, and the frame period of the file. A movie of 600 a second ends 3003/30000 s
  // of frames at 3000, which cuts the last frame short; the others give 29.97. Frames of more than 10 s keep
  // their rate too, which a header holds as a ratio: at 12 a second, as the file once took them, a damaged
  // file of frames that last days would be written without end.
  const struct {
    FrameTiming timing;
    uint32_t microseconds;
  } kCases[] = {{{600, 40}, 66666},      {{600, 6}, 10000},       {{600, 5}, 8333},      {{600, 1}, 1666},
                {{600, 6000}, 10000000}, {{600, 6001}, 10001666}, {{30000, 1001}, 33366}};
  ExportSettings{.video = kRawVideo}.applyTo(exporter_);
  for (const auto& [timing, microseconds] : kCases) {
    SCOPED_TRACE(std::to_string(timing.duration) + "/" + std::to_string(timing.scale));
    const OwnedMovie movie = Must(NewMovie());
    AddRawVideoTrack(movie, kTinyClip.frames(3), timing);
    ASSERT_OK(ExportMovie(exporter_, movie, path_));
    EXPECT_EQ(parse().field("avih", kFramePeriod), microseconds);
  }
}

TEST_F(AviExport, RawPixelsAndPcmComeBackExactly) {
  // Rows that need padding, and lengths that the movie's time scale cannot express.
  const std::vector<Picture> pictures = Clip{.width = 37, .height = 21}.frames(11);
  const Samples sound = Noise(2 * 16001, 1.0);
  AddRawVideoTrack(movie_, pictures, {2500, 100});
  AddSoundTrack(movie_, sound, 44100, 2);
  ExportSettings{kRawVideo, {{.rateHz = 44100, .channels = 2}}}.applyTo(exporter_);
  ASSERT_OK(exportMovie());

  EXPECT_EQ(parse().chunksNamed("00db").size(), 11u);
  EXPECT_EQ(MeanPsnr(decodePictures(37, 21), pictures), kPsnrOfEqual);
  EXPECT_EQ(decodeSound(), sound);
}

TEST_F(AviExport, TheHeaderTellsEveryDepthAsItWasWritten) {
  const std::vector<Picture> grey{FlatPicture(16, 16, 40, 40, 40), FlatPicture(16, 16, 200, 200, 200)};
  AddRawVideoTrack(movie_, grey);
  const struct {
    FourCC codecType;
    int16_t depth;
    uint16_t bitCount;
  } kCases[] = {{"raw "_4cc, 0, 32},
                {"raw "_4cc, 16, 16},
                {"raw "_4cc, 40, 8},
                {"cvid"_4cc, 0, 24},
                {"cvid"_4cc, 40, 8}};
  for (const auto& [codecType, depth, bitCount] : kCases) {
    SCOPED_TRACE(FourCCText(codecType) + std::to_string(depth));
    ExportSettings{{{{codecType, {}, depth, 512}}}}.applyTo(exporter_);
    ASSERT_OK(exportMovie());
    EXPECT_EQ(parse().field<uint16_t>("strf", kBitCount), bitCount);
    EXPECT_GT(MeanPsnr(decodePictures(16, 16), grey), 30);
  }
  EXPECT_EQ(parse().field("strf", kPalette + 4 * 255), 0xFFFFFFu) << "grey 'cvid' runs from black to white";
}

TEST_F(AviExport, TheMainHeaderGivesTheSizeOfTheFramesAsWritten) {
  AddRawVideoTrack(movie_, kClip.frames(2));
  for (const auto& [codecType, width, height] :
       {std::tuple("raw "_4cc, 64u, 48u), {"dvc "_4cc, 720u, 480u}, {"dvcp"_4cc, 720u, 576u}}) {
    SCOPED_TRACE(FourCCText(codecType));
    ExportSettings{{{{codecType, {}, 24, 512}}}}.applyTo(exporter_);
    ASSERT_OK(exportMovie());
    const ParsedAvi avi = parse();
    EXPECT_EQ(std::pair(avi.field("avih", kWidth), avi.field("avih", kHeight)), std::pair(width, height));
    EXPECT_EQ(std::pair(avi.field("strf", 4), avi.field("strf", 8)), std::pair(width, height));
  }
}

TEST_F(AviExport, EitherKindAloneMakesAFile) {
  const Samples sound = Tone(11025 + 1, 440, 11025);
  AddRawVideoTrack(movie_, kTinyClip.frames(4));
  AddSoundTrack(movie_, sound, 11025);

  ExportSettings{.video = kRawVideo}.applyTo(exporter_);
  ASSERT_OK(exportMovie());
  EXPECT_EQ(parse().field("avih", kStreamCount), 1u);
  EXPECT_EQ(decodePictures(8, 8).size(), 4u);

  // The same instance, and so a second export.
  ExportSettings{.sound = {{.rateHz = 11025}}}.applyTo(exporter_);
  ASSERT_OK(exportMovie());
  const ParsedAvi avi = parse();
  ASSERT_EQ(avi.chunks.size(), 1u);
  EXPECT_EQ(avi.chunks[0].id, "00wb");
  EXPECT_EQ(avi.chunks[0].indexFlags, 0x02u);
  EXPECT_EQ(avi.field("avih", kFramePeriod), 1000u);
  EXPECT_EQ(avi.field("avih", kTotalFrames), 1000u);
  EXPECT_EQ(decodeSound(), sound);

  ExportSettings{}.applyTo(exporter_);
  EXPECT_EQ(exportMovie(), Status::NoSuitableSource);
}

TEST_F(AviExport, EverySoundFormatPlaysOrIsRefused) {
  AddRawVideoTrack(movie_, kTinyClip.frames(3));
  AddSoundTrack(movie_, Tone(4410, 440, 22050));
  const struct {
    ExportSettings::Sound sound;
    double leastSnr;
  } kCases[] = {{{"twos"_4cc}, 100}, {{"raw "_4cc}, 100},          {{"sowt"_4cc, 22050, 8}, 35},
                {{"fl32"_4cc}, 100}, {{"twos"_4cc, 22050, 8}, 35}, {{"ulaw"_4cc}, 30},
                {{"alaw"_4cc}, 30},  {{"sowt"_4cc, 44100}, 35}};
  for (const auto& [sound, leastSnr] : kCases) {
    SCOPED_TRACE(FourCCText(sound.format) + std::to_string(sound.sampleSize));
    ExportSettings{kRawVideo, sound}.applyTo(exporter_);
    ASSERT_OK(exportMovie());
    parse();
    EXPECT_GT(Snr(Tone(sound.rateHz / 5, 440, sound.rateHz), decodeSound()), leastSnr);
  }
  ExportSettings{kRawVideo, {{"ima4"_4cc}}}.applyTo(exporter_);
  EXPECT_EQ(exportMovie(), Status::WrongFormat);
}

// Every number worked out by hand from the format, the rate, the bits and the channels.
TEST_F(AviExport, TheHeadersTellTheSoundAsItsFormatAndSizeGiveIt) {
  AddRawVideoTrack(movie_, kTinyClip.frames(2));
  AddSoundTrack(movie_, Tone(4410, 440, 22050));
  const struct {
    ExportSettings::Sound sound;
    uint16_t formatTag;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bits;
  } kCases[] = {
      {{"sowt"_4cc, 44100, 16, 2}, 1, 176400, 4, 16},
      {{"raw "_4cc, 11025, 8, 1}, 1, 11025, 1, 8},
      {{"raw "_4cc, 22050, 16, 1}, 1, 44100, 2, 16},  // 16-bit 'raw ' is 'sowt'
      {{"ulaw"_4cc, 8000, 16, 1}, 7, 8000, 1, 8},  // a-law and mu-law samples are bytes, whatever was asked
      {{"alaw"_4cc, 22050, 16, 2}, 6, 44100, 2, 8},
      // Big-endian words tagged as an unknown format would be sound that no reader plays; they are stored as
      // the little-endian words that the PCM tag stands for.
      {{"twos"_4cc, 32000, 16, 2}, 1, 128000, 4, 16},
      // Wide samples keep their size, little-endian: integers under the PCM tag, floats under that of
      // floats. The format says the size, whatever was asked.
      {{"in24"_4cc, 44100, 16, 2}, 1, 264600, 6, 24},
      {{"in32"_4cc, 22050, 16, 1}, 1, 88200, 4, 32},
      {{"fl32"_4cc, 48000, 16, 2}, 3, 384000, 8, 32},
      {{"fl64"_4cc, 8000, 16, 1}, 3, 64000, 8, 64},
  };
  for (const auto& [sound, formatTag, bytesPerSecond, blockAlign, bits] : kCases) {
    SCOPED_TRACE(FourCCText(sound.format) + std::to_string(sound.sampleSize));
    ExportSettings{kRawVideo, sound}.applyTo(exporter_);
    ASSERT_OK(exportMovie());
    const ParsedAvi avi = parse();
    EXPECT_EQ(avi.field("avih", kFlags), 0x10u) << "has an index";
    EXPECT_EQ(avi.field("strh", kQuality, 0), 0xFFFFFFFFu) << "the video's default quality";

    ASSERT_EQ(avi.headers.at("strf").at(1).size(), 18u);
    EXPECT_EQ(avi.field<uint16_t>("strf", 0, 1), formatTag);
    EXPECT_EQ(avi.field<uint16_t>("strf", 2, 1), sound.channels);
    EXPECT_EQ(avi.field("strf", 4, 1), sound.rateHz);
    EXPECT_EQ(avi.field("strf", 8, 1), bytesPerSecond);
    EXPECT_EQ(avi.field<uint16_t>("strf", 12, 1), blockAlign);
    EXPECT_EQ(avi.field<uint16_t>("strf", 14, 1), bits);
    EXPECT_EQ(avi.field<uint16_t>("strf", 16, 1), 0u) << "no extra bytes";

    EXPECT_EQ(avi.field("strh", 0, 1), SwapBytes("auds"_4cc));
    EXPECT_EQ(avi.field("strh", kStreamScale, 1), 1u);
    EXPECT_EQ(avi.field("strh", kStreamRate, 1), sound.rateHz);
    EXPECT_EQ(avi.field("strh", kQuality, 1), 10000u);
    EXPECT_EQ(avi.field("strh", kSampleSize, 1), blockAlign);
  }
}

TEST_F(AviExport, AClientsSoundKeepsItsFormatAndIsCutBetweenFrames) {
  // Six-byte frames, no settings answered, seed 0; and a video chunk of odd size.
  const Samples sound = Noise(3 * 8003);
  const Bytes frame = Random().bytes(33);
  ClientSource ignored = CopiedVideoSource(frame, 1);
  ClientSource video = CopiedVideoSource(frame, 12);
  ClientSource threeChannels = SoundSource(SoundDescription("sowt"_4cc, 8000, 3), AsBytes(sound), 777);
  for (ClientSource* source : {&ignored, &video, &threeChannels}) source->addTo(exporter_);
  EXPECT_EQ(threeChannels.id, 3);
  ASSERT_OK(ExportSources(exporter_, path_));

  const ParsedAvi avi = parse();
  EXPECT_EQ(avi.field("strh", 4), SwapBytes("abcd"_4cc));
  EXPECT_EQ(avi.chunksNamed("00dc").size(), 12u);
  EXPECT_EQ(avi.chunks[0].data, frame);
  for (const ParsedAvi::Chunk& chunk : avi.chunksNamed("01wb")) EXPECT_EQ(chunk.data.size() % 6, 0u);
  EXPECT_EQ(avi.field("strh", kStreamLength, 1), 8003u);
  EXPECT_EQ(decodeSound(), sound);
}

// Chunk k of the sound ends at the integer part of (k + 1) times the sample frames per video frame, a 16.16
// value: the rate over the frame rate, the rate taken in two parts from 32768 Hz up. Where 16.16 cannot hold
// that count, the exact ratio stands in. A chunk can be empty, and the last takes what is left.
std::vector<uint64_t> ChunkFrames(uint32_t rateHz, Fixed frameRate, uint64_t frames) {
  const auto divide = [&](int64_t rate) { return (rate * kFixedOne + frameRate / 2) / frameRate; };
  constexpr int64_t kPart = int64_t{32767} << 16;
  const int64_t rate = int64_t{rateHz} << 16;
  const int64_t perFrame = rateHz < 32768 ? divide(rate) : divide(rate - kPart) + divide(kPart);
  std::vector<uint64_t> chunks;
  for (uint64_t k = 0, written = 0, taken = 0; taken < frames; ++k) {
    const uint64_t target =
        perFrame >= int64_t{32768} << 16 ? (k + 1) * rate / frameRate : (k + 1) * perFrame >> 16;
    chunks.push_back(std::min(target - written, frames - taken));
    taken += chunks.back();
    written = target;
  }
  return chunks;
}

// At 8000 Hz and 24 fps the 16.16 count is 333.33333 (21845333 / 65536), so the third chunk ends at 999, not
// at the exact 1000.
TEST_F(AviExport, EachSoundChunkEndsAtTheSixteenSixteenShareOfItsFrame) {
  struct Row {
    FourCC format;
    uint32_t rateHz;
    int channels;
    int bits;
    double frameRate;
    uint64_t frames;
    const char* decodedAs;
    size_t swapped;  // bytes of each sample that the file holds in the other order
  };
  const Row rows[] = {
      {"raw "_4cc, 8000, 1, 8, 24, 4007, "u8", 1},
      {"sowt"_4cc, 32000, 2, 16, 24, 16001, "s16le", 1},
      {"sowt"_4cc, 22050, 1, 16, 25, 11473, "s16le", 1},
      {"sowt"_4cc, 16000, 1, 16, 30, 8001, "s16le", 1},
      {"in24"_4cc, 44100, 2, 24, 29.97, 44103, "s24le", 3},
      {"fl32"_4cc, 48000, 6, 32, 23.976, 48001, "f32le", 4},
      {"sowt"_4cc, 48000, 2, 16, 1, 96017, "s16le", 1},
      {"raw "_4cc, 100, 1, 8, 120, 100, "u8", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(FourCCText(row.format) + " " + std::to_string(row.rateHz) + " Hz at " +
                 std::to_string(row.frameRate));
    const OwnedComponent exporter = OpenExporter("VfW "_4cc);
    const size_t frameBytes = size_t(row.channels) * row.bits / 8;
    Bytes data = Random().bytes(row.frames * frameBytes);
    // Floats of ordinary size, whatever their bytes.
    if (row.format == "fl32"_4cc)
      for (size_t at = 0; at < data.size(); at += 4) data[at] = (data[at] & 0x80) | 0x3E;
    const uint8_t frame[2] = {};
    ClientSource video = CopiedVideoSource(frame, 12);
    ClientSource sound =
        SoundSource(SoundDescription(row.format, row.rateHz, row.channels, row.bits), data, 1001);
    const Fixed frameRate = FixedFromDouble(row.frameRate);
    ExportSettings{{{kRawVideo.spatial, {.frameRate = frameRate}}}}.applyTo(exporter);
    video.addTo(exporter);
    sound.addTo(exporter);
    ASSERT_OK(ExportSources(exporter, path_));

    std::vector<uint64_t> chunks;
    for (const ParsedAvi::Chunk& chunk : parse().chunksNamed("01wb"))
      chunks.push_back(chunk.data.size() / frameBytes);
    EXPECT_EQ(chunks, ChunkFrames(row.rateHz, frameRate, row.frames));
    // Every sample arrives, in order.
    Bytes expected = data;
    for (size_t at = 0; at < expected.size(); at += row.swapped)
      std::reverse(expected.begin() + static_cast<ptrdiff_t>(at),
                   expected.begin() + static_cast<ptrdiff_t>(at + row.swapped));
    EXPECT_TRUE(decode("-vn -f " + std::string(row.decodedAs)) == expected);
  }
}

// The standard sound settings, noting what they are asked.
struct NotingSoundSettings {
  static constexpr ComponentMatchRecord kWrapped{kStdCompressionType, kStdSoundSubtype, kMakerCode};

  static Status GetInfo(NotingSoundSettings& globals, FourCC type, void* value) {
    asked.push_back(type);
    return StdCompressionGetInfo(globals.inner, type, value);
  }

  static inline std::vector<FourCC> asked;

  ComponentInstance self;
  OwnedComponent inner;
};

// clang-format off
constexpr auto kNotingSoundSettings = RoutineTable<NotingSoundSettings>(
    On<ComponentOpen, OpenWrapping<NotingSoundSettings>>,
    On<ComponentClose, CloseFreeInstanceStorage<NotingSoundSettings>>,
    On<StdCompressionGetInfo, NotingSoundSettings::GetInfo>,
    DelegateTo<&NotingSoundSettings::inner>);
// clang-format on

// The exporter's sound settings are read, format, channels, size, rate and codec settings, before the source
// is asked for its own.
TEST_F(AviExport, TheSoundSettingsAreReadBeforeTheSourceIsAsked) {
  standin::StandInRegisterComponent({{kStdCompressionType, kStdSoundSubtype, 0, 0}},
                                    DispatchComponentCall<kNotingSoundSettings>);
  NotingSoundSettings::asked.clear();
  ClientSource sound = SoundSource(SoundDescription("sowt"_4cc, 8000, 1), AsBytes(Noise(800)), 400);
  sound.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));
  const std::vector<FourCC> read{kSoundFormatSetting, kChannelCountSetting, kSampleSizeSetting,
                                 kSampleRateSetting, kCodecSettingsSetting};
  EXPECT_NE(std::ranges::search(NotingSoundSettings::asked, read).begin(), NotingSoundSettings::asked.end());
  EXPECT_EQ(decodeSound(), Noise(800));
}

TEST_F(AviExport, SoundAndPictureStayTogetherForAnHour) {
  constexpr int kFrames = 107892;
  constexpr uint32_t kRate = 100;
  const uint8_t frame[2] = {};
  ClientSource video = CopiedVideoSource(frame, kFrames * 100);
  video.timeScale = 2997;
  ClientSource sound = SoundSource(SoundDescription("raw "_4cc, kRate, 1, 8), Bytes(3600 * kRate), 5000);
  ExportSettings{{{kRawVideo.spatial, {.frameRate = FixedFromDouble(29.97)}}}}.applyTo(exporter_);
  video.addTo(exporter_);
  sound.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));

  // As a player reckons both times from the headers.
  const ParsedAvi avi = parse();
  const double period = static_cast<double>(avi.field("strh", kStreamScale)) / avi.field("strh", kStreamRate);
  double videoTime = 0;
  double soundTime = 0;
  double widestGap = 0;
  for (const ParsedAvi::Chunk& chunk : avi.chunks) {
    if (chunk.id == "00dc") {
      widestGap = std::max(widestGap, std::abs(videoTime - soundTime));
      videoTime += period;
    } else {
      soundTime += static_cast<double>(chunk.data.size()) / kRate;
    }
  }
  EXPECT_LT(widestGap, period);
  EXPECT_NEAR(videoTime, 3600, 1.01 * period);
  EXPECT_NEAR(soundTime, 3600, 1e-6);
}

TEST_F(AviExport, DifferenceFramesSurviveAnotherFrameRate) {
  const CodedVideo video = CompressVideo({.codecType = "cvid"_4cc}, Clip{64, 48, 0, 0}.frames(12));
  const std::vector<Picture> shown = DecompressVideo(video);
  AddVideoTrack(movie_, video);
  ExportSettings{{{kRawVideo.spatial, {.frameRate = FixedFromInt(5)}}}}.applyTo(exporter_);
  ASSERT_OK(exportMovie());
  // Each frame shows the source frame that is showing at its start.
  EXPECT_EQ(MeanPsnr(decodePictures(64, 48), std::vector{shown[0], shown[3], shown[6], shown[9]}),
            kPsnrOfEqual);

  // A source that ends within the first frame at that rate still gives its one frame.
  const OwnedMovie still = Must(NewMovie());
  AddVideoTrack(still, {Must(DuplicateHandle(video.description)), {video.frames[0]}});
  ASSERT_OK(ExportMovie(exporter_, still, path_));
  EXPECT_EQ(MeanPsnr(decodePictures(64, 48), std::vector{shown[0]}), kPsnrOfEqual);
}

TEST_F(AviExport, ARangeWithAnEmptyEditShowsBlackAndSoundsNothing) {
  const std::vector<Picture> pictures = kTinyClip.frames(4);
  const Samples sound = Noise(4 * 1470);
  ASSERT_OK(HostInsertEmptyTrackSegment(AddRawVideoTrack(movie_, pictures), 80, 40));
  ASSERT_OK(HostInsertEmptyTrackSegment(AddSoundTrack(movie_, sound), 80, 40));
  ExportSettings{kRawVideo, ExportSettings::Sound()}.applyTo(exporter_);
  const FileSpec file = FileSpecOf(path_);
  ASSERT_OK(MovieExporterToFile(exporter_, &file, movie_, nullptr, 40, 120));

  EXPECT_EQ(MeanPsnr(decodePictures(8, 8), std::vector{pictures[1], FlatPicture(8, 8, 0, 0, 0), pictures[2]}),
            kPsnrOfEqual);
  Samples expected(sound.begin() + 1470, sound.begin() + 3 * 1470);
  expected.insert(expected.begin() + 1470, 1470, 0);
  EXPECT_EQ(decodeSound(), expected);
}

TEST_F(AviExport, ProgressIsClosedWhetherTheExportEndsOrIsCancelled) {
  AddRawVideoTrack(movie_, kTinyClip.frames(10));
  AddSoundTrack(movie_, Noise(14700));
  for (const bool withVideo : {true, false}) {
    ExportSettings{withVideo ? std::optional(kRawVideo) : std::nullopt, ExportSettings::Sound()}.applyTo(
        exporter_);
    ProgressLog log{.cancelAtCall = 3};
    ASSERT_OK(MovieExporterSetProgressProc(exporter_, ProgressLog::Proc, &log));
    EXPECT_EQ(exportMovie(), Status::UserCancelled);
    EXPECT_EQ(log.calls.size(), 4u);
    EXPECT_TRUE(log.isOrderly());

    log = {};
    ASSERT_OK(exportMovie());
    ASSERT_TRUE(log.isOrderly());
    EXPECT_NEAR(FixedToDouble(log.calls.rbegin()[1].fraction), 1, 0.001);
    EXPECT_EQ(log.calls[1].operation, ProgressOperation::Export);
  }
}

TEST_F(AviExport, FailuresAreAnsweredAndLeakNothing) {
  AddRawVideoTrack(movie_, kTinyClip.frames(2));
  AddSoundTrack(movie_, Noise(3000));
  FailEachInTurn(
      standin::Fallible::Write, [&] { return exportMovie(); },
      [](Status status) { EXPECT_EQ(status, Status::DiskFull); });
  // Some failures only cost a setting, but a file that counts as written must be whole.
  FailEachInTurn(
      standin::Fallible::Allocation, [&] { return exportMovie(); },
      [&](Status status) {
        if (status != Status::Ok) return;
        EXPECT_EQ(parse().field("avih", kStreamCount), 2u);
        EXPECT_EQ(parse().field("avih", kTotalFrames), 2u);
      });

  EXPECT_EQ(ExportMovie(exporter_, movie_, "/dev/full"), Status::DiskFull) << "fails only when it is flushed";
  EXPECT_EQ(ExportMovie(exporter_, movie_, folder_.file("missing/out.avi")), Status::FileNotFound);
  EXPECT_EQ(MovieExporterFromProceduresToDataRef(exporter_, nullptr, kAliasDataRef), Status::BadParameter);

  ClientSource failing = CopiedVideoSource({}, 5);
  failing.read = [](ExportDataRequest&) { return Status::IoError; };
  failing.addTo(exporter_);
  EXPECT_EQ(ExportSources(exporter_, path_), Status::IoError);
}

// The chunks' list head is written at its place first, then the index at the end, then the file's head and
// last the header list behind it.
TEST_F(AviExport, TheHeadsAndTheIndexAreWrittenInTurnAfterTheChunks) {
  static std::vector<std::pair<uint64_t, uint32_t>> writes;  // offset and size
  writes.clear();
  standin::StandInRegisterComponent({{kDataHandlerType, "sink"_4cc, 0, kDataHandlerWrites}},
                                    [](ComponentCallBlock* block, void*) {
                                      if (block->selector == DataHandlerWrite64.selector) {
                                        writes.emplace_back(FromWord<const uint64_t&>(block->parameters[1]),
                                                            FromWord<uint32_t>(block->parameters[2]));
                                      }
                                      return 0;
                                    });
  ClientSource video = CopiedVideoSource(Bytes(10), 2);
  video.addTo(exporter_);
  const OwnedHandle reference = Must(NewHandle());
  ASSERT_OK(MovieExporterFromProceduresToDataRef(exporter_, reference, "sink"_4cc));
  ASSERT_GE(writes.size(), 4u);
  const auto& [headerListOffset, headerListSize] = writes.back();
  EXPECT_EQ(headerListOffset, 12u);
  EXPECT_EQ(writes.end()[-2], std::pair(uint64_t{0}, 12u));
  const uint64_t chunkList = headerListOffset + headerListSize;
  const auto head = std::ranges::find(writes, std::pair(chunkList, 12u));
  ASSERT_NE(head, writes.end());
  // Two chunks of 10 bytes and their heads, then the index of two entries.
  EXPECT_EQ(std::vector(head + 1, writes.end() - 2),
            (std::vector<std::pair<uint64_t, uint32_t>>{{chunkList + 48, 8}, {chunkList + 56, 32}}));
}

TEST_F(AviExport, AFileThatWouldPass4GiBIsRefused) {
  static uint64_t highestOffset;
  standin::StandInRegisterComponent(
      {{kDataHandlerType, "sink"_4cc, 0, kDataHandlerWrites}}, [](ComponentCallBlock* block, void*) {
        if (block->selector == DataHandlerWrite64.selector) {
          highestOffset =
              FromWord<const uint64_t&>(block->parameters[1]) + FromWord<uint32_t>(block->parameters[2]);
        }
        return 0;
      });
  const Bytes frame(16 << 20);
  ClientSource video = CopiedVideoSource(frame, 300);
  video.addTo(exporter_);
  const OwnedHandle reference = Must(NewHandle());
  EXPECT_EQ(MovieExporterFromProceduresToDataRef(exporter_, reference, "sink"_4cc), Status::OffsetTooLarge);
  EXPECT_EQ(highestOffset / frame.size(), 255u);

  // Slots that would outgrow the file even as empty chunks are refused before a byte is written: a frame
  // of 68 years at 24 a second.
  highestOffset = 0;
  const OwnedComponent exporter = OpenExporter("VfW "_4cc);
  ExportSettings{ExportSettings::Video{kRawVideo.spatial, {.frameRate = FixedFromInt(24)}}, std::nullopt}
      .applyTo(exporter);
  ClientSource endless = CopiedVideoSource({}, 1);
  endless.timeScale = 1;
  endless.end = INT32_MAX;
  endless.read = [](ExportDataRequest& request) {
    request.durationPerSample = INT32_MAX;
    return Status::Ok;
  };
  endless.answer("dura"_4cc, TimeRecord{INT32_MAX, 1});
  endless.addTo(exporter);
  EXPECT_EQ(MovieExporterFromProceduresToDataRef(exporter, reference, "sink"_4cc), Status::OffsetTooLarge);
  EXPECT_EQ(highestOffset, 0u);
}

}  // namespace
}  // namespace kv::test
