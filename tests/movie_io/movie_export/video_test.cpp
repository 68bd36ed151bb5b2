// Video tracks, through sessions and through sequences.
#include "export_fixture.h"
#include "host/routine_table.h"
#include "movie_io/engine/session_decoder.h"
#include "scripted_codec.h"
#include "standin/effects/effects.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

constexpr FourCC kCvid = "cvid"_4cc;

// Raw output loses nothing, so tests that change only the rate can compare whole pictures for
// equality.
ExportSettings RawAt(int framesPerSecond) {
  return {ExportSettings::Video{kRawVideo.spatial, {.frameRate = FixedFromInt(framesPerSecond)}}};
}

TEST_P(BothVideoPaths, RawIsPixelExactAndReportsItsProgress) {
  const std::vector<Picture> pictures = Clip{.width = 37, .height = 21}.frames(20);
  AddRawVideoTrack(movie_, pictures);
  watchProgress();
  const OwnedMovie written = exported({});
  EXPECT_EQ(FramesOf(written), pictures);
  EXPECT_EQ(FrameDurationsOf(written), std::vector(20, 40));
  EXPECT_TRUE(progress_.isOrderly());
  // The source has 20 frames of 40 units, 800 in all. The last call but one must stand at 600 of
  // them, a fraction of 0.75.
  EXPECT_EQ(progress_.calls.end()[-2].fraction, FixedFromDouble(600.0 / 800));
}

TEST_P(BothVideoPaths, CompressesAtAnotherSizeWithKeyFramesAndOneDescription) {
  AddRawVideoTrack(movie_, Clip{.width = 96, .height = 64, .panX = 2, .panY = 0}.frames(20));
  // A raw export at the same size is the reference, so the PSNR below measures the loss of the
  // codec and not that of the scaling.
  const std::vector<Picture> scaled = FramesOf(exported({.size = Rect::OfSize(48, 32)}).get());
  const ExportSettings::Video cvid{{kCvid, {}, 24, kHighQuality}, {kHighQuality, 0, 8}};
  const OwnedMovie written = exported({.codecs{cvid}, .size = Rect::OfSize(48, 32)});
  EXPECT_EQ(BoxOf(written), Rect::OfSize(48, 32));
  EXPECT_GT(MeanPsnr(FramesOf(written), scaled), 27);
  EXPECT_EQ(HostGetMediaSampleDescriptionCount(MediaOf(written, kVideoMedia)), 1);
  // The key frame interval is 8, so samples 0 and 8 are key frames, with flags of 0, and sample 1
  // is a difference frame.
  const std::vector<StoredSample> samples = VideoSamplesOf(written);
  EXPECT_EQ(std::tuple(samples[0].flags, samples[1].flags, samples[8].flags),
            std::tuple(0, kSampleNotKey, 0));
  EXPECT_TRUE(RunFfmpeg("-i '" + path_ + "' -f null -").clean());
}

TEST_P(BothVideoPaths, AnotherFrameRateNeitherSkipsNorRepeatsADifferenceFrame) {
  const CodedVideo video =
      CompressVideo({.codecType = kCvid}, Clip{.width = 48, .height = 32, .panX = 0, .panY = 0}.frames(9));
  // Without a difference frame among those passed over, the test would prove nothing: each frame
  // could be decoded on its own.
  ASSERT_FALSE(video.frames[2].isKey());
  const std::vector<Picture> decoded = DecompressVideo(video);
  // The nine frames last 40 units each at 600 a second, which is 15 frames a second. At 5 a second
  // an output frame lasts 120 units, so the starts 0, 120 and 240 fall on source frames 0, 3 and
  // 6.
  AddVideoTrack(movie_, video);
  // Each output frame shows the source frame that is showing at its start.
  EXPECT_EQ(FramesOf(exported({RawAt(5)}).get()), (std::vector{decoded[0], decoded[3], decoded[6]}));
  // At 30 a second an output frame lasts 20 units, so each source frame is shown twice and 9
  // become 18. Decoding a difference frame a second time would alter the repeated picture.
  const std::vector<Picture> doubled = FramesOf(exported({RawAt(30)}).get());
  ASSERT_EQ(doubled.size(), 18u);
  for (size_t i = 0; i < doubled.size(); ++i) EXPECT_EQ(doubled[i], decoded[i / 2]) << i;

  // A source that ends within the first frame at that rate still gives its one frame.
  movie_ = Must(NewMovie());
  // One frame of 40 units is shorter than the 120 units of a slot at 5 frames a second.
  AddVideoTrack(movie_, {Must(DuplicateHandle(video.description)), {video.frames[0]}});
  EXPECT_EQ(FramesOf(exported({RawAt(5)}).get()), std::vector{decoded[0]});
}

