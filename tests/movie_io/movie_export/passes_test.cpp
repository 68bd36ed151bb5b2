// Compressing in several passes.
#include "export_fixture.h"
#include "host/compression_session.h"
#include "host/sample_tables.h"
#include "host/std_image_compression.h"
#include "scripted_codec.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

constexpr uint32_t kAnalyses = kPassNotReadyToOutput;
constexpr uint32_t kTimesOnly = kPassNotReadyToOutput | kPassNeedsNoSourceFrames;

class Passes : public MovieExport {
 protected:
  Passes() {
    source_.answer(kMultiPassSetting, MultiPassSettings{1});
    source_.read = [this, read = source_.read](ExportDataRequest& request) {
      timingRequests_ += reinterpret_cast<LongExportDataRequest&>(request).requestFlags & kRequestTimingOnly;
      return read(request);
    };
    source_.addTo(exporter_);
    watchProgress();
  }

  void tellSize() {
    source_.answer("swid"_4cc, FixedFromInt(48));
    source_.answer("shgt"_4cc, FixedFromInt(32));
  }

  Status runPasses(std::vector<uint32_t> modes) {
    codec_.passModes = std::move(modes);
    codec_.log.clear();
    progress_ = {};
    return ExportSources(exporter_, path_);
  }

  // Each pass is one cycle, which reports where the pass starts.
  std::vector<int> percentages() const {
    std::vector<int> all;
    for (const auto& call : std::span(progress_.calls).subspan(1, progress_.calls.size() - 2))
      all.push_back(FixedMultiply(call.fraction, 100));
    return all;
  }

  ScriptedCodec codec_{"test"_4cc};
  ClientSource source_ = VideoSourceOf(
      {FlatPicture(48, 32, 1, 1, 1), FlatPicture(48, 32, 2, 2, 2), FlatPicture(48, 32, 3, 3, 3)}, "test"_4cc);
  int timingRequests_ = 0;
};

TEST_F(Passes, RunUntilTheCodecIsReadyAndOnlyTheLastWrites) {
  ClientSource other = VideoSourceOf(kSmallClip.frames(3), kRawImageType);
  other.addTo(exporter_);
  source_.answer(kTemporalSetting, TemporalSettings{.frameRate = FixedFromInt(15)});
  for (const bool sizeKnown : {false, true}) {
    if (sizeKnown) tellSize();
    timingRequests_ = 0;
    ASSERT_OK(runPasses({kAnalyses, kTimesOnly, kAnalyses, kPassOutputsFrames}));
    EXPECT_EQ(codec_.log, "(FFF)(ttt)(FFF)(FFF)");
    EXPECT_EQ(std::pair(timingRequests_, codec_.frameCount), std::pair(3, uint64_t{3}));
    EXPECT_EQ(percentages(), (std::vector{0, 10, 20, 30}));
    const OwnedMovie written = reopen();
    for (const int32_t index : {1, 2}) {
      EXPECT_EQ(HostGetMediaSampleCount(HostGetTrackMedia(HostGetMovieIndexedTrack(written, index))), 3);
    }
  }
}

TEST_F(Passes, ACodecThatIsReadyAtOnceStillWritesItsFrames) {
  for (const bool sizeKnown : {false, true}) {
    if (sizeKnown) tellSize();
    ASSERT_OK(runPasses({kPassOutputsFrames}));
    EXPECT_EQ(codec_.log, "(FFF)");
    EXPECT_EQ(FrameDurationsOf(reopen().get()), std::vector(3, 40));
  }
}

// Each pass ends at its start + (1 - start) x share, from where the next starts; the bar shows no more than
// the whole. A share above 1 takes the bar to its end, and the next pass, starting beyond it, back.
TEST_F(Passes, TheCodecMaySayHowMuchOfTheRestAPassTakes) {
  tellSize();
  const struct {
    Fixed share;
    std::vector<int> percentages;
  } kCases[] = {{kFixedOne / 2, {0, 50, 75}}, {kFixedOne * 3 / 2, {0, 100, 75}}};
  for (const auto& [share, percentages] : kCases) {
    codec_.passShare = share;
    ASSERT_OK(runPasses({kAnalyses, kAnalyses, kPassOutputsFrames}));
    EXPECT_EQ(this->percentages(), percentages) << FixedToDouble(share);
  }
}

TEST_F(Passes, TheThirteenthIsTheLast) {
  ASSERT_OK(runPasses({0}));
  EXPECT_EQ(std::ranges::count(codec_.log, '('), 13);
  EXPECT_EQ(FrameDurationsOf(reopen().get()), std::vector(3, 40));
  EXPECT_EQ(runPasses({kAnalyses}), Status::CodecError);
  EXPECT_TRUE(leftNoFile() && progress_.isOrderly());
}

