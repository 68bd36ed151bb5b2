// The order in which the DV stream and FLIC exporters and importers call the host.
#include "host/data_fork.h"
#include "host/data_handler.h"
#include "host/dates.h"
#include "host/image_compression.h"
#include "host/image_description.h"
#include "host/media.h"
#include "host/properties.h"
#include "host/routine_table.h"
#include "stream_fixture.h"
#include "support/logged_export.h"

namespace kv::test {
namespace {

using Log = HostCallLog;
using DvCalls = StreamTest<"dvc!"_4cc>;
class FlicCalls : public StreamTest<"FLI "_4cc> {
 protected:
  Bytes animation(int frames) const {
    const OwnedMovie movie = Must(NewMovie());
    AddRawVideoTrack(movie, Clip{.width = 16, .height = 8}.frames(frames), {600, 60});
    return exported(movie);
  }
};
constexpr size_t kDvFrame = 120000;

constexpr auto Of = LoggedExport::Of;

TEST_F(DvCalls, TheSettingsAtomsComeInTheirOrder) {
  std::vector<FourCC> types;
  const OwnedAtomContainer settings = SettingsOf(exporter_);
  for (const AtomRef& atom : AtomRef(settings).children()) types.push_back(atom.type());
  EXPECT_EQ(types, (std::vector{"dvcv"_4cc, "lock"_4cc, "dvcf"_4cc, "ssrt"_4cc, "prog"_4cc, "16x9"_4cc}));
}

// The file's size is asked once it is made; a new description begins the decompression and the compression
// before a frame is decompressed; the sources go, then the file, then the progress.
TEST_F(DvCalls, TheSequencePathCallsTheHostInTheOrderOfItsSteps) {
  ASSERT_OK(SetProperty(exporter_, kMovieExporterType, "vseq"_4cc, uint8_t{1}));
  ClientSource video = PictureSource(Clip{.width = 64, .height = 48}.frames(3));
  video.addTo(exporter_);
  const LoggedExport exported(exporter_, path_);
  ASSERT_OK(exported.status);
  const Log& log = exported.log;

  const uint64_t handler = exported.handler();
  const size_t opened = log.find(Log::Through(DataHandlerOpenForWrite), Of(handler));
  const size_t sized = log.find(Log::Through(DataHandlerGetFileSize64), Of(handler));
  EXPECT_LT(opened, sized);
  EXPECT_LT(sized, log.find(Log::Through(DataHandlerWrite64), Of(handler)));

  const size_t decoding = log.find(HostBeginDecompressionSequence);
  const size_t sizing = log.find(HostGetMaxCompressedSize);
  const size_t compressing = log.find(HostBeginCompressionSequence);
  const size_t decoded = log.find(HostDecompressSequenceFrame);
  EXPECT_LT(decoding, sizing);
  EXPECT_LT(sizing, compressing);
  EXPECT_LT(compressing, decoded);
  EXPECT_NE(decoded, Log::npos);
  exported.expectClosedInOrder();
  EXPECT_EQ(ReadFile(path_).size(), 6 * kDvFrame) << "200 ms at 29.97 frames a second";
}

// Made for an import into a movie: an alias relative to no file, a handler with the movie's clock, the
// first sequence's data read again where it was found, the descriptions before the flags are looked at,
// both tracks and their media before any sample, the cadence from whole frames, and the references of both
// tracks by turns, six frames at a time.
TEST_F(DvCalls, TheImportCallsTheHostInTheOrderOfItsSteps) {
  Bytes stream = ffmpeg(
      "-f lavfi -i testsrc=s=720x480:r=30000/1001:d=0.5 -f lavfi -i anoisesrc=r=48000:d=1:seed=1 -ac 2 "
      "-pix_fmt yuv411p -f dv");
  const size_t frames = stream.size() / kDvFrame;
  ASSERT_EQ(frames, 15u);
  for (size_t frame = 0; frame < frames; ++frame) {  // locked sound
    for (size_t i = 0; i < 10; ++i) stream[frame * kDvFrame + i * 12000 + (i % 2 ? 483 : 4323) + 1] &= 0x7F;
  }
  const std::string path = folder_.file("in");
  WriteFile(path, stream);
  const FileSpec file = FileSpecOf(path);
  imported_ = Must(NewMovie());

  Log log;
  EXPECT_EQ(MovieImporterImportFile(importer_, &file, imported_, nullptr, nullptr, 0, nullptr,
                                    kImportMustUseTrack, nullptr),
            Status::BadParameter);
  EXPECT_NE(log.find(HostGetCodecNameForType), Log::npos) << "the description is made first";
  EXPECT_EQ(log.find(HostNewMovieTrack), Log::npos);
  log.clear();
  ASSERT_OK(MovieImporterImportFile(importer_, &file, imported_, nullptr, nullptr, 0, nullptr, 0, nullptr));
  log.stop();

  const auto aliases = log.of(HostNewAlias);
  ASSERT_EQ(aliases.size(), 1u);
  EXPECT_EQ(aliases[0][0], 0u) << "relative to no file";
  EXPECT_EQ(log.find(HostNewMinimalAlias), Log::npos);
  const auto opened = log.of(HostOpenDataHandlerForDataRef);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0][4], reinterpret_cast<uint64_t>(HostGetMovieTimeBase(imported_)));