// A last frame of 1/90000 s, less than a unit of a new movie's scale, still begins before the movie ends.
TEST_P(BothVideoPaths, AShortLastFrameStaysInTheMovie) {
  HostSetMovieTimeScale(movie_, 90000);
  const Track track = AddRawVideoTrack(movie_, kSmallClip.frames(3), {90000, 3000});
  // Three frames of 3000 units end at 9000. Cutting 2999 units from 6001 on leaves the third
  // frame, which starts at 6000, with a single unit. At 600 units a second it starts at 40 and
  // ends just after, so a duration rounded down to 40 would lose it.
  ASSERT_OK(HostDeleteTrackSegment(track, 6001, 2999));
  exported({});
  // ffprobe decodes the frames to count them, so a frame that is stored but lies outside the
  // movie's edit is missed here.
  const ProgramRun probe = RunProgram(
      "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + path_ + "'");
  EXPECT_EQ(probe.text(), "3\n") << probe.errors;
}

TEST_P(BothVideoPaths, FollowsAChangeOfDescriptionAndFillsAnEmptyEdit) {
  const std::vector<Picture> pictures = kSmallClip.frames(2);
  const CodedVideo second = CompressVideo({.codecType = kCvid}, pictures);
  const Track track = AddRawVideoTrack(movie_, pictures);
  const Media media = HostGetTrackMedia(track);
  const OwnedHandle frame = Must(NewHandleFrom(second.frames[0].bytes));
  ASSERT_OK(HostBeginMediaEdits(media));
  // The two raw frames take up 0 to 80 of the media, so this sample, with its own description,
  // lands at media time 80.
  ASSERT_OK(
      HostAddMediaSample(media, frame, 0, BytesOf(frame).size(), 40, second.description, 1, 0, nullptr));
  // The track ends at 80 and the new segment starts at 100, which leaves an empty edit of 20
  // units. It must come out as one black frame of that length.
  ASSERT_OK(HostInsertMediaIntoTrack(track, 100, 80, 40, kFixedOne));

  const OwnedMovie written = exported({});
  EXPECT_EQ(FrameDurationsOf(written), (std::vector{40, 40, 20, 40}));
  EXPECT_EQ(FramesOf(written), (std::vector{pictures[0], pictures[1], FlatPicture(48, 32, 0, 0, 0),
                                            DecompressVideo(second)[0]}));
}

TEST_P(BothVideoPaths, AnEffectRunsOverTheWholeDuration) {
  const std::vector flat(4, FlatPicture(16, 8, 200, 100, 40));
  for (const int16_t depth : {24, 32}) {  // the one is decoded first, and the other is not
    // A new movie for each depth keeps the track of the round before out of the export.
    movie_ = Must(NewMovie());
    AddVideoTrack(movie_,
                  CompressVideo({.codecType = kRawImageType, .depth = depth, .temporalQuality = 0}, flat));
    // The fade follows the start time of each frame over the whole duration: 0, 1/4, 2/4 and 3/4.
    // The red value of 200 thus gives 0, 50, 100 and 150, and full strength is not reached.
    EXPECT_EQ(FramesOf(exported({.effect = standin::kFadeInEffect}).get()),
              (std::vector{FlatPicture(16, 8, 0, 0, 0), FlatPicture(16, 8, 50, 25, 10),
                           FlatPicture(16, 8, 100, 50, 20), FlatPicture(16, 8, 150, 75, 30)}));
  }
}

TEST_P(BothVideoPaths, AFrameThatCannotBeDecodedOrEncodedEndsTheExport) {
  for (const FourCC codecType : {kCvid, kRawImageType}) {
    CodedVideo video = CompressVideo({.codecType = codecType}, kSmallClip.frames(3));
    // Seven bytes are too few for a picture of this size. The two frames before it are intact, so
    // the export fails midway and not at its start.
    video.frames[2].bytes.resize(7);
    movie_ = Must(NewMovie());
    AddVideoTrack(movie_, video);
    apply({});
    EXPECT_EQ(run(), Status::BadCodecData);
  }

  ScriptedCodec codec("test"_4cc);
  // The source frames are good this time, and it is the compressor that refuses one.
  codec.failsAtFrame = 1;
  movie_ = Must(NewMovie());
  AddVideoTrack(movie_, CompressVideo({.codecType = kCvid}, kSmallClip.frames(3)));
  apply({{ExportSettings::Video{{"test"_4cc}}}});
  EXPECT_EQ(run(), Status::CodecCannotDo);
  EXPECT_TRUE(leftNoFile());
}

TEST_P(BothVideoPaths, ADroppedFrameLengthensTheOneBefore) {
  const ScriptedCodec codec("test"_4cc);
  const Picture red = FlatPicture(4, 4, 255, 0, 0);
  const Picture blue = FlatPicture(4, 4, 0, 0, 255);
  // The scripted codec reports a frame as unchanged when its first pixel equals the one before.
  // Red is therefore stored once for 3 * 40 = 120 units and blue once for 2 * 40 = 80, with each
  // pixel's alpha byte first.
  ClientSource source = VideoSourceOf({red, red, red, blue, blue}, "test"_4cc);
  source.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));
  EXPECT_EQ(VideoSamplesOf(reopen().get()),
            (std::vector<StoredSample>{{{255, 255, 0, 0}, 120}, {{255, 0, 0, 255}, 80}}));
}

