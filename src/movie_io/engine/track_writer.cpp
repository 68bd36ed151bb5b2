/*
 * Carries out the steps that writers of different media share: appending bytes to the output,
 * asking for settings, and opening and closing a track. makeTrack begins the media edits that
 * finish later ends, and samples belong between the two. Without a media, finish does nothing and
 * succeeds.
 */
#include "movie_io/engine/track_writer.h"

namespace kv {

Result<uint64_t> MovieOutput::writeMediaData(ByteSpan data) const {
  // Taken before the append, which moves the offset past the data.
  const uint64_t offset = file.offset();
  const Status status = file.append(data);
  if (status != Status::Ok) return offset > UINT32_MAX ? Status::OffsetTooLarge : status;
  return offset;
}

SettingsQuery QueryOf(const ExportSourceRecord& source) {
  // Procedures expect these questions with source id 1, whichever source they serve.
  return [procs = source.procs](FourCC code, void* value) -> Status {
    return procs.propertyProc(procs.refcon, 1, code, value);
  };
}

bool UsesExporterSettings(const SettingsQuery& source) {
  uint8_t uses = 0;
  return source("ucfg"_4cc, &uses) == Status::Ok && uses != 0;
}

void AskForHandle(const SettingsQuery& query, FourCC code, OwnedHandle& handle) {
  Handle answer = nullptr;
  // Success with a null answer still clears the old handle.
  if (query(code, &answer) == Status::Ok) handle.reset(answer);
}

Status TrackWriter::beginPass(bool final) {
  sitsOutPass_ = !final;
  return Status::Ok;
}

Status TrackWriter::finish() {
  if (!media_) return Status::Ok;
  KV_TRY(HostEndMediaEdits(media_));
  const TimeValue duration = HostGetMediaDuration(media_);
  // The media shows in the track only once inserted, here whole and at normal rate.
  return duration == 0 ? Status::Ok : HostInsertMediaIntoTrack(track_, 0, 0, duration, kFixedOne);
}

Status TrackWriter::makeTrack(TrackSize size, int16_t volume, TimeScale mediaScale) {
  KV_TRY_ASSIGN(OwnedTrack track, NewTrack(output_.movie, size.width, size.height, volume));
  KV_TRY_ASSIGN(media_, NewMedia(track, source_.mediaType, mediaScale));
  // Until the media exists the local owner keeps the track, so a failure of NewMedia disposes of
  // it.
  track_ = track.release();
  return HostBeginMediaEdits(media_);
}

}  // namespace kv
