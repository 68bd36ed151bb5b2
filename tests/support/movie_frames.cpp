#include "support/movie_frames.h"

#include <algorithm>

#include "host/image_compression.h"
#include "host/media.h"
#include "host/offscreen_world.h"

namespace kv::test {
namespace {

constexpr int kMostTracks = 8;
constexpr uint32_t kMostSampleBytes = 1 << 22;
constexpr int64_t kMostPixels = 1 << 22;

class FrameDrawer {
 public:
  // One sequence serves the frames of one description, so that decoders that keep the previous frame get it.
  Status draw(Handle description, int32_t descriptionIndex, Handle data, uint32_t size) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    if (image.width <= 0 || image.height <= 0 || int64_t{image.width} * image.height > kMostPixels)
      return Status::Ok;
    if (descriptionIndex != descriptionIndex_ || !sequence_) {
      sequence_ = {};
      descriptionIndex_ = descriptionIndex;
      KV_TRY_ASSIGN(world_, NewWorld(pixel_format::kArgb, image.bounds()));
      KV_TRY(HostBeginDecompressionSequence(sequence_.out(), description, world_, nullptr, kCopyMode,
                                            kMaxQuality, {}));
    }
    return HostDecompressSequenceFrame(sequence_, *data, static_cast<int32_t>(size));
  }

 private:
  OwnedWorld world_;  // outlives the sequence that draws into it
  OwnedImageSequence sequence_;
  int32_t descriptionIndex_ = 0;
};

void DrawTrackFrames(Media media, int mostFrames, std::vector<Status>& statuses) {
  Result<OwnedHandle> data = NewHandle();
  Result<OwnedHandle> description = NewHandle();
  if (!data || !description) return statuses.push_back(data ? description.status() : data.status());
  FrameDrawer drawer;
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
    if (read != Status::Ok) return statuses.push_back(read);
    statuses.push_back(drawer.draw(*description, descriptionIndex, *data, size));
    const TimeValue next = sampleTime + durationPerSample * std::max<uint32_t>(count, 1);
    if (durationPerSample <= 0 || next <= time) return;
    time = next;
  }
}

}  // namespace

std::vector<Status> DrawEveryFrame(Movie movie, int mostFrames) {
  std::vector<Status> statuses;
  const int32_t tracks = std::min(HostGetMovieTrackCount(movie), int32_t{kMostTracks});
  for (int32_t index = 1; index <= tracks; ++index) {
    const Track track = HostGetMovieIndexedTrack(movie, index);
    if (track && MediaTypeOf(track) == kVideoMedia)
      DrawTrackFrames(HostGetTrackMedia(track), mostFrames, statuses);
  }
  return statuses;
}

}  // namespace kv::test
