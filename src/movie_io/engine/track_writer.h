// What the export loop asks of the writer of one track, and what the writers share. Sample bytes go to the
// output file, and references to them into the track's media.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/media.h"
#include "movie_io/common/export_source.h"
#include "movie_io/common/output_file.h"

namespace kv {

struct MovieOutput {
  // Appends, and answers where. A failure beyond 32 bits is put down to the offset.
  Result<uint64_t> writeMediaData(ByteSpan data) const;

  Movie movie;
  OutputFile& file;
};

// Asks for a setting by its code. Some are written although the answer is a refusal.
using SettingsQuery = std::function<Status(FourCC code, void* value)>;

// The source's property procedure as such a query.
SettingsQuery QueryOf(const ExportSourceRecord& source);

// Whether the source wants the exporter's settings to be taken first, and its own laid over them.
bool UsesExporterSettings(const SettingsQuery& source);

// A handle that is answered replaces `handle`.
void AskForHandle(const SettingsQuery& query, FourCC code, OwnedHandle& handle);

class TrackWriter {
 public:
  TrackWriter(const ExportSourceRecord& source, const MovieOutput& output)
      : source_(source), output_(output) {}
  TrackWriter(const TrackWriter&) = delete;
  TrackWriter& operator=(const TrackWriter&) = delete;
  virtual ~TrackWriter() = default;

  // How far the running pass has come, in the source's scale.
  virtual int64_t time() const = 0;
  TimeScale timeScale() const { return source_.timeScale; }

  // Unless it says otherwise, a writer needs one pass, and waits for the final one.
  virtual uint32_t passCount() const { return 1; }
  virtual bool needsFurtherPass() const { return false; }
  virtual Status beginPass(bool final);
  virtual Status endPass(bool /*final*/) { return Status::Ok; }
  bool sitsOutPass() const { return sitsOutPass_; }

  // Where the running pass ends on the one progress bar of all passes, 1.0 for the end of the work. It may
  // lie beyond 1.0, or before the pass's start, as the codec has it; the loop takes the least of them.
  virtual double passEndFraction() const { return 1; }

  // Writes a frame, or a piece of sound. EndOfData is the normal end.
  virtual Status writeTowards(int64_t target) = 0;

  // Lets the track play what was written. A source that gave nothing leaves no track.
  virtual Status finish();

 protected:
  Status makeTrack(TrackSize size, int16_t volume, TimeScale mediaScale);

  const ExportSourceRecord source_;
  const MovieOutput output_;
  Track track_ = nullptr;
  Media media_ = nullptr;
  bool sitsOutPass_ = false;
};

// Null for a source that is to be left out.
using TrackWriterResult = Result<std::unique_ptr<TrackWriter>>;

}  // namespace kv
