// The export as a whole: the file, fast save, progress and failures.
#include "base/atoms.h"
#include "base/byte_writer.h"
#include "export_fixture.h"
#include "host/routine_table.h"
#include "support/host_calls.h"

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

  // Runs the export with one of a test handler's answers made a failure, and puts the answer back.
  Status runFailing(Status& answer, Status failure) {
    answer = failure;
    const Status status = run();
    answer = Status::Ok;
    return status;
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

// The stand-in's file data handler, which notes every write and begins each new file with 1000 bytes of its
// own.
struct NotingHandler {
  static Status Open(ComponentInstance self) {
    KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<NotingHandler>(self));
    const ComponentMatchRecord files{kDataHandlerType, kAliasDataRef, kMakerCode};
    KV_TRY_ASSIGN(globals->inner, OpenComponent(HostFindNextComponent({}, files)));
    return Status::Ok;
  }
  static Status CreateFile(NotingHandler& globals, FourCC creator, uint32_t flags) {
    KV_TRY(DataHandlerCreateFile(globals.inner, creator, flags));
    KV_TRY(DataHandlerOpenForWrite(globals.inner));
    Bytes skipped(kOwnBytes);
    ByteWriter(skipped).big<uint32_t>(kOwnBytes).big<FourCC>("skip"_4cc);
    return DataHandlerWrite64(globals.inner, skipped.data(), 0, kOwnBytes, nullptr, nullptr);
  }
  static Status Write(NotingHandler& globals, const uint8_t* data, const uint64_t& offset, uint32_t size,
                      DataCompletionProc done, RefCon refcon) {
    writes.push_back({offset, Bytes(data, data + size)});
    return DataHandlerWrite64(globals.inner, data, offset, size, done, refcon);
  }

  static constexpr uint32_t kOwnBytes = 1000;
  static inline std::vector<std::pair<uint64_t, Bytes>> writes;

  ComponentInstance self;
  OwnedComponent inner;
};

// clang-format off
constexpr auto kNotingRoutines = RoutineTable<NotingHandler>(
    On<ComponentOpen, NotingHandler::Open>,
    On<ComponentClose, CloseFreeInstanceStorage<NotingHandler>>,
    On<DataHandlerCreateFile, NotingHandler::CreateFile>,
    On<DataHandlerWrite64, NotingHandler::Write>,
    DelegateTo<&NotingHandler::inner>);
// clang-format on

