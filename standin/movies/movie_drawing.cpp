// Drawing a movie's frame: every video track decodes into a world of its own, and these are laid over one
// another. Other visual tracks take up room and draw nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/image_compression.h"
#include "standin/core/services.h"
#include "standin/graphics/port.h"
#include "standin/movies/movie.h"
#include "standin/pictures/picture_controls.h"

namespace kv::standin {

// Keeps the decoder of one track between draws. A request for the following frame then decodes one
// sample, while a step back starts again at a key frame. The picture stays in world_, which show
// lends to its caller.
class TrackPlayer {
 public:
  // Decodes from the last key frame or, when that is nearer, from the sample shown now.
  Result<OffscreenWorld> show(const MediaRecord& media, int64_t mediaTime) {
    const int64_t target = media.samples.samplesAt(mediaTime)->end();
    const int64_t keyTime = media.samples.lastTimeWithout(kSampleNotKey, mediaTime);
    // Example: samples last 100 and a key frame stands at 300. A request for 450 has target 500
    // and key time 300. With shownUntil_ at 400 one sample is decoded, at 500 none, and at 600
    // decoding goes back to 300 and takes two.
    int64_t time = shownUntil_ > keyTime && shownUntil_ <= target ? shownUntil_ : keyTime;
    // Holds zero while decoding, so that after a failure part way the next call starts at a key
    // frame and does not trust a half-advanced decoder.
    shownUntil_ = 0;
    while (time < target) {
      const TimedRun sample = *media.samples.samplesAt(time);
      if (sample.descriptionIndex != descriptionIndex_)
        KV_TRY(useDescription(media, sample.descriptionIndex));
      KV_TRY(media.read(sample, data_));
      KV_TRY(HostDecompressSequenceFrame(sequence_, data_.data(), static_cast<int32_t>(data_.size())));
      time = sample.end();
    }
    shownUntil_ = time;
    return world_.get();
  }

 private:
  Status useDescription(const MediaRecord& media, int32_t index) {
    // Descriptions are numbered from 1, so 0 matches no sample: if a step below fails, the next
    // show comes back here. The old sequence goes first because it draws into the world that is
    // replaced below.
    descriptionIndex_ = 0;
    sequence_.reset();
    KV_TRY_ASSIGN(const OwnedHandle description, media.description(index));
    const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
    if (!image) return Status::BadSampleDescription;
    KV_TRY_ASSIGN(world_, NewWorld(pixel_format::kArgb, image->bounds()));
    KV_TRY(HostBeginDecompressionSequence(sequence_.out(), description, world_, nullptr, kCopyMode,
                                          kHighQuality, {}));
    descriptionIndex_ = index;
    return Status::Ok;
  }

  OwnedWorld world_;
  // Declared after world_, and so destroyed before the world it draws into.
  OwnedImageSequence sequence_;
  int32_t descriptionIndex_ = 0;
  int64_t shownUntil_ = 0;
  Bytes data_;
};

bool DrawsPictures(const TrackRecord& track) {
  return track.holds(kVideoMedia);
}

namespace {

// For a matrix that turns or mirrors: each pixel of `canvas` that the track covers takes the nearest one.
void DrawTransformed(const TrackRecord& track, const PixelMapRecord& picture, const PixelMapRecord& canvas) {
  constexpr int kPixelBytes = 4;
  const MatrixRecord matrix = track.displayMatrix();
  const auto at = [&](int row, int column) { return FixedToDouble(matrix.m[row][column]); };
  const double determinant = at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0);
  // Such a matrix flattens the picture to a line or a point and has no inverse, so the canvas
  // stays as it was.
  if (determinant == 0) return;

