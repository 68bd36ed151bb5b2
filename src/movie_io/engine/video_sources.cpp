// The video sources: a track's stored samples as they are, or the whole movie as it is drawn.
#include <algorithm>
#include <map>
#include <vector>

#include "base/byte_order.h"
#include "host/image_compression.h"
#include "host/pictures.h"
#include "movie_io/engine/movie_source.h"

namespace kv {
namespace {

// Stored samples use their description's index as the seed, counted from 1, so -1 cannot clash
// with one, and an exporter can tell a blank frame from a stored one.
constexpr int32_t kBlankFrameSeed = -1;
// One seed serves all drawn frames, as they share the description made with the drawing world.
constexpr int32_t kDrawnFrameSeed = 1;

bool WantsTimingOnly(const ExportDataRequest& request) {
  // The size is checked first because a caller with the shorter record has no flags to read.
  return request.recordSize >= sizeof(LongExportDataRequest) &&
         (reinterpret_cast<const LongExportDataRequest&>(request).requestFlags & kRequestTimingOnly);
}

void HandOutNothing(ExportDataRequest& request) {
  request.data = nullptr;
  request.dataSize = 0;
  request.description = nullptr;
  request.descriptionSeed = 0;
}

// Hands out the track's samples undecoded. Each request ends in one of three ways: timing alone, a
// black frame where the track has no media, or the stored sample with a seed that tells whether
// the decoder can carry on.
class PassThroughVideoSource final : public MovieSourceContext {
 public:
  explicit PassThroughVideoSource(Track track)
      : MovieSourceContext(kVideoMedia, HostGetTrackMovie(track), track, Reads::WorkingCopy) {}

 private:
  bool answerProperty(FourCC code, void* value) override { return trackSourceProperty(code, value); }

  Status readData(ExportDataRequest& request) override {
    request.actualSampleCount = 1;
    // Set before the early return, since it is the very thing a timing request wants.
    request.durationPerSample = timeToNextSample(request);
    if (WantsTimingOnly(request)) {
      HandOutNothing(request);
      return Status::Ok;
    }
    // Rounding may put the last time of the range on the very end of the track.
    const TimeValue time = toMovieTime(timeOf(request), timeScale_);
    // In a track of duration 600, time 600 is read as 599. The end itself lies outside the media
    // and would give a blank frame after the last picture.
    const TimeValue mediaTime =
        HostTrackTimeToMediaTime(time - (time == HostGetTrackDuration(track_)), track_);
    return mediaTime == kNoTime ? readBlankFrame(request) : readStoredSample(mediaTime, request);
  }

  // Black, as a player shows an empty edit: pixels of 32 bits, opaque.
  Status readBlankFrame(ExportDataRequest& request) {
    const TrackSize size = SizeOf(track_);
    const int16_t width = static_cast<int16_t>(FixedFloor(size.width));
    const int16_t height = static_cast<int16_t>(FixedFloor(size.height));
    constexpr uint32_t kOpaqueBlack = 0xFF000000;  // ARGB, stored big-endian
    // Negative sizes count as 0. The first factor is a size_t, so the product is not computed in
    // int: 640 by 480 gives 307200 pixels and 1228800 bytes.
    const size_t pixels = size_t{static_cast<uint16_t>(std::max<int16_t>(width, 0))} *
                          static_cast<uint16_t>(std::max<int16_t>(height, 0));
    const ImageFormatDescription image{.codecType = kRawImageType,
                                       .vendor = kMakerCode,
                                       .width = width,
                                       .height = height,
                                       .dataSize = static_cast<uint32_t>(4 * pixels),
                                       .depth = 32};
    KV_TRY_ASSIGN(sampleDescription_, NewImageDescription(image));
    KV_TRY(HostMemSetHandleSize(sampleData_, 4 * pixels));
    const MutableByteSpan black = BytesOf(sampleData_);
    // Stored big-endian, each pixel is the bytes FF 00 00 00, with alpha first to match the raw
    // format of depth 32.
    for (size_t at = 0; at < black.size(); at += 4) StoreBig<uint32_t>(&black[at], kOpaqueBlack);
    handOutSample(request, kBlankFrameSeed);
    return Status::Ok;
  }

