#include "movie_io/common/export_source.h"

namespace kv {

std::optional<int64_t> ExportSourceRecord::duration(TimeScale scale) const {
  // Procedures expect this question with source id 1, whichever source they serve.
  constexpr int32_t kDurationSourceId = 1;
  TimeRecord time;
  if (procs.propertyProc(procs.refcon, kDurationSourceId, kDurationProperty, &time) != Status::Ok)
    return std::nullopt;
  return ValueInScale(time, scale);
}

Result<ExportDataRequest> ExportSourceRecord::request(int64_t time) const {
  if (time > INT32_MAX) return Status::EndOfData;  // no source can hold data that a request cannot name
  ExportDataRequest sample{
      .sourceId = sourceId, .timeScale = timeScale, .requestedTime = static_cast<TimeValue>(time)};
  KV_TRY(procs.dataProc(procs.refcon, &sample));
  if (sample.descriptionType != mediaType || !sample.description) return Status::BadParameter;
  return sample;
}

}  // namespace kv
