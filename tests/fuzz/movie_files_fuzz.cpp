// Movie files of any content, opened as a client opens them. Every video frame, up to a few dozen a track, is
// drawn by the decompressor that its sample description names (the stand-in's JPEG and raw decoders, or one
// of the library's), and some of the movie's sound is extracted. The whole input is the file.
#include <algorithm>

#include "fuzz_host.h"
#include "host/image_compression.h"
#include "host/media.h"
#include "host/movie_files.h"
#include "host/offscreen_world.h"

namespace kv::fuzz {
namespace {

constexpr int kMostTracks = 8;
constexpr int kMostFramesPerTrack = 48;
constexpr uint32_t kMostSampleBytes = 1 << 22;
// Drawing a frame of hundreds of millions of pixels is work, not a hang: such frames are left out.
constexpr int64_t kMostPixels = 1 << 22;

class FrameDrawer {
 public:
  // One sequence serves the frames of one description, so that decoders that keep the previous frame get it.
  void draw(Handle description, int32_t descriptionIndex, Handle data, uint32_t size) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    if (image.width <= 0 || image.height <= 0 || int64_t{image.width} * image.height > kMostPixels) return;
    if (descriptionIndex != descriptionIndex_ || !sequence_) {
      sequence_ = {};
      descriptionIndex_ = descriptionIndex;
      Result<OwnedWorld> world = NewWorld(pixel_format::kArgb, image.bounds());
      if (!world) return;
      world_ = std::move(*world);
      if (HostBeginDecompressionSequence(sequence_.out(), description, world_, nullptr, kCopyMode,
                                         kMaxQuality, {}) != Status::Ok)
        return;
    }
    Ignore(HostDecompressSequenceFrame(sequence_, *data, static_cast<int32_t>(size)));
  }

 private:
  OwnedWorld world_;  // outlives the sequence that draws into it
  OwnedImageSequence sequence_;
  int32_t descriptionIndex_ = 0;
};

void DrawFrames(Media media) {
  Result<OwnedHandle> data = NewHandle();
  Result<OwnedHandle> description = NewHandle();
  if (!data || !description) return;
  FrameDrawer drawer;
  const TimeValue duration = HostGetMediaDuration(media);
  TimeValue time = 0;
  for (int frame = 0; frame < kMostFramesPerTrack && time < duration; ++frame) {
    uint32_t size = 0, count = 0;
    TimeValue sampleTime = 0, durationPerSample = 0;
    int32_t descriptionIndex = 0;
    uint16_t flags = 0;
    if (HostGetMediaSample(media, *data, kMostSampleBytes, &size, time, &sampleTime, &durationPerSample,
                           *description, &descriptionIndex, 1, &count, &flags) != Status::Ok)
      return;
    drawer.draw(*description, descriptionIndex, *data, size);
    const TimeValue next = sampleTime + durationPerSample * std::max<uint32_t>(count, 1);
    if (durationPerSample <= 0 || next <= time) return;
    time = next;
  }
}

void ReadMovieFile(Input input) {
  Result<OwnedHandle> alias = NewAlias(WrittenFile(input));
  if (!alias) return;
  Result<OwnedMovie> movie = OpenMovie(*alias, kAliasDataRef);
  if (!movie) return;
  const int32_t tracks = std::min(HostGetMovieTrackCount(*movie), int32_t{kMostTracks});
  for (int32_t index = 1; index <= tracks; ++index) {
    const Track track = HostGetMovieIndexedTrack(*movie, index);
    if (track && MediaTypeOf(track) == kVideoMedia) DrawFrames(HostGetTrackMedia(track));
  }
  ExtractSomeSound(*movie);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::ReadMovieFile);
  return 0;
}