  const auto reads = log.componentCalls(DataHandlerRead64.selector);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0][3], 131072u);
  EXPECT_EQ(reads[1][3], 131072u) << "read again at the match";
  const size_t lastMedia = log.findLast(HostNewTrackMedia);
  EXPECT_EQ(log.of(HostNewTrackMedia).size(), 2u);
  EXPECT_LT(log.find(HostGetCodecNameForType), log.find(HostNewMovieTrack));
  const size_t firstWhole =
      log.find(Log::Through(DataHandlerRead64),
               [](const std::vector<uint64_t>& arguments) { return arguments.at(3) == kDvFrame; });
  const size_t firstReference = log.find(HostAddMediaSampleReferences64);
  EXPECT_LT(lastMedia, firstWhole);
  EXPECT_LT(firstWhole, firstReference);

  const Media video = importedMedia(kVideoMedia), sound = importedMedia(kSoundMedia);
  std::vector<std::pair<uint64_t, uint64_t>> batches;
  for (const auto& arguments : log.of(HostAddMediaSampleReferences64))
    batches.emplace_back(arguments[0], arguments[2]);
  const auto videoId = reinterpret_cast<uint64_t>(video), soundId = reinterpret_cast<uint64_t>(sound);
  EXPECT_EQ(batches,
            (std::vector<std::pair<uint64_t, uint64_t>>{
                {videoId, 6}, {soundId, 6}, {videoId, 6}, {soundId, 6}, {videoId, 3}, {soundId, 3}}));
  EXPECT_LT(log.findLast(HostInsertMediaIntoTrack), log.find(HostConvertDateToSeconds));
}

// The palette chunk goes out before the first frame is decompressed, and the header's file size is asked of
// the handler, which is then closed without being ended for writing, before the progress.
TEST_F(FlicCalls, TheExportCallsTheHostInTheOrderOfItsSteps) {
  ClientSource video = PictureSource(Clip{.width = 16, .height = 8}.frames(3));
  video.addTo(exporter_);
  const LoggedExport exported(exporter_, path_);
  ASSERT_OK(exported.status);
  const Log& log = exported.log;

  const uint64_t handler = exported.handler();
  const auto writes = log.componentCalls(DataHandlerWrite64.selector);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0][3], 6u + 772u) << "the palette chunk first";
  EXPECT_LT(log.find(Log::Through(DataHandlerWrite64), Of(handler)), log.find(HostDecompressSequenceFrame));
  const size_t header = log.findLast(Log::Through(DataHandlerWrite64));
  EXPECT_EQ(log.calls()[header].arguments[3], 128u);
  const size_t sized = log.findLast(Log::Through(DataHandlerGetFileSize64));
  EXPECT_LT(sized, header);
  EXPECT_GT(sized, log.find(HostDecompressSequenceFrame));
  const Bytes written = ReadFile(path_);
  EXPECT_EQ(LoadLittle<uint32_t>(written.data()), written.size());
  exported.expectClosedInOrder();
}

// The stand-in's file data handler, whose close answers that what it held could not be written out.
struct FailingCloseHandler {
  static constexpr ComponentMatchRecord kWrapped{kDataHandlerType, kAliasDataRef, kMakerCode};

  static Status Close(FailingCloseHandler* globals) {
    Ignore(CloseFreeInstanceStorage<FailingCloseHandler>(globals));
    return Status::DiskFull;
  }

  ComponentInstance self;
  OwnedComponent inner;
};

constexpr auto kFailingCloseRoutines = RoutineTable<FailingCloseHandler>(
    On<ComponentOpen, OpenWrapping<FailingCloseHandler>>, On<ComponentClose, FailingCloseHandler::Close>,
    DelegateTo<&FailingCloseHandler::inner>);

