// The procedures through which the movie exporter lets others read a movie.
#include "host/properties.h"
#include "movie_io/engine/movie_source.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

// Builds small movies, opens source procedures on them and compares the answers with the samples
// that went in. Source asks the exporter for the procedures; where text, flags or the owner's
// answers matter, tests call NewMovieSourceContext directly and pass a query function in the
// exporter's place. Ranges are in the movie's scale, 600 units a second here, while requests use
// the source's own scale and count from the start of the range. The tests put the movie's contents
// and the exporter's flags in place before they open a source.
constexpr Clip kClip{.width = 16, .height = 12};

// A pair of procedures from selector 256, for as long as it lives.
class Source : public ExportSourceRecord {
 public:
  // Keeps the outcome in status instead of failing, so that tests can look at a refusal. The call
  // fills in the time scale and the procedures that the inherited request() and property() work
  // with.
  Source(ComponentInstance exporter, FourCC kind, const MovieRange& range) : exporter_(exporter) {
    mediaType = kind;
    status = MovieExporterNewGetDataAndPropertiesProcs(exporter, kind, &timeScale, range.movie, range.track,
                                                       range.start, range.duration, &procs.propertyProc,
                                                       &procs.dataProc, &procs.refcon);
  }
  // A copy would dispose of the same procedures a second time.
  Source(const Source&) = delete;
  // Runs for a refused source too, and the result of disposing is dropped.
  ~Source() {
    Ignore(MovieExporterDisposeGetDataAndPropertiesProcs(exporter_, procs.propertyProc, procs.dataProc,
                                                         procs.refcon));
  }

  // Asks for a number of samples at a time in the source's scale. The procedure writes its answer
  // over the request, and a failure comes back as the Result's status.
  Result<ExportDataRequest> samples(TimeValue time, uint32_t count) const {
    ExportDataRequest answer{.timeScale = timeScale, .requestedTime = time, .requestedSampleCount = count};
    KV_TRY(procs.dataProc(procs.refcon, &answer));
    return answer;
  }

  Status status;

 private:
  // Not owned: the exporter has to stay open until the destructor has run.
  ComponentInstance exporter_;
};

Bytes BytesIn(const ExportDataRequest& sample) {
  return {sample.bytes().begin(), sample.bytes().end()};
}

class SourceProcedures : public HostTest {
 protected:
  // The default duration runs far past the end of the movies made here, so it takes in everything
  // from start onwards.
  Source open(FourCC kind, Track track = nullptr, TimeValue start = 0, TimeValue duration = INT32_MAX) {
    // The braces build the Source in the caller's place, as it has no copy or move to return by.
    return {exporter_, kind, {movie_, track, start, duration}};
  }
  void turnOn(FourCC property) { Must(SetProperty<uint8_t>(exporter_, kMovieExporterType, property, 1)); }

  const OwnedMovie movie_ = Must(NewMovie());
  const OwnedComponent exporter_ = OpenExporter(kMovieFileType);
};

TEST_F(SourceProcedures, RefuseWhatTheyCannotRead) {
  EXPECT_EQ(open(kVideoMedia).status, Status::NoSuitableSource);
  EXPECT_EQ(open(kSoundMedia).status, Status::NoSuitableSource);
  // A track that is named outright still has to be of the kind asked for.
  EXPECT_EQ(open(kVideoMedia, AddSoundTrack(movie_, Noise(100))).status, Status::NoSuitableSource);
  AddTrackOfType(movie_, kTextMedia, {"a"}, 10);
  // A text track exists now, so it is the kind itself that this selector refuses.
  // NewMovieSourceContext does read text, as a later test shows.
  EXPECT_EQ(open(kTextMedia).status, Status::BadParameter);
  EXPECT_EQ(Source(exporter_, kSoundMedia, {}).status, Status::BadParameter);
}

