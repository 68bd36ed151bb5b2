/*
 * Draws a movie's video samples one by one through host decompression sequences and collects a
 * status for each. FramesOfMovie writes the bytes to a scratch file, opens it through an alias and
 * hands the movie to DrawEveryFrame, which walks the tracks. DrawTrackFrames then steps through
 * media time and passes each sample with its description to a FrameDrawer, which keeps its world
 * and sequence from one sample to the next. Failures in reading or drawing become entries in the
 * vector.
 */
#include "support/movie_frames.h"

#include <algorithm>
#include <cstdlib>

#include "host/image_compression.h"
#include "host/media.h"
#include "host/movie_files.h"
#include "host/offscreen_world.h"

namespace kv::test {
namespace {

// Bounds on the work that a damaged file can ask for. 1 << 22 is 4,194,304, so a picture of 2048
// by 2048 just passes.
constexpr int kMostTracks = 8;
constexpr uint32_t kMostSampleBytes = 1 << 22;
constexpr int64_t kMostPixels = 1 << 22;

// Negative sizes count by their magnitude. The product is made in 64 bits, as 65535 by 65535 would
// overflow an int.
bool IsModest(int width, int height) {
  return int64_t{std::abs(width)} * std::abs(height) <= kMostPixels;
}

// Into a world of the track's size, as a player draws it, whatever size the description gives; of the
// description's when the track has none.
class FrameDrawer {
 public:
  explicit FrameDrawer(Track track) {
    Fixed width = 0, height = 0;
    HostGetTrackDimensions(track, &width, &height);
    trackBounds_ = Rect::OfSize(FixedRound(width), FixedRound(height));
  }

  // One sequence serves the frames of one description, so that decoders that keep the previous frame get it.
  Status draw(Handle description, int32_t descriptionIndex, Handle data, uint32_t size) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    const Rect bounds = trackBounds_.width() > 0 && trackBounds_.height() > 0 ? trackBounds_ : image.bounds();
    // A picture that is too large answers Ok undrawn, before the current sequence is touched.
    if (!IsModest(image.width, image.height) || !IsModest(bounds.width(), bounds.height())) return Status::Ok;
    // The index is stored before the world and sequence are made, so the test for an empty
    // sequence lets the next frame try again after a failure.
    if (descriptionIndex != descriptionIndex_ || !sequence_) {
      // The old sequence has to go first, because it draws into the world that is replaced below.
      sequence_ = {};
      descriptionIndex_ = descriptionIndex;
      KV_TRY_ASSIGN(world_, NewWorld(pixel_format::kArgb, bounds));
      KV_TRY(HostBeginDecompressionSequence(sequence_.out(), description, world_, nullptr, kCopyMode,
                                            kMaxQuality, {}));
    }
    return HostDecompressSequenceFrame(sequence_, *data, static_cast<int32_t>(size));
  }

 private:
  Rect trackBounds_;
  OwnedWorld world_;  // outlives the sequence that draws into it
  OwnedImageSequence sequence_;
  int32_t descriptionIndex_ = 0;
};

void DrawTrackFrames(Track track, int mostFrames, std::vector<Status>& statuses) {
  const Media media = HostGetTrackMedia(track);
  Result<OwnedHandle> data = NewHandle();
  Result<OwnedHandle> description = NewHandle();
  if (!data || !description) return statuses.push_back(data ? description.status() : data.status());
  FrameDrawer drawer(track);
  const TimeValue duration = HostGetMediaDuration(media);
  TimeValue time = 0;
  for (int frame = 0; frame < mostFrames && time < duration; ++frame) {
    uint32_t size = 0, count = 0;
    TimeValue sampleTime = 0, durationPerSample = 0;
    int32_t descriptionIndex = 0;
    uint16_t flags = 0;
    const Status read =
        HostGetMediaSample(media, *data, kMostSampleBytes, &size, time, &sampleTime, &durationPerSample,
                           *description, &descriptionIndex, 1, &count, &flags);
    // Without a sample there is no time to go on from, so the track ends here. A frame that fails
    // to draw does not end it.
    if (read != Status::Ok) return statuses.push_back(read);
    statuses.push_back(drawer.draw(*description, descriptionIndex, *data, size));
    // A count of 0 is taken as 1. A sample at 200 that lasts 100 leads to 300.
    const TimeValue next = sampleTime + durationPerSample * std::max<uint32_t>(count, 1);
    // Time must move forward, or the same sample would be drawn again until mostFrames is used up.
    if (durationPerSample <= 0 || next <= time) return;
    time = next;
  }
}

}  // namespace

std::vector<Status> DrawEveryFrame(Movie movie, int mostFrames) {
  std::vector<Status> statuses;
  // Track indices start at 1, so the loop includes the count itself.
  const int32_t tracks = std::min(HostGetMovieTrackCount(movie), int32_t{kMostTracks});
  for (int32_t index = 1; index <= tracks; ++index) {
    const Track track = HostGetMovieIndexedTrack(movie, index);
    if (track && MediaTypeOf(track) == kVideoMedia) DrawTrackFrames(track, mostFrames, statuses);
  }
  return statuses;
}

std::vector<Status> FramesOfMovie(const ScratchFolder& folder, ByteSpan bytes, int mostFrames) {
  const std::string path = folder.file("movie.mov");
  WriteFile(path, bytes);
  FileSpec file;
  // A path that gives no file spec becomes a failed result, so that the one check below covers
  // both steps.
  Result<OwnedHandle> alias =
      HostMakeFileSpec(path.c_str(), &file) == Status::Ok ? NewAlias(file) : Status::Failed;
  if (!alias) return {};
  const Result<OwnedMovie> movie = OpenMovie(*alias, kAliasDataRef);
  return movie ? DrawEveryFrame(*movie, mostFrames) : std::vector<Status>{};
}

}  // namespace kv::test