  const PlaneView<uint8_t> from = PixelsOf(picture);
  const PlaneView<uint8_t> to = PixelsOf(canvas);
  // Both factors carry the division by the determinant and the step from track units to picture
  // pixels. A picture 320 wide in a track 640 wide gives 0.5 columns per unit when the determinant
  // is 1.
  const double columnsPerUnit = from.width / FixedToDouble(track.width) / determinant;
  const double rowsPerUnit = from.height / FixedToDouble(track.height) / determinant;
  for (int y = 0; y < to.height; ++y) {
    for (int x = 0; x < to.width; ++x) {
      // The half takes the pixel's centre, and m[2] holds the translation, which is undone first.
      const double dx = canvas.bounds.left + x + 0.5 - at(2, 0);
      const double dy = canvas.bounds.top + y + 0.5 - at(2, 1);
      // The inverse matrix leads from the canvas back to the picture, so no covered pixel is left
      // out. Example: a quarter turn with rows (0, 1) and (-1, 0), moved by (2, 0), at a scale of
      // 1: pixel (0, 0) gives dx -1.5 and dy 0.5, hence column 0.5 and row 1.5, and takes column 0
      // of row 1.
      const double column = (dx * at(1, 1) - dy * at(1, 0)) * columnsPerUnit;
      const double row = (dy * at(0, 0) - dx * at(0, 1)) * rowsPerUnit;
      if (column < 0 || column >= from.width || row < 0 || row >= from.height) continue;
      std::memcpy(to.row(y) + kPixelBytes * x,
                  from.row(static_cast<int>(row)) + kPixelBytes * static_cast<int>(column), kPixelBytes);
    }
  }
}

Status DrawTrack(TrackRecord& track, int64_t time, const PixelMapRecord& destination) {
  const std::optional<int64_t> mediaTime = track.mediaTimeAt(time);
  const Rect bounds = track.displayBounds();
  const Rect visible = bounds.intersect(destination.bounds);
  // Having nothing to show is no failure, and leaving here spares such a track a player and a
  // decode.
  if (!DrawsPictures(track) || !mediaTime || visible.empty()) return Status::Ok;
  if (!track.player) track.player = std::make_shared<TrackPlayer>();
  KV_TRY_ASSIGN(const OffscreenWorld world, track.player->show(*track.media, *mediaTime));
  const PixelMapRecord& picture = PixelMapOf(world);

  const MatrixRecord matrix = track.displayMatrix();
  // A plain copy can stretch and move but not mirror, so negative scales take the longer way
  // below.
  if (HostGetMatrixType(matrix) <= MatrixType::ScaleTranslate && matrix.scaleX() > 0 && matrix.scaleY() > 0) {
    return HostCopyPixels(picture, destination, picture.bounds, bounds, kCopyMode);
  }
  KV_TRY_ASSIGN(const OwnedWorld canvas, NewWorld(pixel_format::kArgb, visible));
  // The canvas starts as a copy of what is already drawn, because the track need not cover all of
  // its bounds and the whole canvas is copied back.
  KV_TRY(HostCopyPixels(destination, PixelMapOf(canvas), visible, visible, kCopyMode));
  DrawTransformed(track, picture, PixelMapOf(canvas));
  return HostCopyPixels(PixelMapOf(canvas), destination, visible, visible, kCopyMode);
}

// Where no track shows a picture, as in an empty edit, a player shows black.
void EraseToBlack(OffscreenWorld world) {
  // HostEraseRect names no world and fills with the background colour, so the world is made
  // current and its own colour is put back afterwards.
  const CurrentPort port(world);
  RgbColor& background = ThePort().background;
  const RgbColor erased = std::exchange(background, kBlack);
  HostEraseRect(PixelMapOf(world).bounds);
  background = erased;
}

Status DrawTracks(std::vector<TrackRecord*> tracks, TimeValue time, OffscreenWorld world) {
  EraseToBlack(world);
  // Higher layers are drawn first, so the lowest ends up in front. Among equal layers the order of
  // the list stands, and the later track covers the earlier.
  std::ranges::stable_sort(tracks, std::greater(), &TrackRecord::layer);
  for (TrackRecord* track : tracks) {
    // A movie that stands at its end shows its last frame.
    KV_TRY(DrawTrack(*track, std::min<int64_t>(time, track->movie->duration() - 1), PixelMapOf(world)));
  }
  return Status::Ok;
}

Status UpdateMovie(Movie movie, uint32_t) {
  if (!movie) return Status::BadParameter;
  // A movie without a world to draw in is left alone, and that counts as success.
  if (!movie->world || !HostGetOffscreenWorldPixelMap(movie->world)) return Status::Ok;
  return DrawTracks(movie->enabledTracksWith(kVisualCharacteristic), movie->time, movie->world);
}

// Draws into a temporary world and records its pixels. The status goes through the last movie
// error, since the return value is the handle itself.
Handle PictureOf(std::vector<TrackRecord*> tracks, TimeValue time, const Rect& frame) {
  OwnedHandle picture;
  SetLastMovieError(Guarded([&] {
    KV_TRY_ASSIGN(const OwnedWorld world, NewWorld(pixel_format::kArgb, frame));
    KV_TRY(DrawTracks(std::move(tracks), time, world));
    KV_TRY(StandInNewPicture(frame, picture.out()));
    return StandInAddPictureBits(picture, HostGetOffscreenWorldPixelMap(world), frame);
  }));
  // On success the caller takes over the handle; otherwise the OwnedHandle disposes of whatever
  // was begun.
  return HostGetLastMovieError() == Status::Ok ? picture.release() : nullptr;
}

Handle GetMoviePicture(Movie movie, TimeValue time) {
  return movie ? PictureOf(movie->enabledTracksWith(kVisualCharacteristic), time, BoxOf(movie)) : nullptr;
}

// The track is drawn alone, whether it is enabled or not, in a frame of its own display bounds.
Handle GetTrackPicture(Track track, TimeValue time) {
  return track ? PictureOf({track}, time, track->displayBounds()) : nullptr;
}

const Services kServices{
    Serve(HostUpdateMovie, UpdateMovie),
    Serve(HostGetMoviePicture, GetMoviePicture),
    Serve(HostGetTrackPicture, GetTrackPicture),
};

}  // namespace
}  // namespace kv::standin
