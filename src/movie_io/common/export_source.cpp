#include "movie_io/common/export_source.h"

#include <algorithm>
#include <numeric>

#include "base/numeric.h"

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

Result<ExportDataRequest> ExportSourceRecord::requestWithFlags(int64_t time, uint32_t flags) const {
  LongExportDataRequest sample{.requestFlags = flags};
  KV_TRY(Request(*this, time, !(flags & kRequestTimingOnly), sample.request));
  return sample.request;
}

SourceFrameStop::SourceFrameStop(const ExportSourceRecord& source) {
  if (source.options.readsMovie) frames_ = source.property<int64_t>(kFrameCountProperty);
}

FrameSlots::FrameSlots(int64_t perSecond, int64_t seconds, TimeScale scale)
    : step_(seconds * scale), divisor_(perSecond), scale_(scale) {
  const int64_t common = std::gcd(step_, divisor_);
  step_ /= common;
  divisor_ /= common;
}

std::optional<std::pair<int64_t, int64_t>> FrameSlots::exactStart(uint32_t index) const {
  // In parts, since index * step_ can need 80 bits.
  const int64_t whole = step_ / divisor_;
  const int64_t remainder = step_ % divisor_;
  const auto spread = static_cast<uint64_t>(index % divisor_) * static_cast<uint64_t>(remainder);
  int64_t units = 0;
  if (__builtin_mul_overflow(int64_t{index}, whole, &units) || units > INT32_MAX) return std::nullopt;
  units += int64_t{index} / divisor_ * remainder + static_cast<int64_t>(spread / divisor_);
  if (units > INT32_MAX) return std::nullopt;
  return std::pair(units, static_cast<int64_t>(spread % divisor_));
}

std::optional<int64_t> FrameSlots::start(uint32_t index) const {
  const auto exact = exactStart(index);
  return exact ? std::optional(exact->first) : std::nullopt;
}

bool FrameSlots::withinHalf(uint32_t index, int64_t time, std::optional<int64_t> duration) const {
  const auto [units, remainder] = *exactStart(index);
  // time - start = (time - units) - remainder / divisor_, all times divisor_, which is below 2^32; a gap of
  // more than 2^29 units is never within half of a duration, which is below 2^31.
  const int64_t gap = time - units;
  if (gap <= 0 || gap > (1 << 29)) return gap <= 0;
  const int64_t twiceGap = 2 * (gap * divisor_ - remainder);
  int64_t limit = step_;
  if (int64_t frame = 0; duration && !__builtin_mul_overflow(*duration, divisor_, &frame))
    limit = std::min(limit, frame);
  return twiceGap < limit;
}

bool FrameSlots::withinRounding(uint32_t index, int64_t time, TimeScale movieScale) const {
  const auto [units, remainder] = *exactStart(index);
  // In 1/divisor_ of a unit: the gap, below half a slot and so below 2^62, and the units that count, the
  // movie's being scale_ / movieScale of the source's. A whole gap lies below that sum where it lies below
  // the sum rounded up.
  const int64_t gap = (time - units) * divisor_ - remainder;
  const int64_t rounding = (2 * divisor_ < step_ ? divisor_ : 0) + unitOf(movieScale);
  return gap < rounding;
}

bool FrameSlots::withinClocks(uint32_t index, int64_t time, TimeScale frameScale,
                              TimeScale movieScale) const {
  const auto [units, remainder] = *exactStart(index);
  // In 1/divisor_ of a unit, as above; a gap of more than 2^29 units is beyond any unit of a scale.
  const int64_t gap = time - units;
  if (gap > (1 << 29)) return false;
  return gap * divisor_ - remainder < (frameScale > 0 ? unitOf(frameScale) : divisor_) + unitOf(movieScale);
}

int64_t FrameSlots::unitOf(TimeScale scale) const {
  return scale > 0 ? DivideRoundingUp<int64_t>(int64_t{scale_} * divisor_, scale) : 0;
}

std::optional<int64_t> FrameSlots::nearest(uint32_t index) const {
  const auto exact = exactStart(index);
  if (!exact) return std::nullopt;
  const int64_t units = exact->first + (2 * exact->second >= divisor_);
  return units <= INT32_MAX ? std::optional(units) : std::nullopt;
}

int64_t FrameSlots::beforeMirror(uint32_t index, int64_t time) const {
  const auto [units, remainder] = *exactStart(index);
  return 2 * units - time + DivideRoundingUp(2 * remainder, divisor_) - 1;
}