TEST_F(SourceProcedures, PassATracksSamplesThroughInItsOwnScale) {
  const CodedVideo video = CompressVideo({.codecType = "cvid"_4cc}, kClip.frames(5));
  // The empty segment moves the five frames to 80 in the movie. The range from 40 to 200 thus
  // begins with 40 empty units, which are 200 in the track's scale of 3000, and lasts 800 in all.
  // The four frames that frco counts are the blank one and three of the video's.
  ASSERT_OK(HostInsertEmptyTrackSegment(AddVideoTrack(movie_, video, {3000, 200}), 0, 80));
  const Source source = open(kVideoMedia, nullptr, 40, 160);
  ASSERT_EQ(source.timeScale, 3000);
  EXPECT_EQ(source.duration(3000), 800);
  EXPECT_EQ(source.property<int64_t>("frco"_4cc), 4);
  EXPECT_EQ(source.property<Fixed>("swid"_4cc), FixedFromInt(16));

  const ExportDataRequest blank = Must(source.request(50));
  EXPECT_EQ(ImageDescriptionOf(blank.description).codecType, kRawImageType);
  const Bytes black = BytesIn(blank);
  EXPECT_EQ(Bytes(black.begin(), black.begin() + 8), Bytes({0xFF, 0, 0, 0, 0xFF, 0, 0, 0})) << "opaque black";
  // The blank lasts until 200, so 150 remain from time 50. Its seed of -1 keeps it apart from the
  // descriptions in the media.
  EXPECT_EQ(std::pair(blank.descriptionSeed, blank.durationPerSample), std::pair(-1, 150));

  // 430 lies 230 into the video, in the second frame of 200. That frame ends at 600, which leaves
  // 170.
  const ExportDataRequest second = Must(source.request(430));
  EXPECT_EQ(BytesIn(second), video.frames[1].bytes);
  EXPECT_EQ(std::tuple(second.descriptionSeed, second.durationPerSample, second.sampleFlags),
            std::tuple(1, 170, 1));

  // The flags are in the longer record around the request, and the procedure is given the address
  // of the request inside it. The duration has to agree with the full answer for the same time.
  LongExportDataRequest timing{.requestFlags = kRequestTimingOnly};
  timing.request.timeScale = 3000;
  timing.request.requestedTime = 430;
  ASSERT_OK(Status(source.procs.dataProc(source.procs.refcon, &timing.request)));
  EXPECT_TRUE(!timing.request.data && !timing.request.description && timing.request.durationPerSample == 170);
  // The end of the range is not part of it: 799 would be the last time with data.
  EXPECT_EQ(source.request(800).status(), Status::EndOfData);
}

TEST_F(SourceProcedures, GiveDescriptionsThatDecodeAlikeOneSeed) {
  const CodedVideo video = CompressVideo({.codecType = kRawImageType}, kClip.frames(1));
  Track track = AddVideoTrack(movie_, video);
  // The two added samples read the first one's bytes again, so only their descriptions tell the
  // three apart.
  const SampleReference sameBytes{0, static_cast<uint32_t>(video.frames[0].bytes.size()), 40};
  ImageDescriptionOf(video.description).name = PString31("Another name");
  ASSERT_OK(
      HostAddMediaSampleReferences(HostGetTrackMedia(track), video.description, 1, &sameBytes, nullptr));
  ImageDescriptionOf(video.description).width = 8;
  ASSERT_OK(
      HostAddMediaSampleReferences(HostGetTrackMedia(track), video.description, 1, &sameBytes, nullptr));
  // Puts the media from 40 to 120, which is the two added samples, behind the first frame.
  ASSERT_OK(HostInsertMediaIntoTrack(track, kNoTime, 40, 80, kFixedOne));

  const Source source = open(kVideoMedia);
  const ExportDataRequest renamed = Must(source.request(40));
  // A new name does not change decoding, so this sample shares seed 1 and comes with the first
  // description, old name included. A new width does, and that sample has seed 3, its
  // description's place in the media, rather than the next unused number.
  EXPECT_EQ(renamed.descriptionSeed, 1);
  EXPECT_NE(ImageDescriptionOf(renamed.description).name.view(), "Another name");
  EXPECT_EQ(Must(source.request(80)).descriptionSeed, 3);
}