TEST_P(BothVideoPaths, ChunksStartAtTheAlignmentThatADecompressorAsksFor) {
  standin::StandInRegisterComponent({{kImageDecompressorType, "fake"_4cc}},
                                    [](ComponentCallBlock* block, void*) {
                                      // Other selectors return 0 without filling in anything; just
                                      // this one supplies the two sizes.
                                      if (block->selector != ImageDecompressorSelector54.selector) return 0;
                                      *FromWord<uint32_t*>(block->parameters[3]) = 10000;
                                      *FromWord<uint32_t*>(block->parameters[4]) = 3000;
                                      return 0;
                                    });
  AddRawVideoTrack(movie_, kSmallClip.frames(5));  // of 4608 bytes each
  exported({});
  // Two frames make 9216 bytes, and a third would pass 10000, so a chunk holds two. The first
  // chunk fills 4096 to 13312 and the next starts at 16384, then 28672: the starts are multiples
  // of 4096, the next power of two above the 3000 asked for.
  EXPECT_EQ(RunProgram("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + path_ + "'").text(),
            "4096\n8704\n16384\n20992\n28672\n");
}

TEST_F(MovieExport, CopiesFramesWithTheirFlagsAndTimesWhenTheCodecAlreadyFits) {
  AddVideoTrack(movie_, CompressVideo({.codecType = kCvid, .keyFrameRate = 7}, kSmallClip.frames(20)));
  setFlag("vseq"_4cc, true);
  // The quality and the rate of 10 differ from the source on purpose: frames that are copied must
  // keep their own times and flags all the same.
  const ExportSettings::Video cvid{{kCvid, {}, 24, kLowQuality}, {.frameRate = FixedFromInt(10)}};
  for (const bool fastSave : {false, true}) {
    EXPECT_EQ(VideoSamplesOf(exported({.codecs{cvid}, .fastSave = fastSave, .transcodes = true}).get()),
              VideoSamplesOf(movie_));
  }
  // Every slot that starts inside the source's 800 units is written, and the last ends with the source.
  std::vector<int> durations(13, 60);
  // The new size rules out a copy, so the rate of 10 now applies with slots of 60 units. 13 * 60 =
  // 780, and the last slot gets the remaining 20.
  durations.push_back(20);
  EXPECT_EQ(
      FrameDurationsOf(exported({.codecs{cvid}, .transcodes = true, .size = Rect::OfSize(24, 16)}).get()),
      durations);
}

// A codec type that no compressor has ends the set-up there, without an error: the source is asked nothing
// more. What fails is the compression that follows, and it leaves no file: a sequence finds no codec, and the
// standard compression copies no session options, which the set-up did not go on to allow.
TEST_P(BothVideoPaths, ACodecThatIsNotThereFailsTheCompressionAndLeavesNoFile) {
  const Status expected = GetParam() ? Status::NoCodec : Status::BadParameter;
  // The result must not depend on whether the source states its size.
  for (const bool sizeKnown : {false, true}) {
    ClientSource source = VideoSourceOf(kSmallClip.frames(2), "none"_4cc);
    source.answer(kMultiPassSetting, MultiPassSettings{1});
    if (sizeKnown) source.answer("wdth"_4cc, FixedFromInt(48));
    if (sizeKnown) source.answer("hegt"_4cc, FixedFromInt(32));
    // Each round needs a new exporter, since the last one still holds its source. The flag belongs
    // to the exporter and so is set again.
    exporter_ = OpenExporter(kMovieFileType);
    setFlag("vseq"_4cc, GetParam());
    source.addTo(exporter_);
    EXPECT_EQ(ExportSources(exporter_, path_), expected) << sizeKnown;
    EXPECT_TRUE(leftNoFile());
    for (const FourCC later : {"psfr"_4cc, "mpes"_4cc, "bfra"_4cc, "hard"_4cc, "ends"_4cc, "swid"_4cc})
      EXPECT_THAT(source.asked, ::testing::Not(::testing::Contains(later))) << FourCCText(later);
  }
}

// The set-up asks the source its questions in this order, and the export loop then asks for the duration.
TEST_P(BothVideoPaths, TheSetUpAsksTheSourceInItsOrder) {
  ClientSource source = VideoSourceOf(kSmallClip.frames(2), kRawImageType);
  source.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));
  std::vector<std::string> expected{"ucfg", "dint", "wdth", "hegt", "sptl", "tprl", "drat",
                                    "cmfr", "cdec", "pasp", "clap", "iflt", "dura", "trnc"};
  // The session path asks these further questions, which the sequence path leaves out.
  if (!GetParam()) {
    for (const char* code : {"psfr", "mpes", "bfra", "hard", "ends", "swid", "shgt"})
      expected.emplace_back(code);
  }
  expected.emplace_back("dura");
  // Only the leading questions are compared, as more may follow. The check also keeps first()
  // below from reaching past the end of the list.
  ASSERT_GE(source.asked.size(), expected.size());
  std::vector<std::string> asked;
  for (const FourCC code : std::span(source.asked).first(expected.size())) asked.push_back(FourCCText(code));
  EXPECT_EQ(asked, expected);
}