namespace {

// The time and the duration of the frame at `time`; none past the source's end, or past `end`.
Result<std::optional<std::pair<int64_t, int64_t>>> FrameAt(const ExportSourceRecord& source, int64_t time,
                                                           std::optional<int64_t> end = std::nullopt) {
  using Frame = std::optional<std::pair<int64_t, int64_t>>;
  if (end && time >= *end) return Frame();
  const Result<ExportDataRequest> timing = source.requestWithFlags(time, kRequestTimingOnly);
  if (timing.status() == Status::EndOfData) return Frame();
  KV_TRY(timing.status());
  const int64_t duration = timing->durationPerSample;
  return Frame(std::pair(time, end && duration > 0 ? std::min(duration, *end - time) : duration));
}

// Units of the source's scale that a step which only rounding adds can last at most, and one more: a unit
// of the source's and one of the movie's.
int64_t RoundedEndReach(const ExportSourceRecord& source) {
  return 1 + DivideRoundingUp<int64_t>(source.timeScale, source.options.movieScale);
}

// Where the source's frames end: before its last step where that is only what rounding adds to `end`.
Result<int64_t> FramesEnd(const ExportSourceRecord& source, int64_t end) {
  // Steps are looked up from a time before any such step can begin, which is therefore no step's start.
  std::optional<int64_t> lastStart;
  for (int64_t time = std::max<int64_t>(0, end - RoundedEndReach(source));;) {
    KV_TRY_ASSIGN(const auto frame, FrameAt(source, time, end));
    if (!frame || frame->second <= 0 || time + frame->second >= end) break;
    time += frame->second;
    lastStart = time;
  }
  if (!lastStart) return end;
  // Whether the frame before that step lasts more than twice as long as the step: it reaches back past the
  // time that lies twice the step's length before the step.
  const int64_t twice = 2 * (end - *lastStart);
  if (*lastStart <= twice) return end;
  KV_TRY_ASSIGN(const auto before, FrameAt(source, *lastStart - twice - 1, end));
  const bool longer = before && before->first + before->second == *lastStart;
  return IsRoundedEnd(source, *lastStart, end, longer ? twice + 1 : 0) ? *lastStart : end;
}

}  // namespace

bool IsRoundedEnd(const ExportSourceRecord& source, int64_t lastStart, int64_t end, int64_t frameBefore) {
  const int64_t movieScale = source.options.movieScale;
  const int64_t scale = source.timeScale;
  if (!source.options.readsMovie || movieScale <= 0 || scale <= 0 || lastStart < 0 || lastStart >= end)
    return false;
  // A track's end that the movie's scale holds exactly is not rounded; and where a unit of the source's
  // scale is as long as a frame, that unit is the frame itself.
  const int64_t step = end - lastStart;
  return lastStart * movieScale % scale != 0 && step * movieScale < movieScale + scale &&
         2 * step < frameBefore;
}

Result<std::optional<int64_t>> SlotRequestTime(const ExportSourceRecord& source, const FrameSlots& slots,
                                               uint32_t index, std::optional<int64_t> sourceEnd,
                                               ClientTimes clientTimes) {
  using Time = std::optional<int64_t>;
  const Time start = slots.start(index);
  if (!start || (sourceEnd && *start >= *sourceEnd)) return Time();
  if (!source.options.readsMovie) return clientTimes == ClientTimes::Nearest ? slots.nearest(index) : start;

  // Near the end, a last step that only rounding has added to it shows no frame of its own: the source
  // shows its last frame once more there. Farther than a slot from it, no frame that a slot looks at
  // reaches it.
  if (const Time following = slots.start(index + 1);
      sourceEnd && source.options.movieScale > 0 &&
      (!following || *following + RoundedEndReach(source) >= *sourceEnd)) {
    KV_TRY_ASSIGN(sourceEnd, FramesEnd(source, *sourceEnd));
    if (*start >= *sourceEnd) return Time();
  }

  KV_TRY_ASSIGN(const auto showing, FrameAt(source, *start, sourceEnd));
  if (!showing) return Time();
  const int64_t end = *start + showing->second;
  if (showing->second <= 0 || !slots.withinHalf(index, end)) return start;

  KV_TRY_ASSIGN(const auto next, FrameAt(source, end, sourceEnd));
  if (next) {
    const SourceOptions& options = source.options;
    const bool rounded = slots.withinHalf(index, end, next->second) &&
                         slots.withinClocks(index, end, options.frameScale, options.movieScale);
    return rounded ? Time(end) : start;
  }
  // The source ends soon after the slot starts. Where only rounding can have put the end there, the slot
  // shows nothing, unless the last frame is so short that what is left of it is half of it or more: unless
  // that frame began after the mirror of its end.
  if (!slots.withinRounding(index, end, source.options.movieScale)) return start;
  const int64_t mirror = slots.beforeMirror(index, end);
  if (mirror < 0) return start;
  KV_TRY_ASSIGN(const auto before, FrameAt(source, mirror, sourceEnd));
  return before && before->first + before->second == end ? Time() : start;
}

}  // namespace kv
