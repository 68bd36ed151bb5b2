// The export from data sources: a new movie whose tracks are written side by side, half a second at a time.
#include <algorithm>
#include <functional>

#include "base/atoms.h"
#include "base/byte_writer.h"
#include "base/numeric.h"
#include "host/arithmetic.h"
#include "host/movie_files.h"
#include "host/system.h"
#include "movie_io/engine/sound_writer.h"
#include "movie_io/engine/video_writer.h"
#include "movie_io/movie_exporter/movie_exporter.h"

namespace kv {
namespace {

constexpr TimeScale kLeastMovieTimeScale = 30;

// Room for the host's own atoms, room for a 64-bit size, and the head of the samples, whose size the host
// fills in.
std::vector<uint8_t> FileHead() {
  ByteBuilder head;
  WriteFlatAtom(head, "free"_4cc, [&] { head.fill(24); });
  WriteFlatAtom(head, "wide"_4cc, [] {});
  return head.big<uint32_t>(0).big<FourCC>("mdat"_4cc).take();
}

Result<OwnedMovie> NewOutputMovie(const MovieExporterGlobals& globals, Handle dataRef, FourCC type) {
  KV_TRY_ASSIGN(OwnedMovie movie, NewMovie());
  TimeScale scale = HostGetMovieTimeScale(movie);
  if (globals.moviePropertyProc &&
      globals.moviePropertyProc(globals.moviePropertyRefcon, 0, "tmsc"_4cc, &scale) == Status::Ok &&
      scale >= kLeastMovieTimeScale) {
    HostSetMovieTimeScale(movie, scale);
  }
  HostSetMovieVolume(movie, kFullVolume);
  KV_TRY(HostSetMovieDefaultDataRef(movie, dataRef, type));
  return movie;
}

class ExportLoop {
 public:
  ExportLoop(MovieExporterGlobals& globals, const MovieOutput& output, ProgressReport& progress)
      : globals_(globals),
        output_(output),
        scale_(HostGetMovieTimeScale(output.movie)),
        progress_(progress) {}

  Status writeTracks() {
    KV_TRY(setUpWriters());
    // A movie's times are 32 bits wide: a source that would outlast them is refused before any sample is
    // written, not when its track is put into the movie at the end.
    if (longest_ && *longest_ > INT32_MAX) return Status::DurationTooLong;
    if (longest_) progress_.open();

    uint32_t passCount = 1;
    for (const auto& writer : writers_) passCount = std::max(passCount, writer->passCount());
    bool final = false;
    for (uint32_t pass = 1; !final; ++pass) {
      final = pass == passCount || std::ranges::none_of(writers_, &TrackWriter::needsFurtherPass);
      KV_TRY(runPass(final));
    }

    for (const auto& writer : writers_) KV_TRY(writer->finish());
    return cutAtLongestSource();
  }

 private:
  TrackWriterResult setUpWriter(const ExportSourceRecord& source) {
    switch (source.mediaType) {
      case kSoundMedia:
        return SetUpAudioExportTrack(source, std::bind_front(AudioSettingsQuery, std::ref(globals_)),
                                     output_);
      case kVideoMedia:
        return SetUpVideoExportTrack(source, std::bind_front(VideoSettingsQuery, std::ref(globals_)),
                                     output_);
      default:
        return std::unique_ptr<TrackWriter>();
    }
  }

  Status setUpWriters() {
    // A copy, because a source's procedures may call the exporter.
    for (const ExportSourceRecord& source : std::vector(globals_.sources)) {
      KV_TRY_ASSIGN(std::unique_ptr<TrackWriter> writer, setUpWriter(source));
      if (writer) writers_.push_back(std::move(writer));
      if (!longest_) continue;
      // Rounded up, for a last frame of less than a unit of the movie's scale must still be in it.
      const std::optional<int64_t> own = source.duration(source.timeScale);
      const std::optional<int64_t> duration =
          own ? std::optional(DivideRoundingUp(std::max<int64_t>(*own, 0) * scale_, source.timeScale))
              : std::nullopt;
      longest_ = duration ? std::max(longest_, duration) : std::nullopt;
    }
    return Status::Ok;
  }

  Status runPass(bool final) {
    std::vector<TrackWriter*> active;
    double end = 1;
    for (const auto& writer : writers_) {
      KV_TRY(writer->beginPass(final));
      if (writer->sitsOutPass()) continue;
      active.push_back(writer.get());
      end = std::min(end, writer->passEndFraction());
    }
    passStart_ = passEnd_;
    if (!active.empty()) passEnd_ = end;

    for (int64_t time = 0; !active.empty(); time += scale_ / 2)
      KV_TRY(runCycle(active, time, time + scale_ / 2));
    for (const auto& writer : writers_) KV_TRY(writer->endPass(final));
    return Status::Ok;
  }

