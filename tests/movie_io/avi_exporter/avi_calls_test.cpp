// The order in which the AVI exporter calls the host while it writes a file.
#include "avi_fixture.h"
#include "host/data_handler.h"
#include "host/image_compression.h"
#include "host/image_description.h"
#include "host/std_image_compression.h"
#include "support/logged_export.h"

namespace kv::test {
namespace {

using Log = HostCallLog;

auto AskingFor(FourCC setting) {
  return [setting](const std::vector<uint64_t>& arguments) { return arguments.at(1) == setting; };
}

// The settings are read, the saved state's 'drat' too, before the file is made, and the source is asked for
// its size before its spatial settings. A new description begins the decompression, then the compression,
// and only then is a frame decompressed. At the end the sources' state goes, then the file is closed (not
// ended for writing), and last the progress.
TEST_F(AviExport, TheWriterCallsTheHostInTheOrderOfItsSteps) {
  ExportSettings{{{{"raw "_4cc, {}, 24, 512}}}}.applyTo(exporter_);
  ClientSource video = PictureSource(Clip{.width = 16, .height = 16}.frames(3));
  video.addTo(exporter_);
  const LoggedExport exported(exporter_, path_);
  ASSERT_OK(exported.status);
  const Log& log = exported.log;

  const size_t created = log.find(Log::Through(DataHandlerCreateFile));
  ASSERT_NE(created, Log::npos);
  for (const FourCC setting : {"sptl"_4cc, "tprl"_4cc, "drat"_4cc, "cdec"_4cc}) {
    SCOPED_TRACE(FourCCText(setting));
    EXPECT_LT(log.find(Log::Through(StdCompressionGetInfo), AskingFor(setting)), created);
  }
  ASSERT_GE(video.asked.size(), 3u);
  EXPECT_EQ(std::vector(video.asked.begin(), video.asked.begin() + 3),
            (std::vector{"wdth"_4cc, "hegt"_4cc, "sptl"_4cc}));
  EXPECT_GT(exported.progressOpened, created);

  const size_t decoding = log.find(HostBeginDecompressionSequence);
  const size_t compressing = log.find(Log::Through(StdCompressionCompressSequenceBegin));
  const size_t decoded = log.find(HostDecompressSequenceFrame);
  EXPECT_LT(decoding, compressing);
  EXPECT_LT(compressing, decoded);
  EXPECT_NE(decoded, Log::npos);
  exported.expectClosedInOrder();
  EXPECT_EQ(parse().field("avih", 16), 3u) << "the whole file is there";
}

// Only a bit count below 9 takes a palette, so only then is the compressed description's colour table asked.
TEST_F(AviExport, TheColourTableIsAskedOnlyForAPalette) {
  AddRawVideoTrack(movie_, Clip{.width = 16, .height = 16}.frames(2));
  for (const auto& [depth, asked] :
       {std::pair<int16_t, bool>{40, true}, {16, false}, {24, false}, {0, false}}) {
    SCOPED_TRACE(depth);
    ExportSettings{{{{"raw "_4cc, {}, depth, 512}}}}.applyTo(exporter_);
    Log log;
    ASSERT_OK(exportMovie());
    log.stop();
    EXPECT_EQ(log.find(HostGetImageDescriptionColorTable) != Log::npos, asked);
  }
}

// Settings handed to the helper before any state is saved: both defaults are made first.
TEST_F(AviExport, BothDefaultStatesAreMadeBeforeEitherIsHandedOver) {
  ClientSource video = PictureSource(Clip{.width = 16, .height = 16}.frames(1));
  video.addTo(exporter_);
  Log log;
  ASSERT_OK(ExportSources(exporter_, path_));
  log.stop();
  const size_t handedOver = log.find(Log::Through(MovieExporterSetSettingsFromAtomContainer));
  ASSERT_NE(handedOver, Log::npos);
  size_t states = 0;
  for (size_t at = log.find(Log::Through(StdCompressionGetInfo), AskingFor("ssta"_4cc)); at < handedOver;
       at = log.find(Log::Through(StdCompressionGetInfo), AskingFor("ssta"_4cc), at + 1)) {
    ++states;
  }
  EXPECT_EQ(states, 2u);
}

}  // namespace
}  // namespace kv::test
