// The text source: one stored sample for each request.
#include "movie_io/engine/movie_source.h"

namespace kv {
namespace {

// Serves the track's text through the base class's request path, with two overrides that matter:
// admit turns away times before the track begins, and readData fetches one sample for each request
// that gets through.
class TextSource final : public MovieSourceContext {
 public:
  explicit TextSource(Track track)
      : MovieSourceContext(kTextMedia, HostGetTrackMovie(track), track, Reads::CallersMovie) {}

 private:
  // For the matrix, `value` must have room for a whole MatrixRecord, because the host writes
  // straight through it.
  bool answerProperty(FourCC code, void* value) override {
    switch (code) {
      case "tlng"_4cc:
        return WriteProperty(value, HostGetMediaLanguage(media()));
      case "tlyr"_4cc:
        return WriteProperty(value, HostGetTrackLayer(track_));
      case "tmtx"_4cc:
        HostGetTrackMatrix(track_, static_cast<MatrixRecord*>(value));
        return true;
      default:
        return trackSourceProperty(code, value);
    }
  }

  // Tells a caller who asks too early where to ask again.
  Status admit(ExportDataRequest& request) override {
    const TimeValue offset = HostGetTrackOffset(track_);
    // The offset is in the movie's scale and requests are in the source's, so they can be compared
    // only after converting: an offset of 600 at scale 600 becomes 1000 at scale 1000.
    const TimeValue trackStart = ConvertTimeValue(offset, HostGetMovieTimeScale(movie_), timeScale_);
    if (request.requestedTime >= trackStart) return Status::Ok;
    request.requestedTime = trackStart;
    request.actualTime = offset;
    return Status::TimeBeforeTrack;
  }

  Status readData(ExportDataRequest& request) override {
    // Goes from the source's scale through the movie's to the media's, the one in which samples
    // are looked up.
    const TimeValue mediaTime = HostTrackTimeToMediaTime(toMovieTime(timeOf(request), timeScale_), track_);
    uint16_t flags = 0;
    request.data = nullptr;
    // Flags of 0 mark a key sample and raise the seed by one, so 4 becomes 5, while other samples
    // keep 4.
    KV_TRY(HostGetMediaSample(media(), sampleData_, 0, nullptr, mediaTime, nullptr, nullptr,
                              sampleDescription_, nullptr, 1, nullptr, &flags));
    // Every key sample may bring styles of its own.
    handOutSample(request,
                  static_cast<int32_t>(static_cast<uint32_t>(request.descriptionSeed) + (flags == 0)));
    request.actualSampleCount = 1;
    request.sampleFlags = static_cast<int16_t>(flags);
    request.durationPerSample = timeToNextSample(request);
    return Status::Ok;
  }
};

}  // namespace

Result<OwnedSourceContext> SetUpTextSource(Movie movie, Track track) {
  if (!track) track = FindTrackOfType(movie, kTextMedia);
  if (!track) return Status::NoSuitableSource;
  return OwnedSourceContext(std::make_unique<TextSource>(track));
}

}  // namespace kv