// The writers end their file by closing the handler, whose answer is theirs: a handler may write out only
// then what it holds.
TEST_F(FlicCalls, AFailureToWriteOutAtTheCloseIsTheExportsAnswer) {
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, Clip{.width = 16, .height = 8}.frames(2), {600, 60});
  standin::StandInRegisterComponent(
      {{kDataHandlerType, kAliasDataRef, 0, kDataHandlerReads | kDataHandlerWrites}},
      DispatchComponentCall<kFailingCloseRoutines>);
  for (const FourCC fileType : {"VfW "_4cc, "dvc!"_4cc, "FLI "_4cc}) {
    SCOPED_TRACE(FourCCText(fileType));
    const OwnedComponent exporter = OpenExporter(fileType);
    EXPECT_EQ(ExportMovie(exporter, movie, path_), Status::DiskFull);
  }
}

// A file is looked at through its data fork; an import opens its handler with the movie's clock, asks the
// file's size in 32 bits, makes its track and media before it walks the frames, sets the colours in the media
// once the samples are there, and closes the progress after the file.
TEST_F(FlicCalls, TheImporterCallsTheHostInTheOrderOfItsSteps) {
  const Bytes animation = this->animation(3);
  const std::string path = folder_.file("in.flc");
  WriteFile(path, animation);
  const FileSpec file = FileSpecOf(path);
  for (const auto& [bytes, expected] : {std::pair(animation, true), {Bytes(200, 7), false}}) {
    WriteFile(path, bytes);
    Log log;
    bool valid = !expected;
    ASSERT_OK(MovieImporterValidateFile(importer_, &file, &valid));
    log.stop();
    EXPECT_EQ(valid, expected);
    EXPECT_NE(log.find(HostOpenFileDataFork), Log::npos);
    EXPECT_NE(log.find(HostReadFile), Log::npos);
    EXPECT_NE(log.find(HostCloseFile), Log::npos);
    EXPECT_EQ(log.find(HostGetDataHandlerForDataRef), Log::npos);
  }

  Log log;
  size_t progressClosed = Log::npos;  // where in the log
  const auto noteClose = [](Movie, ProgressPhase phase, ProgressOperation, Fixed,
                            RefCon refcon) -> ShortStatus {
    auto& [calls, closed] = *static_cast<std::pair<const Log*, size_t*>*>(refcon);
    if (phase == ProgressPhase::Close) *closed = calls->calls().size();
    return Status::Ok;
  };
  std::pair<const Log*, size_t*> progress{&log, &progressClosed};
  ASSERT_OK(MovieImporterSetProgressProc(importer_, noteClose, &progress));
  ASSERT_OK(import(animation));
  log.stop();
  const auto opened = log.of(HostOpenDataHandlerForDataRef);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0][4], reinterpret_cast<uint64_t>(HostGetMovieTimeBase(imported_)));
  const size_t handlerClosed = log.findLast(HostCloseComponent);
  EXPECT_LT(handlerClosed, progressClosed) << "the file, then the progress";
  EXPECT_NE(progressClosed, Log::npos);
  EXPECT_NE(log.find(Log::Through(DataHandlerGetFileSize)), Log::npos);
  EXPECT_EQ(log.find(Log::Through(DataHandlerGetFileSize64)), Log::npos);
  const auto reads = log.componentCalls(DataHandlerRead64.selector);
  const size_t track = log.find(HostNewMovieTrack);
  const size_t media = log.find(HostNewTrackMedia);
  EXPECT_LT(track, media);
  size_t readsBefore = 0;
  for (size_t at = log.find(Log::Through(DataHandlerRead64)); at < media;
       at = log.find(Log::Through(DataHandlerRead64), at + 1)) {
    ++readsBefore;
  }
  EXPECT_EQ(readsBefore, 1u) << "only the file's header";
  EXPECT_GT(reads.size(), 1u);

  const size_t inserted = log.find(HostInsertMediaIntoTrack);
  const size_t got = log.find(HostGetMediaSampleDescription);
  const size_t colored = log.find(HostSetImageDescriptionColorTable);
  const size_t set = log.find(HostSetMediaSampleDescription);
  EXPECT_LT(log.find(HostAddMediaSampleReferences), inserted);
  EXPECT_LT(inserted, got);
  EXPECT_LT(got, colored);
  EXPECT_LT(colored, set);
  EXPECT_NE(set, Log::npos);
  const OwnedHandle description = Must(NewHandle());
  ASSERT_OK(HostGetMediaSampleDescription(importedMedia(kVideoMedia), 1, description));
  OwnedColorTable colors;
  ASSERT_OK(HostGetImageDescriptionColorTable(description, colors.out()));
  EXPECT_EQ(ColorsOf(colors).size(), 256u);
}

}  // namespace
}  // namespace kv::test