TEST_F(ExportLoop, WritesTheHeadOfItsSamplesWhereTheFileEnds) {
  standin::StandInRegisterComponent({{kDataHandlerType, kAliasDataRef, 0, kDataHandlerWrites}},
                                    DispatchComponentCall<kNotingRoutines>);
  NotingHandler::writes.clear();
  apply({kRawAndPcm});
  ASSERT_OK(run());
  // Room for the host's atoms, an atom to grow the samples' size to 64 bits, and the samples' head, whose
  // size the host fills in.
  const Bytes head{0, 0, 0, 32, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0,   0,   0,   0,
                   0, 0, 0, 0,  0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,
                   0, 0, 0, 8,  'w', 'i', 'd', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
  ASSERT_GE(NotingHandler::writes.size(), 2u);
  EXPECT_EQ(NotingHandler::writes[0], std::pair(uint64_t{1000}, head));
  EXPECT_EQ(NotingHandler::writes[1].first, 1048u) << "the samples follow";
  EXPECT_EQ(FramesOf(reopen().get()), pictures_);
}

// At the movie's 600 a second, a cycle writes up to the next 300: the frames of 40 that begin before it, and
// the pieces of sound, a tenth of a second each, that reach it.
TEST_F(ExportLoop, WritesEachSourceHalfASecondAtATimeInTurn) {
  ClientSource video = VideoSourceOf(kSmallClip.frames(18), kRawImageType);
  ClientSource sound = SoundSource(SoundDescription("sowt"_4cc, 22050, 1), AsBytes(Noise(22050)), 2205);
  std::string requests;
  for (ClientSource* source : {&video, &sound}) {
    source->read = [&requests, read = source->read,
                    kind = source == &video ? 'v' : 's'](ExportDataRequest& request) {
      requests += kind;
      return read(request);
    };
    source->addTo(exporter_);
  }
  ASSERT_OK(ExportSources(exporter_, path_));
  EXPECT_EQ(requests,
            "vvvvvvvv"
            "sssss"
            "vvvvvvv"
            "sssss"
            "vvv");
}

// A source may tell a duration shorter than its samples; when every source tells one, the movie ends with the
// longest.
TEST_F(ExportLoop, CutsTheMovieAtTheLongestSourceWhenEverySourceTellsItsDuration) {
  const struct {
    std::optional<TimeValue> soundDuration;  // in the sound's scale, 22050; none when it does not tell
    TimeValue movieDuration;
  } kCases[] = {{std::nullopt, 720}, {22050, 700}, {26460, 720}};
  for (const auto& [soundDuration, movieDuration] : kCases) {
    SCOPED_TRACE(soundDuration.value_or(-1));
    exporter_ = OpenExporter(kMovieFileType);
    apply({kRawAndPcm});
    ClientSource video = VideoSourceOf(kSmallClip.frames(18), kRawImageType);
    video.answer("dura"_4cc, TimeRecord{700, 600});
    ClientSource sound = SoundSource(SoundDescription("sowt"_4cc, 22050, 1), AsBytes(Noise(22050)), 2205);
    if (soundDuration) sound.answer("dura"_4cc, TimeRecord{*soundDuration, 22050});
    video.addTo(exporter_);
    sound.addTo(exporter_);
    ASSERT_OK(ExportSources(exporter_, path_));
    EXPECT_EQ(HostGetMovieDuration(reopen().get()), movieDuration);
  }
}

TEST_F(ExportLoop, RefusesAMovieWithNothingToExport) {
  const FileSpec file = FileSpecOf(path_);
  EXPECT_EQ(MovieExporterToFile(exporter_, &file, nullptr, nullptr, 0, 1), Status::NoSourceReference);
  EXPECT_EQ(MovieExporterFromProceduresToDataRef(exporter_, nullptr, kAliasDataRef), Status::BadParameter);
  apply({{.video = ExportSettings::Video{{"none"_4cc}}}});
  EXPECT_EQ(run(), Status::BadParameter);  // no session options for a codec that is not there
  HostSetTrackEnabled(FindTrackOfType(movie_, kVideoMedia), false);
  EXPECT_EQ(run(), Status::NoSuitableSource);
  EXPECT_TRUE(leftNoFile());
}

// The first part takes 80/100 of the bar, 0xCCCC, and the rewrite 20/100, 0x3333, so that it ends at 0xFFFF.
TEST_F(ExportLoop, AFastSaveIsOneProgressBarWithItsRewriteInTheLastFifth) {
  watchProgress();
  exported({kRawAndPcm, true});
  ASSERT_TRUE(progress_.isOrderly());
  for (const auto& [phase, operation, fraction] : progress_.calls) {
    EXPECT_EQ(fraction > 0xCCCC, operation == ProgressOperation::Rewrite) << fraction;
  }
  EXPECT_EQ(progress_.calls[2].fraction, FixedFromDouble(0.8 * 300 / 720));
  EXPECT_EQ(std::ranges::count(progress_.calls, 0xCCCC, &ProgressLog::Call::fraction), 1);
  EXPECT_EQ(progress_.calls.end()[-2].fraction, 0xFFFF);
}

// The stand-in's file data handler, which notes the calls that open, describe, end or discard a file.
struct CallNotingHandler {
  static constexpr ComponentMatchRecord kWrapped{kDataHandlerType, kAliasDataRef, kMakerCode};

  static Status Close(CallNotingHandler* globals) {
    calls.emplace_back("close");
    KV_TRY(CloseFreeInstanceStorage<CallNotingHandler>(globals));
    return close;
  }
  static int32_t CanDo(CallNotingHandler& globals, int16_t selector) {
    calls.push_back("can do " + std::to_string(selector));
    return ComponentCanDo(globals.inner, selector);
  }
  template <auto Call, class... Args>
  static Status Note(CallNotingHandler& globals, Args... arguments) {
    calls.push_back(std::to_string(Call.selector));
    return Call(globals.inner, arguments...);
  }
  // After the wrapped handler has made the file.
  static Status OpenForWrite(CallNotingHandler& globals) {
    calls.push_back(std::to_string(DataHandlerOpenForWrite.selector));
    return openForWrite == Status::Ok ? DataHandlerOpenForWrite(globals.inner) : openForWrite;
  }

  static inline std::vector<std::string> calls;
  static inline Status openForWrite = Status::Ok;
  static inline Status close = Status::Ok;  // as a handler that writes out what it holds may fail

  ComponentInstance self;
  OwnedComponent inner;
};

// clang-format off
constexpr auto kCallNotingRoutines = RoutineTable<CallNotingHandler>(
    On<ComponentOpen, OpenWrapping<CallNotingHandler>>,
    On<ComponentClose, CallNotingHandler::Close>,
    On<ComponentCanDo, CallNotingHandler::CanDo>,
    On<DataHandlerSetDataRef, CallNotingHandler::Note<DataHandlerSetDataRef, Handle>>,
    On<DataHandlerUseTemporaryDataRef, CallNotingHandler::Note<DataHandlerUseTemporaryDataRef, uint32_t>>,
    On<DataHandlerGetDataRef, CallNotingHandler::Note<DataHandlerGetDataRef, Handle*>>,
    On<DataHandlerCloseForRead, CallNotingHandler::Note<DataHandlerCloseForRead>>,
    On<DataHandlerCloseForWrite, CallNotingHandler::Note<DataHandlerCloseForWrite>>,
    On<DataHandlerDeleteFile, CallNotingHandler::Note<DataHandlerDeleteFile>>,
    On<DataHandlerOpenForWrite, CallNotingHandler::OpenForWrite>,
    DelegateTo<&CallNotingHandler::inner>);
// clang-format on

void RegisterCallNotingHandler() {
  standin::StandInRegisterComponent(
      {{kDataHandlerType, kAliasDataRef, 0, kDataHandlerReads | kDataHandlerWrites}},
      DispatchComponentCall<kCallNotingRoutines>);
}

// A fast save asks the handler what it can do before it gives it the output, and then for a temporary
// file. The export's own file is closed when it is done, and only discarded on failure, before the progress
// is closed; the rewrite's relay reports for the exporter instance.
TEST_F(ExportLoop, AFastSaveAsksTheHandlerAsWrittenAndClosesTheFileBeforeTheProgress) {
  RegisterCallNotingHandler();
  static std::vector<std::string>& calls = CallNotingHandler::calls;
  const auto noteProgress = [](Movie, ProgressPhase phase, ProgressOperation, Fixed, RefCon) -> ShortStatus {
    calls.push_back(phase == ProgressPhase::Close ? "progress closed" : "progress");
    return Status::Ok;
  };
  ASSERT_OK(MovieExporterSetProgressProc(exporter_, noteProgress, nullptr));
  calls.clear();
  exported({kRawAndPcm, true});
  const std::vector<std::string> asked{"can do 71", "can do 25", "can do 69", "can do 73", "can do 74",
                                       "can do 75", "10",        "71",        "11",        "close"};
  ASSERT_GE(calls.size(), asked.size());
  EXPECT_EQ(std::vector(calls.begin(), calls.begin() + static_cast<ptrdiff_t>(asked.size())), asked);
  // The temporary file's handler, from its reference to its close, which the first part's end follows.
  const auto first = calls.begin() + static_cast<ptrdiff_t>(asked.size());
  const auto closed = std::find(first, calls.end(), "close");
  ASSERT_NE(closed, calls.end());
  EXPECT_EQ(*first, "10");
  EXPECT_EQ(std::find(first, closed, "6"), closed) << "closed for writing";
  EXPECT_EQ(closed + 1 == calls.end() ? "" : closed[1], "progress");

  // A failed export discards its file, and then closes the progress.
  calls.clear();
  ASSERT_OK(MovieExporterSetProgressProc(exporter_, noteProgress, nullptr));
  apply({kRawAndPcm, false});
  standin::StandInFailAfter(Fallible::Write, 2);
  EXPECT_EQ(run(), Status::DiskFull);
  standin::StandInStopFailing(Fallible::Write);
  const std::vector<std::string> last(calls.end() - 5, calls.end());
  EXPECT_EQ(last, (std::vector<std::string>{"9", "6", "69", "close", "progress closed"}));
  EXPECT_TRUE(leftNoFile());
}

// The handler has made the file by the time that it fails to open it, and is told to discard it.
TEST_F(ExportLoop, AFileThatCannotBeOpenedForWritingIsDiscarded) {
  RegisterCallNotingHandler();
  apply({kRawAndPcm});
  CallNotingHandler::calls.clear();
  const Status status = runFailing(CallNotingHandler::openForWrite, Status::PermissionDenied);
  EXPECT_EQ(status, Status::PermissionDenied);
  EXPECT_EQ(CallNotingHandler::calls, (std::vector<std::string>{"10", "5", "9", "6", "69", "close"}));
  EXPECT_TRUE(leftNoFile());
}

// Closing the handler writes out what it holds: the export fails with it, where it would have failed.
TEST_F(ExportLoop, AFileThatCannotBeClosedFailsTheExport) {
  RegisterCallNotingHandler();
  apply({kRawAndPcm});
  CallNotingHandler::calls.clear();
  const Status status = runFailing(CallNotingHandler::close, Status::DiskFull);
  EXPECT_EQ(status, Status::DiskFull);
  EXPECT_EQ(CallNotingHandler::calls.back(), "close");
  EXPECT_EQ(std::ranges::count(CallNotingHandler::calls, "69"), 0) << "nothing failed before the close";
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
  // The relay reports for the exporter instance.
  EXPECT_EQ(HintExporter::progressRefcon,
            reinterpret_cast<RefCon>(uintptr_t{ComponentInstance(exporter_).id}));

  HintExporter::refusal = Status::Unsupported;
  EXPECT_EQ(run(), Status::Unsupported);
  EXPECT_TRUE(leftNoFile());
}

// A rewrite that fails disposes the temporary movie, deletes its file and then the output; the clean-up then
// disposes the saved media flags, closes the hint exporter, and disposes the sources' procedures before the
// progress is closed.
TEST_F(ExportLoop, AFailedRewriteIsUndoneInTurnAndTheSourcesGoBeforeTheProgress) {
  HintExporter::Register();
  useBuild(kMakerCode);
  apply({kRawAndPcm, true, 3});
  HintExporter::refusal = Status::Unsupported;
  static HostCallLog* log = nullptr;
  static size_t progressClosedAt = 0;
  const auto noteClose = [](Movie, ProgressPhase phase, ProgressOperation, Fixed, RefCon) -> ShortStatus {
    if (phase == ProgressPhase::Close) progressClosedAt = log->calls().size();
    return Status::Ok;
  };
  ASSERT_OK(MovieExporterSetProgressProc(exporter_, noteClose, nullptr));
  HostCallLog calls;
  log = &calls;
  EXPECT_EQ(run(), Status::Unsupported);
  calls.stop();
  EXPECT_TRUE(leftNoFile());

  // The hint exporter is handed the output's reference and the temporary movie.
  const auto handedOver = calls.componentCalls(MovieExporterToDataRef.selector);
  ASSERT_FALSE(handedOver.empty());
  const std::vector<uint64_t>& rewrite = handedOver.back();
  const uint64_t hinter = rewrite.at(0);
  const uint64_t output = rewrite.at(1);
  const uint64_t temporaryMovie = rewrite.at(3);
  ASSERT_NE(hinter, ComponentInstance(exporter_).id);
  const uint32_t disposeProcs = standin::kComponentCallRecord |
                                static_cast<uint16_t>(MovieExporterDisposeGetDataAndPropertiesProcs.selector);
  // The flags are saved in a handle of their own.
  const size_t savedAt = calls.find(HostMemAppendBytesToHandle, calls.find(HostGetMediaOptionFlags));
  ASSERT_NE(savedAt, HostCallLog::npos);
  const uint64_t savedFlags = calls.calls()[savedAt].arguments.at(1);
  // m the temporary movie disposed, t and o the temporary file and the output deleted, s the saved flags
  // disposed, c the hint exporter closed, p a source's procedures disposed, P the progress closed.
  std::string marks;
  for (size_t index = 0; index < calls.calls().size(); ++index) {
    if (index == progressClosedAt) marks += 'P';
    const auto& [selector, arguments] = calls.calls()[index];
    if (selector == HostDisposeMovie.selector && arguments.at(0) == temporaryMovie) marks += 'm';
    if (selector == HostDeleteDataRefFile.selector) marks += arguments.at(0) == output ? 'o' : 't';
    if (selector == HostMemDisposeHandle.selector && arguments.at(0) == savedFlags && index > savedAt)
      marks += 's';
    if (selector == HostCloseComponent.selector && arguments.at(0) == hinter) marks += 'c';
    if (selector == disposeProcs) marks += 'p';
  }
  EXPECT_EQ(marks, "mtoscppP");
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