// The session's options are made with the settings in this order, its description is read as soon as it is
// made, and the host's calls between passes carry their 0.
TEST_F(Passes, TheSessionIsMadeAndLedThroughItsPassesInTheHostsTerms) {
  tellSize();
  source_.answer(kCodecManufacturerSetting, kMakerCode);
  source_.answer(kDataRateSetting, DataRateSettings{.bytesPerSecond = 100000});
  HostCallLog log;
  ASSERT_OK(runPasses({kAnalyses, kAnalyses, kPassOutputsFrames}));
  log.stop();

  const auto copies = log.componentCalls(StdCompressionCopySessionOptions.selector);
  ASSERT_EQ(copies.size(), 1u);
  std::vector<std::string> settings;
  for (const auto& call : log.componentCalls(StdCompressionSetInfo.selector)) {
    if (call.at(0) == copies[0][0]) settings.push_back(FourCCText(static_cast<FourCC>(call.at(1))));
  }
  EXPECT_THAT(settings, ::testing::ElementsAre("pref", "sptl", "tprl", "drat", "psfr", "mpes", "bfra", "hard",
                                               "ends", "cmfr", "cdec"));

  const std::vector<int> order =
      log.order(HostCreateCompressionSession, HostGetSessionFirstPassMode, HostGetCompressionSessionProperty);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(std::vector(order.begin(), order.begin() + 3), (std::vector{0, 1, 2}));
  const auto description = log.of(HostGetCompressionSessionProperty).at(0);
  EXPECT_EQ(std::pair(static_cast<FourCC>(description[1]), static_cast<FourCC>(description[2])),
            std::pair(kCompressionSessionClass, kSessionDescriptionProperty));
  EXPECT_EQ(log.of(HostGetSessionFirstPassMode).at(0).at(1), 0u);
  const auto between = log.of(HostProcessBetweenSessionPasses);
  ASSERT_FALSE(between.empty());
  for (const auto& call : between) EXPECT_EQ(call.at(1), 0u);
}

// The samples that a session has written go to the media when its source ends, before the next source's do.
TEST_F(Passes, ASessionsSamplesGoToTheMediaWhenItsSourceEnds) {
  ClientSource other =
      VideoSourceOf({FlatPicture(48, 32, 4, 4, 4), FlatPicture(48, 32, 5, 5, 5)}, "test"_4cc);
  other.addTo(exporter_);
  HostCallLog log;
  ASSERT_OK(runPasses({kPassOutputsFrames}));
  log.stop();
  EXPECT_EQ(log.order(HostCompleteSessionFrames, HostAddSampleTableToMedia, HostGroup2Routine51a),
            (std::vector{0, 1, 0, 1, 2, 2}));
}

// A record copied through a sequence beside a session of several passes writes its frames in the first.
TEST_F(Passes, ASequenceBesideThemWritesInTheFirst) {
  ClientSource copied = VideoSourceOf(kSmallClip.frames(3), 0);
  copied.read = [this, read = copied.read](ExportDataRequest& request) {
    codec_.log += 'c';
    return read(request);
  };
  copied.addTo(exporter_);
  tellSize();
  ASSERT_OK(runPasses({kAnalyses, kAnalyses, kPassOutputsFrames}));
  EXPECT_EQ(codec_.log, "(FFFccc)(FFF)(FFF)");
  EXPECT_EQ(HostGetMediaSampleCount(HostGetTrackMedia(HostGetMovieIndexedTrack(reopen().get(), 2))), 3);
}

// A source that gives no frame has no session, in one pass or in several, and the host is asked all the same
// to complete its frames, which it refuses.
TEST_F(Passes, ASourceWithoutFramesHasNoSessionToCompleteItsFrames) {
  const Status refusal = HostCompleteSessionFrames(nullptr, true, 0);
  for (const uint8_t multipass : {0, 1}) {
    ClientSource empty = VideoSourceOf({FlatPicture(48, 32, 1, 1, 1)}, "test"_4cc);
    empty.end = 0;
    empty.answer(kMultiPassSetting, MultiPassSettings{multipass});
    exporter_ = OpenExporter(kMovieFileType);
    empty.addTo(exporter_);
    HostCallLog log;
    EXPECT_EQ(runPasses({kAnalyses, kPassOutputsFrames}), refusal);
    log.stop();
    const auto completed = log.of(HostCompleteSessionFrames);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(std::pair(completed[0].at(0), completed[0].at(1)), std::pair(uint64_t{0}, uint64_t{1}));
    EXPECT_TRUE(leftNoFile());
  }
}

// The codec is told the frames that the duration holds at the output's rate: the duration over a frame's
// time (the scale over the rate), rounded up.
using PassHint = HostTest;

TEST_F(PassHint, IsTheDurationOverAFramesTimeRoundedUp) {
  constexpr Fixed kNtscRate = 1964114;  // 29.97 to the nearest 1/65536
  const struct {
    Fixed rate;
    TimeScale scale;
    TimeValue duration;
    uint64_t frames;
  } kCases[] = {
      {kNtscRate, 600, 30 * 60 * 600, 53947},  // 53,946.002 frames: a frame is 20.02 units, not 20
      {FixedFromInt(25), 25, 30 * 60 * 25, 45000},
      {FixedFromInt(25), 600, 600, 25},
      {kNtscRate, 30000, 30000, 30},
      {kNtscRate, 600, 10 * 600, 300},  // 299.7 frames
      {FixedFromInt(24), 600, 7 * 25, 7},
  };
  ScriptedCodec codec("test"_4cc);
  for (const auto& [rate, scale, duration, frames] : kCases) {
    const ScratchFolder folder;
    const OwnedComponent exporter = OpenExporter(kMovieFileType);
    ClientSource source = PictureSource({FlatPicture(48, 32, 1, 1, 1)});
    source.timeScale = scale;
    source.answer(kSpatialSetting, SpatialSettings{"test"_4cc, {}, 32, kNormalQuality});
    source.answer(kTemporalSetting, TemporalSettings{.frameRate = rate});
    source.answer(kMultiPassSetting, MultiPassSettings{1});
    source.answer("dura"_4cc, TimeRecord{duration, scale});
    source.addTo(exporter);
    codec.passModes = {kPassOutputsFrames};
    ASSERT_OK(ExportSources(exporter, folder.file("out.mov")));
    EXPECT_EQ(codec.frameCount, frames) << FixedToDouble(rate) << " fps in " << scale;
  }
}

}  // namespace
}  // namespace kv::test