  // Writers whose source has ended leave the list.
  Status runCycle(std::vector<TrackWriter*>& active, int64_t start, int64_t end) {
    uint32_t reportedAt = HostGetTickCount();
    for (TrackWriter*& writer : active) {
      const int64_t target = ValueInScale({end, scale_}, writer->timeScale());
      while (writer && writer->time() < target) {
        const Status status = writer->writeTowards(target);
        if (status == Status::EndOfData) {
          writer = nullptr;
        } else {
          KV_TRY(status);
        }
        if (const uint32_t now = HostGetTickCount(); now - reportedAt > kTicksPerSecond) {
          reportedAt = now;
          KV_TRY(reportProgress(start));
        }
      }
    }
    std::erase(active, nullptr);
    return reportProgress(start);
  }

  // Straight to the client, in the host's fixed-point arithmetic.
  Status reportProgress(int64_t time) const {
    if (!progress_.isOpen()) return Status::Ok;
    const Fixed done =
        std::min(HostDivideFixed(SaturateToInt32(time), SaturateToInt32(*longest_)), kFixedOne);
    const Fixed fraction = HostDoubleToFixed(passStart_ + (passEnd_ - passStart_) * HostFixedToDouble(done));
    const ProgressClient& client = globals_.progress;
    return client.proc(nullptr, ProgressPhase::Update, ProgressOperation::ExportPass,
                       globals_.progressRelay.onBar(fraction), client.refcon);
  }

  // The last frame, or the last packet of sound, may last beyond the end of its source.
  Status cutAtLongestSource() {
    const TimeValue duration = HostGetMovieDuration(output_.movie);
    if (!longest_ || *longest_ >= duration) return Status::Ok;
    const auto end = static_cast<TimeValue>(*longest_);
    return HostDeleteMovieSegment(output_.movie, end, duration - end);
  }

  MovieExporterGlobals& globals_;
  MovieOutput output_;
  TimeScale scale_;
  ProgressReport& progress_;
  std::vector<std::unique_ptr<TrackWriter>> writers_;
  std::optional<int64_t> longest_ = 0;  // in the movie's scale; none unless every source tells its duration
  double passStart_ = 0;
  double passEnd_ = 0;
};

Status HandOverMovie(Movie movie, ComponentInstance handler) {
  const Status status = DataHandlerSelector34(handler, movie, 0);
  const bool refused = ShortStatus(status).code == ShortStatus(Status::BadSelector).code;
  return refused ? HostAddMovieToStorage(movie, handler) : status;
}

// Writes the movie into the file that it opens in `file`; its writers and the movie are gone when it returns.
Status WriteMovieFile(MovieExporterGlobals& globals, Handle dataRef, FourCC type, ProgressReport& progress,
                      std::optional<OutputFile>& file) {
  KV_TRY_ASSIGN(const OwnedMovie movie, NewOutputMovie(globals, dataRef, type));
  // Once the handler is open, a failure discards whatever it made, even a file it made before failing.
  KV_TRY_ASSIGN(file, OutputFile::OpenHandler(dataRef, type));
  KV_TRY(file->create(dataRef, 0, 0));
  const auto tellClient = [&](FourCC code) {
    const TrackCallback& callback = globals.trackCallback;
    if (callback.proc) callback.proc(code, movie, file->handler(), dataRef, type, callback.refcon);
  };

  KV_TRY_ASSIGN(const uint64_t start, file->size());
  file->skip(start);
  tellClient("empt"_4cc);
  const MovieOutput output{movie, *file};
  KV_TRY(output.writeMediaData(FileHead()).status());

  ExportLoop loop(globals, output, progress);
  KV_TRY(loop.writeTracks());
  tellClient("trax"_4cc);
  return HandOverMovie(movie, file->handler());
}

}  // namespace

// What is undone goes in this order: the writers, the movie, the file, and last the progress. Closing the
// handler writes out what it holds, so a file that cannot be closed is a failed export.
Status ExportMovieFromProcedures(MovieExporterGlobals& globals, Handle dataRef, FourCC type) {
  if (!dataRef || type == 0) return Status::BadParameter;
  ProgressReport progress(globals.progressRelay.input(), ProgressOperation::Export);
  std::optional<OutputFile> file;
  const Status status = WriteMovieFile(globals, dataRef, type, progress, file);
  if (!file) return status;
  if (status != Status::Ok) {
    Ignore(DataHandlerCloseForRead(file->handler()));
    Ignore(DataHandlerCloseForWrite(file->handler()));
    Ignore(DataHandlerDeleteFile(file->handler()));
  }
  const Status closed = file->close();
  return status != Status::Ok ? status : closed;
}

}  // namespace kv