// The sequence that decodes the frames is told to deinterlace them with its flag 0x400.
TEST_F(MovieExport, ADeinterlacingExportHasTheSequenceDeinterlace) {
  // The source codec differs from the jpeg output, so the frames cannot be copied and a decoding
  // sequence has to be set up.
  AddVideoTrack(movie_, CompressVideo({.codecType = kCvid}, kSmallClip.frames(2)));
  setFlag("vseq"_4cc, true);
  for (const bool deinterlace : {false, true}) {
    setFlag("dint"_4cc, deinterlace);
    HostCallLog log;
    exported({.codecs{ExportSettings::Video{{"jpeg"_4cc, {}, 24, kNormalQuality}}}, .transcodes = true});
    log.stop();
    const auto flags = log.of(HostSetDecompressionSequenceFlags);
    // Exactly one call is expected, even without deinterlacing, when the flags are set to 0.
    // Argument 1 of the call holds them.
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].at(1), deinterlace ? 0x400u : 0u);
  }
}

// The references go to the media with the compressor's description as it stands, with the frame size that
// the codec left in it. The movie's own media shows it when the exporter tells the client of its tracks.
TEST_F(MovieExport, ASequenceAddsItsSamplesWithTheDescriptionAsTheCodecLeftIt) {
  ScriptedCodec codec("test"_4cc);
  codec.describesFrameSize = true;
  ClientSource source = VideoSourceOf(kSmallClip.frames(2), "test"_4cc);
  setFlag("vseq"_4cc, true);
  source.addTo(exporter_);
  // Static because the callback converts to a plain function pointer and so can capture nothing.
  // The reset below keeps a repeated run from passing on an old value.
  static uint32_t described;
  described = 0;
  struct {
    void (*proc)(FourCC, Movie, ComponentInstance, Handle, FourCC, RefCon);
    RefCon refcon;
  } callback{[](FourCC code, Movie movie, ComponentInstance, Handle, FourCC, RefCon) {
               // Other notices are ignored; the description is read at this one, while the movie
               // being written is still at hand.
               if (code != "trax"_4cc) return;
               const OwnedHandle description = Must(NewHandle());
               Must(HostGetMediaSampleDescription(MediaOf(movie, kVideoMedia), 1, description));
               described = ImageDescriptionOf(description).dataSize;
             },
             nullptr};
  ASSERT_OK(SetProperty(exporter_, kMovieExporterType, "stgr"_4cc, callback));
  ASSERT_OK(ExportSources(exporter_, path_));
  EXPECT_EQ(described, 4u);
}

