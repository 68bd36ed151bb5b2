#include "movie_io/common/export_source.h"

#include <algorithm>

namespace kv {
namespace {

Status Request(const ExportSourceRecord& source, int64_t time, bool needsDescription,
               ExportDataRequest& sample) {
  if (time > INT32_MAX) return Status::EndOfData;  // no source can hold data that a request cannot name
  sample.sourceId = source.sourceId;
  sample.timeScale = source.timeScale;
  sample.requestedTime = static_cast<TimeValue>(time);
  KV_TRY(source.procs.dataProc(source.procs.refcon, &sample));
  const bool described = sample.description || !needsDescription;
  return sample.descriptionType == source.mediaType && described ? Status::Ok : Status::BadParameter;
}

}  // namespace

std::optional<int64_t> ExportSourceRecord::duration(TimeScale scale) const {
  // Procedures expect this question with source id 1, whichever source they serve.
  constexpr int32_t kDurationSourceId = 1;
  TimeRecord time;
  if (procs.propertyProc(procs.refcon, kDurationSourceId, kDurationProperty, &time) != Status::Ok)
    return std::nullopt;
  return ValueInScale(time, scale);
}

Result<ExportDataRequest> ExportSourceRecord::request(int64_t time) const {
  ExportDataRequest sample;
  KV_TRY(Request(*this, time, true, sample));
  return sample;
}

FrameSlot FrameSlotAt(int64_t time, Fixed frameRate, TimeScale scale) {
  // Rounding down makes the estimate at most one slot early or late.
  const int64_t estimate =
      std::clamp<int64_t>(time * frameRate / (int64_t{scale} * kFixedOne), 0, UINT32_MAX - 1);
  auto index = static_cast<uint32_t>(estimate);
  while (index > 0 && FrameTime(index, frameRate, scale) > time) --index;
  while (index < UINT32_MAX - 1 && FrameTime(index + 1, frameRate, scale) <= time) ++index;
  return FrameSlotOf(index, frameRate, scale);
}

Result<ExportDataRequest> ExportSourceRecord::requestWithFlags(int64_t time, uint32_t flags) const {
  LongExportDataRequest sample{.requestFlags = flags};
  KV_TRY(Request(*this, time, !(flags & kRequestTimingOnly), sample.request));
  return sample.request;
}

}  // namespace kv
