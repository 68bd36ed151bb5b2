// The export as a whole: the file, fast save, progress and failures.
#include "base/atoms.h"
#include "export_fixture.h"

namespace kv::test {
namespace {

using standin::Fallible;

constexpr ExportSettings kRawAndPcm{kRawVideo, ExportSettings::Sound{"twos"_4cc, 22050, 16, 2}};

class ExportLoop : public MovieExport {
 protected:
  ExportLoop() {
    AddRawVideoTrack(movie_, pictures_);
    AddSoundTrack(movie_, sound_, 22050, 2);
  }

  std::string topAtoms() const {
    const Bytes file = ReadFile(path_);
    std::string types;
    AtomWalker atoms(file);
    while (const auto atom = atoms.next())
      types.append(reinterpret_cast<const char*>(atom->payload.data()) - 4, 4) += ' ';
    return atoms.rest().empty() ? types : "damaged";
  }

  const std::vector<Picture> pictures_ = kSmallClip.frames(18);
  const Samples sound_ = Noise(2 * 26460);  // as long as the pictures
};

TEST_F(ExportLoop, KeepsEveryPixelAndSampleInBothBuildsWithAndWithoutFastSave) {
  Bytes rgb;
  for (const Picture& picture : pictures_) std::ranges::copy(ToRgb(picture), std::back_inserter(rgb));
  for (const FourCC build : {kMakerCode, "smgr"_4cc}) {
    for (const bool fastSave : {false, true}) {
      useBuild(build);
      const OwnedMovie written = exported({kRawAndPcm, fastSave});
      EXPECT_EQ(HostGetMovieDuration(written), 720);
      EXPECT_EQ(FramesOf(written), pictures_);
      EXPECT_EQ(ExtractSound(written, 22050, 2), sound_);
      EXPECT_EQ(topAtoms(), fastSave ? "ftyp free moov wide mdat " : "ftyp free wide mdat moov ");

      const ProgramRun video = RunFfmpeg("-i '" + path_ + "' -an -f rawvideo -pix_fmt rgb24 -");
      EXPECT_TRUE(video.clean()) << video.errors;
      EXPECT_TRUE(video.output == rgb);
      EXPECT_TRUE(RunFfmpeg("-i '" + path_ + "' -vn -f s16le -").output == AsBytes(sound_));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
    }
  }
}

TEST_F(ExportLoop, WritesARangeAndCutsTheLastFrameAtItsEnd) {
  apply({kRawAndPcm});
  const FileSpec file = FileSpecOf(path_);
  ASSERT_OK(MovieExporterToFile(exporter_, &file, movie_, nullptr, 120, 100));
  const OwnedMovie written = reopen();
  EXPECT_EQ(HostGetMovieDuration(written), 100);
  EXPECT_EQ(FramesOf(written), std::vector(pictures_.begin() + 3, pictures_.begin() + 6));
  EXPECT_EQ(ExtractSound(written, 22050, 2),
            Samples(sound_.begin() + 2 * 4410, sound_.begin() + 2 * (4410 + 3675)));
}

TEST_F(ExportLoop, InterleavesSoundAndPictureByHalfSeconds) {
  exported({kRawAndPcm});
  const ProgramRun packets = RunProgram("ffprobe -v error -show_entries packet=codec_type,pos -of csv=p=0 '" +
                                        path_ + "' | sort -t, -k2 -n | cut -c1 | uniq | tr -d '\\n'");
  EXPECT_EQ(packets.text(), "avavav");
}

TEST_F(ExportLoop, RefusesAMovieWithNothingToExport) {
  const FileSpec file = FileSpecOf(path_);
  EXPECT_EQ(MovieExporterToFile(exporter_, &file, nullptr, nullptr, 0, 1), Status::NoSourceReference);
  EXPECT_EQ(MovieExporterFromProceduresToDataRef(exporter_, nullptr, kAliasDataRef), Status::BadParameter);
  apply({{.video = ExportSettings::Video{{"none"_4cc}}}});
  EXPECT_EQ(run(), Status::NoCodec);
  HostSetTrackEnabled(FindTrackOfType(movie_, kVideoMedia), false);
  EXPECT_EQ(run(), Status::NoSuitableSource);
  EXPECT_TRUE(leftNoFile());
}

TEST_F(ExportLoop, AFastSaveIsOneProgressBarWithItsRewriteInTheLastFifth) {
  watchProgress();
  exported({kRawAndPcm, true});
  ASSERT_TRUE(progress_.isOrderly());
  for (const auto& [phase, operation, fraction] : progress_.calls) {
    EXPECT_EQ(fraction > 0xCCCC, operation == ProgressOperation::Rewrite) << fraction;
  }
  EXPECT_EQ(progress_.calls[2].fraction, FixedFromDouble(0.8 * 300 / 720));
  EXPECT_EQ(std::ranges::count(progress_.calls, 0xCCCC, &ProgressLog::Call::fraction), 1);
  EXPECT_EQ(progress_.calls.end()[-2].fraction, kFixedOne);
}

TEST_F(ExportLoop, ACancelAtAnyUpdateLeavesNoFileAndClosesTheProgress) {
  watchProgress();
  for (const bool fastSave : {false, true}) {
    progress_ = {};
    exported({kRawAndPcm, fastSave});
    std::filesystem::remove(path_);
    for (size_t call = 2, count = progress_.calls.size(); call < count; ++call) {
      if (fastSave && call == 5) continue;  // stands for the first part's close, which cannot stop anything
      progress_ = {.cancelAtCall = call};
      EXPECT_EQ(run(), Status::UserCancelled) << call;
      EXPECT_TRUE(progress_.isOrderly() && leftNoFile()) << call;
    }
  }
}

TEST_P(BothVideoPaths, AFailedWriteOrAllocationLeavesNoFileAndNoLeak) {
  const std::vector<Picture> pictures = kSmallClip.frames(2);
  AddVideoTrack(movie_, CompressVideo({.codecType = "cvid"_4cc}, pictures));
  AddSoundTrack(movie_, Noise(2000));
  setFlag("smec"_4cc, GetParam());
  apply({kRawAndPcm, true});
  FailEachInTurn(
      Fallible::Write, [&] { return run(); },
      [&](Status status) {
        EXPECT_EQ(status, Status::DiskFull);
        EXPECT_TRUE(leftNoFile());
      });
  std::filesystem::remove(path_);
  // Some questions may go unanswered without harm.
  FailEachInTurn(
      Fallible::Allocation, [&] { return run(); },
      [&](Status status) {
        if (status == Status::Ok) std::filesystem::remove(path_);
        EXPECT_TRUE(leftNoFile());
      });
}

TEST_F(ExportLoop, AHintedSaveHandsTheTemporaryMovieToTheHintExporter) {
  HintExporter::Register();
  useBuild(kMakerCode);
  watchProgress();
  EXPECT_EQ(FramesOf(exported({kRawAndPcm, true, 3}).get()), pictures_);
  EXPECT_TRUE(HintExporter::toldSelfContained && progress_.isOrderly());
  EXPECT_EQ(progress_.calls.end()[-2].fraction, kFixedOne);

  HintExporter::refusal = Status::Unsupported;
  EXPECT_EQ(run(), Status::Unsupported);
  EXPECT_TRUE(leftNoFile());
}

TEST_F(ExportLoop, TakesAClientsSourcesTimeScaleAndTrackCallback) {
  ClientSource video = VideoSourceOf(pictures_, kRawImageType);
  ClientSource text{kTextMedia, 600};
  video.addTo(exporter_);
  text.addTo(exporter_);
  const auto timeScale = [](RefCon, int32_t, FourCC, void* value) -> ShortStatus {
    return AnswerProperty(TimeScale{1500}, value, nullptr);
  };
  ASSERT_OK(MovieExporterSetGetMoviePropertyProc(exporter_, timeScale, nullptr));

  using Calls = std::vector<std::pair<FourCC, int32_t>>;
  Calls calls;
  struct {
    void (*proc)(FourCC, Movie, ComponentInstance, Handle, FourCC, RefCon);
    RefCon refcon;
  } callback{[](FourCC code, Movie movie, ComponentInstance, Handle, FourCC, RefCon log) {
               static_cast<Calls*>(log)->emplace_back(code, HostGetMovieTrackCount(movie));
             },
             &calls};
  ASSERT_OK(SetProperty(exporter_, kMovieExporterType, "stgr"_4cc, callback));
  watchProgress();

  ASSERT_OK(ExportSources(exporter_, path_));
  EXPECT_EQ(calls, (Calls{{"empt"_4cc, 0}, {"trax"_4cc, 1}}));
  EXPECT_EQ(HostGetMovieDuration(reopen().get()), 1800);
  EXPECT_TRUE(progress_.calls.empty()) << "the text source does not tell its duration";
}

TEST_F(ExportLoop, MarksVideoMediaForDeinterlacingOnlyWhileItRuns) {
  static Media media;
  static uint32_t during;
  media = MediaOf(movie_, kVideoMedia);
  HostSetMediaOptionFlags(media, 1, 1);
  setFlag("dint"_4cc, true);
  const auto look = [](Movie, ProgressPhase, ProgressOperation, Fixed, RefCon) -> ShortStatus {
    during = HostGetMediaOptionFlags(media);
    return Status::Ok;
  };
  ASSERT_OK(MovieExporterSetProgressProc(exporter_, look, nullptr));
  exported({});
  EXPECT_EQ(std::pair(during, HostGetMediaOptionFlags(media)), std::pair(0x4000001u, 1u));
}

}  // namespace
}  // namespace kv::test
