// Movie files that ffmpeg wrote, whole and damaged here, read frame by frame through the stand-in, whose JPEG
// frames the platform's own decoder reads. scripts/test-windows puts the movie files' fuzz seeds and
// regressions beside this program, in movies/.
#include <filesystem>

#include "host/movie_files.h"
#include "platform/platform.h"
#include "support/host_test.h"
#include "support/movie_frames.h"
#include "support/outside_tools.h"
#include "support/random.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using DamagedMoviesOnWindows = HostTest;

constexpr int kMostFrames = 8;

// Empty when the movie does not open.
std::vector<Status> FramesOf(const ScratchFolder& folder, const std::vector<uint8_t>& bytes) {
  const std::string path = folder.file("movie.mov");
  WriteFile(path, bytes);
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
  const Result<OwnedMovie> movie = OpenMovie(alias, kAliasDataRef);
  return movie ? DrawEveryFrame(*movie, kMostFrames) : std::vector<Status>{};
}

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
    const std::vector<Status> frames = FramesOf(folder, whole);
    if (name.starts_with("huffman_code_counts_past_256")) {
      EXPECT_THAT(frames, ::testing::Contains(Status::BadCodecData));
    } else if (name.starts_with("jpeg") || name.starts_with("mjpa")) {
      EXPECT_THAT(frames, ::testing::Each(Status::Ok));
      EXPECT_FALSE(frames.empty());
    }
    for (int copy = 0; copy < 6; ++copy)
      std::ignore = FramesOf(folder, Damaged(whole, static_cast<Damage>(copy % 3), random));
    ++files;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kv::test
