// Movie files that ffmpeg wrote, whole and damaged here, read frame by frame through the stand-in, whose JPEG
// frames the platform's own decoder reads. scripts/test-windows puts the movie files' fuzz seeds and
// regressions beside this program, in movies/.
#include <filesystem>

#include "host/media.h"
#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "platform/platform.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/movie_frames.h"
#include "support/outside_tools.h"
#include "support/random.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using DamagedMoviesOnWindows = HostTest;

constexpr int kMostFrames = 8;

// The Motion-JPEG movies read whole, the regressions have a frame refused as damaged, and no damaged copy of
// any movie brings the process down or leaves an object behind.
TEST_F(DamagedMoviesOnWindows, AreReadOrRefusedFrameByFrame) {
  const auto movies = std::filesystem::path(ExecutablePath()).replace_filename("movies");
  ASSERT_TRUE(std::filesystem::is_directory(movies)) << movies << " is missing";
  const ScratchFolder folder;
  Random random(29);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(movies)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = ReadFile(entry.path().string());
    const std::vector<Status> frames = FramesOfMovie(folder, whole, kMostFrames);
    if (name.starts_with("fragmented")) {
      const OwnedHandle alias = Must(NewAlias(FileSpecOf(entry.path().string())));
      EXPECT_EQ(OpenMovie(alias, kAliasDataRef).status(), Status::Unsupported);
    } else if (name.starts_with("huffman_code_counts_past_256")) {
      EXPECT_THAT(frames, ::testing::Contains(Status::BadCodecData));
    } else if (name.starts_with("uncommon_sampling")) {
      // Sampled as T.81 allows but as few readers take: the imaging component is not asked to read it.
      EXPECT_THAT(frames, ::testing::Each(Status::CodecCannotDo));
      EXPECT_FALSE(frames.empty());
    } else if (name.starts_with("jpeg") || name.starts_with("mjpa")) {
      EXPECT_THAT(frames, ::testing::Each(Status::Ok));
      EXPECT_FALSE(frames.empty());
    }
    for (int copy = 0; copy < 6; ++copy)
      std::ignore = FramesOfMovie(folder, Damaged(whole, static_cast<Damage>(copy % 3), random), kMostFrames);
    ++files;
  }
  EXPECT_GT(files, 10);
}

// A stream cut 40 bytes short of its end keeps its whole frames, and the importer says that it left one out.
TEST_F(DamagedMoviesOnWindows, ADvStreamCutInItsLastFrameKeepsItsWholeFrames) {
  const ScratchFolder folder;
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, Clip{.width = 64, .height = 48}.frames(3), {600, 20});
  const OwnedComponent exporter = OpenExporter("dvc!"_4cc);
  ASSERT_OK(SetProperty(exporter, kVideoMedia, "frmt"_4cc, "ntsc"_4cc));
  const std::string path = folder.file("cut.dv");
  ASSERT_OK(ExportMovie(exporter, movie, path));
  const std::vector<uint8_t> whole = ReadFile(path);
  constexpr size_t kFrameBytes = 120000;
  ASSERT_TRUE(whole.size() >= 2 * kFrameBytes && whole.size() % kFrameBytes == 0) << whole.size();
  WriteFile(path, ByteSpan(whole).first(whole.size() - 40));

  const OwnedComponent importer = Must(OpenDefault(kMovieImporterType, "dvc!"_4cc));
  const OwnedMovie imported = Must(NewMovie());
  const FileSpec file = FileSpecOf(path);
  ASSERT_OK(MovieImporterImportFile(importer, &file, imported, nullptr, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(HostGetMediaSampleCount(HostGetTrackMedia(FindTrackOfType(imported, kVideoMedia))),
            static_cast<int32_t>(whole.size() / kFrameBytes - 1));
}

}  // namespace
}  // namespace kv::test