TEST_F(SourceProcedures, DrawTheMovieWhenATrackWillNotDo) {
  const std::vector<Picture> pictures = kClip.frames(3);
  Track track = AddRawVideoTrack(movie_, pictures);
  MatrixRecord matrix;
  matrix.m[2][0] = FixedFromInt(5);
  HostSetTrackMatrix(track, matrix);
  // Drawn frames are 32 bits deep and this track's own samples are not, so the depth tells which
  // way was taken.
  const auto isDrawn = [&] {
    const Source source = open(kVideoMedia);
    return ImageDescriptionOf(Must(source.request(0)).description).depth == 32;
  };
  EXPECT_FALSE(isDrawn());
  // A track that is merely shifted by 5 is still passed through. Doubling the height through the
  // movie's matrix is what forces drawing.
  matrix.m[1][1] = 2 * kFixedOne;
  HostSetMovieMatrix(movie_, matrix);
  EXPECT_TRUE(isDrawn());

  HostSetMovieMatrix(movie_, {});
  HostSetMovieTimeValue(movie_, 7);
  HostSetMovieRate(movie_, kFixedOne);
  turnOn("vcom"_4cc);
  {
    // The inner scope disposes of the source before the movie's time, rate and world are compared
    // below.
    const Source source = open(kVideoMedia);
    EXPECT_EQ(HostGetMovieRate(movie_), kFixedOne);  // a copy is drawn, and the movie plays on
    EXPECT_EQ(source.property<int64_t>("frco"_4cc), 3);
    // Time 50 is 10 into the second frame of 40, which leaves 30.
    const ExportDataRequest frame = Must(source.request(50));
    EXPECT_EQ(frame.durationPerSample, 30);
    // Makes a video of one frame from the answer, so that it can be decompressed and compared with
    // the picture that went in.
    CodedVideo drawn{Must(DuplicateHandle(frame.description)), {{BytesIn(frame)}}};
    EXPECT_EQ(Psnr(DecompressVideo(drawn)[0], pictures[1]), kPsnrOfEqual);
  }
  EXPECT_EQ(std::tuple(HostGetMovieTime(movie_), HostGetMovieRate(movie_), HostGetMovieWorld(movie_)),
            std::tuple(7, kFixedOne, nullptr));
}

TEST_F(SourceProcedures, GiveSoundInQuarterSecondsUpToTheEndOfTheRange) {
  const Samples sound = Noise(22050);
  Track first = AddSoundTrack(movie_, sound);
  HostSetMovieRate(movie_, kFixedOne);  // so that it is validated on a copy
  {
    // The sound runs at 22050, so 240 units from 120 are the frames 4410 to 13230. A quarter of a
    // second is 5512.5 frames, rounded up to 5513; the second piece is cut to the 3307 that remain
    // of 8820.
    const Source source = open(kSoundMedia, nullptr, 120, 240);
    // 44100 in 16.16 is too large for a signed 32-bit number, hence the unsigned type. It also
    // differs from the 22050 at which the samples are given.
    EXPECT_EQ(source.property<UnsignedFixed>("apsr"_4cc), 44100u << 16);
    EXPECT_EQ(FromBytes<int16_t>(Must(source.request(0)).bytes()),
              Samples(&sound[4410], &sound[4410 + 5513]));
    EXPECT_EQ(FromBytes<int16_t>(Must(source.request(5513)).bytes()),
              Samples(&sound[4410 + 5513], &sound[13230]));
    EXPECT_EQ(source.request(8820).status(), Status::EndOfData);
  }

  AddSoundTrack(movie_, Noise(48000, 0.5, 2), 48000);
  // With a second track the source is a mix at the higher of the two rates, and apsr follows it.
  const Source mix = open(kSoundMedia);
  EXPECT_EQ(mix.timeScale, 48000);
  EXPECT_EQ(mix.property<UnsignedFixed>("apsr"_4cc), 48000u << 16);
  // Naming the first track leaves the other one out, so its samples come back unchanged.
  const Source alone = open(kSoundMedia, first);
  EXPECT_EQ(FromBytes<int16_t>(Must(alone.samples(0, 100)).bytes()), Samples(&sound[0], &sound[100]));
}