  Status readStoredSample(TimeValue mediaTime, ExportDataRequest& request) {
    int32_t index = 0;
    uint16_t flags = 0;
    KV_TRY(HostGetMediaSample(media(), sampleData_, 0, nullptr, mediaTime, nullptr, nullptr,
                              sampleDescription_, &index, 1, nullptr, &flags));
    const int32_t seed = earliestEquivalent(index);
    // The description handed out has to be the one that the seed stands for. It is fetched
    // afterwards because earliestEquivalent still needs the sample's own.
    if (seed != index) KV_TRY(HostGetMediaSampleDescription(media(), seed, sampleDescription_));
    handOutSample(request, seed);
    request.sampleFlags = static_cast<int16_t>(flags);
    return Status::Ok;
  }

  // Descriptions that decode alike share a seed, so that an exporter does not start afresh between them.
  // `sampleDescription_` holds description `index`.
  int32_t earliestEquivalent(int32_t index) {
    // The first description has no earlier one to match.
    if (index == 1) return index;
    if (const auto known = descriptionMap_.find(index); known != descriptionMap_.end()) return known->second;

    OwnedImageSequence sequence;
    // If no sequence can be opened, the description stands for itself. That answer is not
    // remembered, so the next sample with it tries again.
    if (HostBeginDecompressionSequence(sequence.out(), sampleDescription_, nullptr, nullptr, kDitherMode,
                                       kNormalQuality, {}) != Status::Ok) {
      return index;
    }
    // A description that cannot be fetched or compared counts as different, which costs a fresh
    // start but never joins two that may not match.
    const auto decodesAlike = [&](int32_t other) {
      const Result<OwnedHandle> description = SampleDescriptionOf(media(), other);
      bool equivalent = false;
      return description &&
             HostIsSequenceDescriptionEquivalent(sequence, *description, &equivalent) == Status::Ok &&
             equivalent;
    };
    int32_t earliest = 1;
    while (earliest < index && !decodesAlike(earliest)) ++earliest;
    // If description 3 decodes like 1, the search stops at 1 and 3 gets seed 1. If nothing earlier
    // matches, it runs up to 3 itself. Remembering the result spares opening a sequence for each
    // later sample.
    return descriptionMap_[index] = earliest;
  }

  std::map<int32_t, int32_t> descriptionMap_;
};

std::vector<Track> CollectEnabledTextTracks(Movie movie) {
  std::vector<Track> tracks;
  // Track numbers count from 1, so the number found so far plus one asks for the next, until null
  // ends the list.
  while (Track track = FindTrackOfType(movie, kTextMedia, static_cast<int32_t>(tracks.size()) + 1))
    tracks.push_back(track);
  return tracks;
}

// Disables tracks while it lives.
class HiddenTracks {
 public:
  // Keeps a reference, so the list must outlive this object. It should hold tracks that were
  // enabled before, because the destructor enables them all.
  explicit HiddenTracks(const std::vector<Track>& tracks) : tracks_(tracks) { setEnabled(false); }
  HiddenTracks(const HiddenTracks&) = delete;
  HiddenTracks& operator=(const HiddenTracks&) = delete;
  ~HiddenTracks() { setEnabled(true); }

 private:
  void setEnabled(bool enabled) const {
    for (Track track : tracks_) HostSetTrackEnabled(track, enabled);
  }

  const std::vector<Track>& tracks_;
};

// Draws a copy of the movie, whose scale is that of its finest visual media, so that the frames are stepped
// through at their own times: in the movie's own scale, which may be coarser, they would start on rounded
// times.
class DrawnVideoSource final : public MovieSourceContext {
 public:
  DrawnVideoSource(Movie movie, bool hidesTextTracks)
      : MovieSourceContext(kVideoMedia, movie, nullptr, Reads::WorkingCopy),
        hidesTextTracks_(hidesTextTracks) {}

  ~DrawnVideoSource() override {
    // Runs before the members are destroyed, so the movie gets its old world back while the
    // drawing world still exists.
    if (drawingWorld_) HostSetMovieWorld(movie_, savedWorld_);
  }

 private:
  Status prepared() override {
    // Collected once the working copy is there, since it is the copy's tracks that have to be
    // hidden, not the caller's.
    if (hidesTextTracks_) hiddenTextTracks_ = CollectEnabledTextTracks(movie_);
    return Status::Ok;
  }

  bool answerProperty(FourCC code, void* value) override {
    // Properties are answered with the text hidden as well, so that they agree with the frames
    // that readData draws.
    const HiddenTracks hidden(hiddenTextTracks_);
    return movieSourceProperty(code, value);
  }

