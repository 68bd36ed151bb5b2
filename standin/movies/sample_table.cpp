#include "standin/movies/sample_table.h"

#include <algorithm>

namespace kv::standin {

int64_t SampleTable::sampleCount() const {
  int64_t count = 0;
  for (const TimedRun& run : runs_) count += run.count;
  return count;
}

const TimedRun* SampleTable::runAt(int64_t time) const {
  if (time < 0 || time >= duration()) return nullptr;
  return &*std::ranges::upper_bound(runs_, time, {}, &TimedRun::end);
}

std::optional<TimedRun> SampleTable::samplesAt(int64_t time, uint32_t maxCount) const {
  const TimedRun* run = runAt(time);
  if (!run) return std::nullopt;

  const auto first = static_cast<uint32_t>((time - run->time) / run->duration);
  const auto bytesBefore = [run](uint64_t sample) { return sample * run->size / run->count; };
  TimedRun part = *run;
  part.time += int64_t{first} * run->duration;
  part.count = std::min(maxCount, run->count - first);
  part.offset += bytesBefore(first);
  part.size = static_cast<uint32_t>(bytesBefore(first + part.count) - bytesBefore(first));
  return part;
}

int64_t SampleTable::lastTimeWithout(uint16_t flags, int64_t time) const {
  const TimedRun* run = runAt(time);
  if (!run) return 0;
  if (!(run->flags & flags)) return samplesAt(time)->time;
  while (run != runs_.data()) {
    --run;
    if (!(run->flags & flags)) return run->end() - run->duration;
  }
  return 0;
}

}  // namespace kv::standin