// The fixed procedure narrows the samples to 16 bits at the highest rate in 16.16; the general one keeps
// floats as floats, resampled once, to the rate that the exporter's settings ask for.
TEST_F(SourceProcedures, BringWideSoundDownToWhatOlderConvertersTake) {
  // Six float channels of 4 bytes make the 24 bytes of a frame.
  const AudioStreamFormat wide{96000, kLinearPcmFormat, kPcmIsFloat | kPcmIsPacked, 24, 1, 24, 6, 32};
  const OwnedHandle description = Must(NewSoundDescriptionFromFormat(wide, SoundForm::Version2));
  AddSoundTrack(movie_, description, Bytes(24 * 2401), 2401);
  // The general procedure goes first, because nothing turns smec off again.
  for (const bool fixed : {false, true}) {
    if (fixed) turnOn("smec"_4cc);
    const Source source = open(kSoundMedia);
    const ExportDataRequest piece = Must(source.samples(0, 5000));
    const AudioStreamFormat format = Must(StreamFormatOf(piece.description));
    const uint32_t bits = fixed ? 16 : 32;
    EXPECT_EQ(std::tuple(format.sampleRate, format.channelsPerFrame, format.bitsPerChannel),
              std::tuple(fixed ? 65535 : 44100, 2, bits));
    EXPECT_EQ(format.formatFlags & kPcmIsFloat, fixed ? 0u : kPcmIsFloat);
    // 2401 frames at 96000 are about 1103 at 44100, so the general procedure gives the whole sound
    // at once. The fixed one stops at 1024, although 5000 were asked for and its rate makes about
    // 1639.
    EXPECT_EQ(piece.actualSampleCount, fixed ? 1024u : 1103u);
    EXPECT_EQ(piece.dataSize, 2 * bits / 8 * piece.actualSampleCount);
    // The track is a little longer than its sound, so only the extraction knows the end.
    if (fixed) Must(source.samples(1536, 0));
    EXPECT_EQ(source.samples(2402, 0).status(), Status::EndOfData);
  }
}

TEST_F(SourceProcedures, GiveFloatsOnTheOwnersChannelsForHighResolution) {
  AddSoundTrack(movie_, Samples(100, 8192));
  // Plays the owner: it asks for high resolution, names a stereo format and refuses every other
  // question. The comma operator writes the value before the status is returned.
  const auto query = [](FourCC code, void* value) {
    if (code == "hrau"_4cc) return WriteProperty<uint8_t>(value, 1), Status::Ok;
    if (code == "osbd"_4cc)
      return WriteProperty(value, AudioStreamFormat{.sampleRate = 8000, .channelsPerFrame = 2}), Status::Ok;
    return Status::BadParameter;
  };
  const OwnedSourceContext context =
      Must(NewMovieSourceContext(kSoundMedia, {movie_, nullptr, 0, 600}, 0, query));
  const ExportDataRequest piece =
      Must(ExportSourceRecord{kSoundMedia, 1, context->procs(), 22050}.request(0));
  // Only the channels are taken from the owner's format; the rate stays at 22050 and not at the
  // 8000 it names.
  EXPECT_EQ(Must(StreamFormatOf(piece.description)).sampleRate, 22050);
  // The 100 mono samples fill two channels, and 8192 / 32768 is 0.25.
  EXPECT_EQ(FromBytes<float>(piece.bytes()), std::vector(200, 0.25f));
}

TEST_F(SourceProcedures, ReadSoundThroughTheResourceExporter) {
  // Renders a resource of ten frames for time 0, and of none for any other.
  standin::StandInRegisterComponent(
      {{kMovieExporterType, "snd "_4cc, kSoundMedia, kExportsToHandles}},
      [](ComponentCallBlock* block, void*) {
        // Declares the movie valid, then goes on to the next line, which returns 0.
        if (block->selector == MovieExporterValidate.selector) *FromWord<bool*>(block->parameters[2]) = true;
        if (block->selector != MovieExporterToHandle.selector) return 0;
        const uint32_t frames = FromWord<TimeValue>(block->parameters[3]) == 0 ? 10 : 0;
        // Each stereo frame takes 4 bytes, so ten of them make the 40 bytes expected below.
        const Bytes resource = SoundResource(SoundDescription(0, 22050, 2), frames, Bytes(4 * frames, 7));
        return static_cast<int32_t>(SetHandleContents(FromWord<Handle>(block->parameters[0]), resource));
      });
  AddSoundTrack(movie_, Noise(22050));
  turnOn("smsc"_4cc);
  const Source source = open(kSoundMedia);

  const ExportDataRequest sound = Must(source.request(0));
  EXPECT_EQ(BytesIn(sound), Bytes(40, 7));
  EXPECT_EQ(RecordOf<SoundFormatDescription>(sound.description).format, "twos"_4cc);
  // 50 of the 22050 frames remain, and the component renders none for this time. They are filled
  // with 0x80, the middle of unsigned 8-bit sound, under a 'raw ' description with seed -1.
  const ExportDataRequest silence = Must(source.request(22000));
  EXPECT_EQ(BytesIn(silence), Bytes(50, 0x80));
  EXPECT_EQ(std::pair(silence.descriptionSeed, RecordOf<SoundFormatDescription>(silence.description).format),
            std::pair(-1, "raw "_4cc));
}