  Status readData(ExportDataRequest& request) override {
    const HiddenTracks hidden(hiddenTextTracks_);
    // Timing is worked out before the early return, and HandOutNothing leaves it alone.
    request.durationPerSample = timeToNextMovieStep(timeOf(request), request.timeScale);
    HandOutNothing(request);
    if (WantsTimingOnly(request)) return Status::Ok;

    // Made at the first frame that needs pixels, so a caller who asks for timing alone costs no
    // world.
    if (!drawingWorld_) KV_TRY(installDrawingWorld());
    HostSetMovieTime(movie_, {timeOf(request), timeScale_});
    KV_TRY(HostUpdateMovie(movie_, 0));
    // Points into the drawing world, so the next frame drawn overwrites these pixels.
    request.data = PixelMapOf(drawingWorld_).baseAddress;
    request.dataSize = ImageDescriptionOf(sampleDescription_).dataSize;
    request.description = sampleDescription_;
    request.descriptionSeed = kDrawnFrameSeed;
    return Status::Ok;
  }

  Status installDrawingWorld() {
    KV_TRY_ASSIGN(OwnedWorld world, NewWorld(pixel_format::kArgb, BoxOf(movie_)));
    // Made from the world's own pixel map, so that its data size fits the pixels handed out.
    KV_TRY(
        HostMakeImageDescriptionForPixelMap(HostGetOffscreenWorldPixelMap(world), sampleDescription_.out()));
    EraseWorld(world);
    // Saved before the movie is given the new world, or there would be nothing to put back.
    savedWorld_ = HostGetMovieWorld(movie_);
    HostSetMovieWorld(movie_, world);
    // Set last, because the destructor takes it as the sign that the movie's world was replaced.
    // An earlier failure leaves it empty, and the next request tries again.
    drawingWorld_ = std::move(world);
    return Status::Ok;
  }

  bool hidesTextTracks_;
  std::vector<Track> hiddenTextTracks_;  // of the copy
  OwnedWorld drawingWorld_;
  GraphicsPort savedWorld_ = nullptr;
};

bool IsTrackMatrixComplex(Movie movie, Track track) {
  MatrixRecord trackMatrix;
  MatrixRecord combined;
  HostGetTrackMatrix(track, &trackMatrix);
  HostGetMovieMatrix(movie, &combined);
  // The two are judged together: a track doubled in size in a movie that halves it combines to no
  // scaling. Moving alone is not complex.
  HostConcatMatrix(trackMatrix, &combined);
  return HostGetMatrixType(combined) > MatrixType::Translate;
}

// A property that cannot be read counts as no, which leads to drawing.
template <class MovieOrTrack>
bool Suffices(MovieOrTrack subject, MoviePropertyKey key) {
  const Result<uint8_t> answer = PropertyOf<uint8_t>(subject, key);
  return answer && *answer != 0;
}

// The track whose stored samples can stand for what is to be exported, or null.
Track PassThroughTrack(Movie movie, Track given, uint32_t flags) {
  // A given track is asked about itself, whatever kAlwaysDrawMovie says. Without one the movie is
  // asked, unless that flag rules it out.
  const bool suffices = given ? Suffices(given, kTrackSufficesProperty)
                              : !(flags & kAlwaysDrawMovie) && Suffices(movie, kVideoTrackSufficesProperty);
  Track track = !suffices ? nullptr : given ? given : FindTrackOfType(movie, kVideoMedia);
  // Stored samples do not carry the track's scaling or rotation, so under this flag such a track
  // gives null and the movie is drawn.
  return track && (flags & kPassOnlyUnscaledTracks) && IsTrackMatrixComplex(movie, track) ? nullptr : track;
}

}  // namespace

Result<OwnedSourceContext> SetUpVideoSource(Movie movie, Track track, uint32_t flags) {
  const std::vector<Track> textTracks =
      flags & kHideTextTracks ? CollectEnabledTextTracks(movie) : std::vector<Track>();
  // Text is hidden while the question of passing through is asked, so it does not count against
  // the video track. The caller's tracks are enabled again on return, and the drawn source
  // therefore gets the flag to hide its own.
  const HiddenTracks hidden(textTracks);
  if (Track passed = PassThroughTrack(movie, track, flags)) {
    return OwnedSourceContext(std::make_unique<PassThroughVideoSource>(passed));
  }
  // Refused here, as without visual media there would be nothing to draw.
  if (!FindTrackWith(movie, kVisualCharacteristic)) return Status::NoSuitableSource;
  return OwnedSourceContext(std::make_unique<DrawnVideoSource>(movie, (flags & kHideTextTracks) != 0));
}

}  // namespace kv