// A session's writer lets go of its effect and its pool of pictures before the session.
TEST_F(MovieExport, ASessionIsReleasedAfterItsEffectAndPool) {
  AddVideoTrack(movie_, CompressVideo({.codecType = kRawImageType, .depth = 32, .temporalQuality = 0},
                                      std::vector(2, FlatPicture(16, 8, 200, 100, 40))));
  setFlag("vseq"_4cc, false);
  HostCallLog log;
  exported({.effect = standin::kFadeInEffect});
  log.stop();
  // The log gives the calls as indexes into this argument list: 0 ends an image sequence, 1
  // releases the pool, 2 is HostGroup3Routine130 and 3 releases the session.
  const std::vector<int> order = log.order(HostEndImageSequence, HostReleasePixelBufferPool,
                                           HostGroup3Routine130, HostReleaseCompressionSession);
  const auto session = std::ranges::find(order, 2);
  // Guards the iterator range below. It also fails when 2 is not found, because session then
  // equals end(). Only the calls around it are compared, so others may come earlier or later.
  ASSERT_TRUE(session - order.begin() >= 2 && order.end() - session >= 2);
  EXPECT_EQ(std::vector(session - 2, session + 2), (std::vector{0, 1, 2, 3}));
}

TEST_F(MovieExport, CopiesTheFramesOfASourceThatNamesNoCodec) {
  const std::vector<Picture> pictures = kSmallClip.frames(2);
  // A codec type of 0 stands for no codec, so the stored bytes must equal the ARGB data that the
  // source handed over.
  ClientSource source = VideoSourceOf(pictures, 0);
  source.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, path_));
  EXPECT_EQ(VideoSamplesOf(reopen().get()),
            (std::vector<StoredSample>{{pictures[0].argb, 40}, {pictures[1].argb, 40}}));
}

TEST_F(MovieExport, TranscodesWhereATranscoderCopesAndElseCompresses) {
  // Both are static so that the transcoder, which must convert to a plain function pointer, can
  // reach them without a capture. converted must also stay valid after the call that hands out its
  // address.
  static Status conversion;
  static uint8_t converted[] = {1, 2, 3};
  const auto transcoder = [](ComponentCallBlock* block, void*) {
    // Begin hands over a description of the output, and release() passes its ownership to the
    // caller.
    if (block->selector == ImageTranscoderBegin.selector) {
      *FromWord<Handle*>(block->parameters[1]) =
          Must(NewImageDescription({.codecType = kCvid, .width = 48, .height = 32, .depth = 24})).release();
    }
    if (block->selector != ImageTranscoderConvert.selector) return 0;
    *FromWord<uint8_t**>(block->parameters[2]) = converted;
    *FromWord<int32_t*>(block->parameters[3]) = sizeof converted;
    return static_cast<int32_t>(conversion);
  };
  standin::StandInRegisterComponent({{kImageTranscoderType, kRawImageType, kCvid}}, transcoder);
  const std::vector<Picture> pictures = kSmallClip.frames(2);
  AddRawVideoTrack(movie_, pictures);
  setFlag("vseq"_4cc, true);
  const MovieSettings settings{.codecs{ExportSettings::Video{{kCvid, {}, 24, kHighQuality}}},
                               .transcodes = true};

  conversion = Status::Ok;
  // The three bytes are no real frame, so the stored samples are compared and nothing is decoded.
  EXPECT_EQ(VideoSamplesOf(exported(settings).get()), std::vector(2, StoredSample{{1, 2, 3}, 40}));
  // The transcoder still opens and begins, but now refuses to convert. The export has to fall back
  // on compressing, and the decoded pictures show that it did.
  conversion = Status::CodecCannotDo;
  EXPECT_GT(MeanPsnr(FramesOf(exported(settings).get()), pictures), 27);
}

TEST(FieldDecodeOptions, OneFieldOfDvServesForHalfTheHeight) {
  const auto options = [](FourCC codecType, int height) {
    const FieldDecodeOptions chosen = GetFieldDecodeOptions({.codecType = codecType, .height = 480}, height);
    return std::pair(chosen.accuracy, chosen.singleField);
  };
  // Half of the 480 lines is the limit: at 240 one field has enough lines, at 241 it falls one
  // short. jpeg gets the full decode even at 240, so the height alone does not decide.
  EXPECT_EQ(options("dvc "_4cc, 240), std::pair(0x3FFu, true));
  EXPECT_EQ(options("dvc "_4cc, 241), std::pair(0x400u, false));
  EXPECT_EQ(options("jpeg"_4cc, 240), std::pair(0x400u, false));
}

}  // namespace
}  // namespace kv::test