TEST_F(SourceProcedures, ReadTextFromItsTracksStartAndCanHideIt) {
  // Two samples of 100 that begin at 50 end at 250, the duration of the range below.
  ASSERT_OK(HostInsertEmptyTrackSegment(AddTrackOfType(movie_, kTextMedia, {"one", "two"}, 100), 0, 50));
  const auto noSettings = [](FourCC, void*) { return Status::BadParameter; };
  const MovieRange all{movie_, nullptr, 0, 250};
  const OwnedSourceContext text = Must(NewMovieSourceContext(kTextMedia, all, 0, noSettings));
  const SourceProcs procs = text->procs();
  ExportDataRequest request{.timeScale = 600};
  // The same request is made twice. Time 0 lies before the text, which the first call reports; the
  // second call gives the first sample.
  EXPECT_EQ(Status(procs.dataProc(procs.refcon, &request)), Status::TimeBeforeTrack);
  ASSERT_OK(Status(procs.dataProc(procs.refcon, &request)));
  EXPECT_EQ(std::tuple(BytesIn(request), request.durationPerSample, request.descriptionSeed),
            std::tuple(Bytes{'o', 'n', 'e'}, 100, 1));

  // With the text hidden, this movie has nothing left to draw.
  EXPECT_EQ(NewMovieSourceContext(kVideoMedia, all, kHideTextTracks, noSettings).status(),
            Status::NoSuitableSource);
  AddRawVideoTrack(movie_, kClip.frames(1));
  const OwnedSourceContext video =
      Must(NewMovieSourceContext(kVideoMedia, all, kHideTextTracks | kAlwaysDrawMovie, noSettings));
  // Drawing takes in the visible tracks, so the frame's width tells whether the text was left out.
  const ExportDataRequest frame = Must(ExportSourceRecord{kVideoMedia, 1, video->procs(), 600}.request(0));
  EXPECT_EQ(ImageDescriptionOf(frame.description).width, 16) << "the text track is 100 wide";
  EXPECT_TRUE(FindTrackOfType(movie_, kTextMedia)) << "it is enabled again";
}

TEST_F(SourceProcedures, AnswerWithTheExportersSettings) {
  AddRawVideoTrack(movie_, kClip.frames(1));
  AddSoundTrack(movie_, Noise(100));
  const OwnedAtomContainer atoms = ExportSettings{kRawVideo, {{"ulaw"_4cc, 8000}}}.atoms();
  // The track is 16 wide, so an answer of 99 can only come from the settings.
  ASSERT_OK(AtomRef(atoms).child("vide"_4cc)->addValue<Fixed>("wdth"_4cc, FixedFromInt(99)));
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, atoms));

  const Source video = open(kVideoMedia);
  EXPECT_EQ(video.property<SpatialSettings>(kSpatialSetting)->codecType, "raw "_4cc);
  Fixed width = 0;
  EXPECT_EQ(video.ask("wdth"_4cc, &width), Status::BadParameter) << "and yet it is written";
  EXPECT_EQ(width, FixedFromInt(99));

  const Source sound = open(kSoundMedia);
  EXPECT_EQ(sound.property<FourCC>(kSoundFormatSetting), "ulaw"_4cc);
  EXPECT_EQ(sound.property<uint8_t>("ucfg"_4cc), 1);
  // A sound source does not answer for the video's compression.
  EXPECT_FALSE(sound.property<SpatialSettings>(kSpatialSetting));
}

}  // namespace
}  // namespace kv::test
