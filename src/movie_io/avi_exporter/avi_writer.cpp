// Writes the exporter's newest video source and newest sound source as an AVI file.
#include <algorithm>
#include <optional>

#include "movie_io/avi_exporter/avi_sound_stream.h"
#include "movie_io/avi_exporter/avi_video_stream.h"

namespace kv {
namespace {

constexpr TimeScale kProgressScale = 10000;

struct Streams {
  std::vector<uint8_t> headerList() const {
    return BuildAviHeaderList(video ? std::optional(video->header()) : std::nullopt,
                              sound ? std::optional(sound->header()) : std::nullopt);
  }

  std::optional<AviVideoStream> video;
  std::optional<AviSoundStream> sound;
};

// None unless every source that is there knows its own.
std::optional<int64_t> LongestDuration(std::initializer_list<const ExportSourceRecord*> sources,
                                       TimeScale scale) {
  int64_t longest = 0;
  for (const ExportSourceRecord* source : sources) {
    const std::optional<int64_t> duration = source ? source->duration(scale) : 0;
    if (!duration) return std::nullopt;
    longest = std::max(longest, *duration);
  }
  return longest;
}

Status WriteInterleaved(AviFile& file, Streams& streams, const ProgressReport& progress, int64_t duration) {
  AviVideoStream& video = *streams.video;
  const AviFrameRate frameRate = video.header().frameRate;
  const auto soundFinished = [&] { return !streams.sound || streams.sound->finished(); };
  for (uint32_t frame = 0;; ++frame) {
    if (!video.finished()) KV_TRY(video.writeFrame(file));
    if (!soundFinished()) KV_TRY(streams.sound->writeChunk(file, frameRate.fixed()));
    if (video.finished() && soundFinished()) return Status::Ok;
    KV_TRY(progress.update(frameRate.frameTime(frame + 1, kProgressScale), duration));
  }
}

}  // namespace

// Undone in this order: the sources' export state, the file, and last the progress.
Status WriteAviFile(AviExportGlobals& globals, Handle dataRef, FourCC dataRefType) {
  if (!dataRef || dataRefType == 0) return Status::BadParameter;
  HandSettingsToHelper(globals);
  const ExportSourceRecord* video = globals.newestSource(kVideoMedia);
  const ExportSourceRecord* sound = globals.newestSource(kSoundMedia);
  ProgressReport progress(globals.progress, ProgressOperation::Export);
  std::optional<OutputFile> output;
  std::optional<AviFile> file;
  // The stream's format is settled by the settings and the first sound, where they leave it to the source,
  // so that sound the file cannot hold is refused before the file is made.
  Streams streams;
  if (video) KV_TRY(streams.video.emplace(*video).readSettings(globals.video));
  if (sound) {
    KV_TRY(RefuseUnheldSound(sound));
    KV_TRY(streams.sound.emplace(*sound).begin(globals));
  }
  KV_TRY_ASSIGN(output, OutputFile::Create(dataRef, dataRefType, "VfW "_4cc));
  if (!video && !sound) return Status::NoSuitableSource;

  std::optional<int64_t> duration;
  if (globals.progress) duration = LongestDuration({video, sound}, video ? kProgressScale : sound->timeScale);
  if (duration) progress.open();

  if (video) KV_TRY(streams.video->begin(globals));
  file.emplace(*std::move(output), streams.headerList().size());
  KV_TRY(streams.video ? WriteInterleaved(*file, streams, progress, duration.value_or(0))
                       : streams.sound->writeAsOneChunk(*file, progress, duration.value_or(0)));
  KV_TRY(file->finish(streams.headerList()));
  streams.video.reset();
  streams.sound.reset();
  return file->close();
}

}  // namespace kv
