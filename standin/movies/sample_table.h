// Where a media's samples lie and how long each lasts. Times are in the media's time scale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::standin {

// Samples of one duration that lie back to back.
struct SampleRun {
  int64_t totalDuration() const { return int64_t{count} * duration; }

  uint64_t offset = 0;
  uint32_t size = 0;  // of all the samples together
  uint32_t count = 1;
  uint32_t duration = 0;  // of each sample
  uint16_t flags = 0;
  int32_t descriptionIndex = 1;
};

struct TimedRun : SampleRun {
  int64_t end() const { return time + totalDuration(); }

  int64_t time = 0;
};

class SampleTable {
 public:
  // The run must have a count and a duration.
  void append(const SampleRun& run) { runs_.push_back({run, duration()}); }

  // Makes room for that many runs in all, so that a table read whole holds no more than it needs.
  void reserve(size_t count) { runs_.reserve(count); }

  std::span<const TimedRun> runs() const { return runs_; }
  int64_t duration() const { return runs_.empty() ? 0 : runs_.back().end(); }
  int64_t sampleCount() const;

  // The whole run that holds `time`, or null.
  const TimedRun* runAt(int64_t time) const;

  // The sample that holds `time` and those that follow it in its run, `maxCount` at most. Compressed sound
  // counts its samples in frames, so it must be asked for in whole packets.
  std::optional<TimedRun> samplesAt(int64_t time, uint32_t maxCount = 1) const;

  // The start of the last sample at or before `time` that has none of `flags`; 0 when there is none.
  int64_t lastTimeWithout(uint16_t flags, int64_t time) const;

 private:
  std::vector<TimedRun> runs_;
};

}  // namespace kv::standin
