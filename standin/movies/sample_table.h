// Where a media's samples lie and how long each lasts. Times are in the media's time scale.
//
// A long movie has a run for every chunk of its file, and several copies of its tables may be open at once,
// so a table keeps its runs coded in a byte stream. A run whose shape and place were seen before takes one
// byte, naming one of a few steps; any other is written out in full. Checkpoints every few runs let a look-up
// by time start close to the run it wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ranges>
#include <vector>

#include "base/status.h"

namespace kv::standin {

// Samples of one duration that lie back to back.
struct SampleRun {
  int64_t totalDuration() const { return int64_t{count} * duration; }
  // The bytes of the samples before the given one, where the samples share the run's size evenly.
  uint64_t bytesBefore(uint64_t sample) const { return sample * size / count; }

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

// A run without its offset, and instead the distance of its offset from the end of the run before it. In a
// file whose tracks are interleaved, that distance takes few values.
struct SampleStep {
  bool operator==(const SampleStep&) const = default;

  uint32_t size = 0;
  uint32_t count = 1;
  uint32_t duration = 0;
  uint16_t flags = 0;
  int32_t descriptionIndex = 1;
  uint64_t gap = 0;  // modulo 2^64, so that an offset may go backwards
};

class SampleTable {
  // Where decoding stands: at the start of a run, with the time it starts and the end of the one before.
  struct Position {
    size_t at = 0;
    int64_t time = 0;
    uint64_t previousEnd = 0;
  };

 public:
  // Steps that one byte can name.
  static constexpr size_t kMostSteps = 64;
  // Runs from one checkpoint to the next.
  static constexpr size_t kRunsPerCheckpoint = 64;

  // A table as it is kept: the steps, and each run as a byte naming one or as its fields in full.
  struct Coded {
    std::vector<SampleStep> steps;
    std::vector<uint8_t> runs;
  };

  // Walks the runs from the first on.
  class Iterator {
   public:
    using value_type = TimedRun;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    const TimedRun& operator*() const { return run_; }
    const TimedRun* operator->() const { return &run_; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return done_; }

   private:
    friend class SampleTable;
    Iterator(const SampleTable& table, Position from);

    const SampleTable* table_ = nullptr;
    Position next_;
    TimedRun run_;
    bool done_ = true;
  };

  // The run must have a count and a duration.
  void append(const SampleRun& run);

  // Makes room for that many runs in all, as a regular table codes them, so that a table read whole holds
  // no more than it needs.
  void reserve(size_t count);

  // The table that `coded` holds, or an error when it holds anything but runs that each have a count and a
  // duration, and end by `mostDuration`.
  static Result<SampleTable> FromCoded(Coded coded, int64_t mostDuration);
  const Coded& coded() const { return coded_; }

  auto runs() const { return std::ranges::subrange(Iterator(*this, {}), std::default_sentinel); }
  int64_t duration() const { return end_.time; }
  int64_t sampleCount() const { return sampleCount_; }

  // The whole run that holds `time`.
  std::optional<TimedRun> runAt(int64_t time) const;

  // The sample that holds `time` and those that follow it in its run, `maxCount` at most. Compressed sound
  // counts its samples in frames, so it must be asked for in whole packets.
  std::optional<TimedRun> samplesAt(int64_t time, uint32_t maxCount = 1) const;

  // The start of the last sample at or before `time` that has none of `flags`; 0 when there is none.
  int64_t lastTimeWithout(uint16_t flags, int64_t time) const;

 private:
  // The run at `from`, which moves on to the next; false where the stream holds no whole run.
  bool decode(Position& from, TimedRun& run) const;
  // The checkpoint at or before the run that holds `time`, which must lie within the table.
  size_t checkpointBefore(int64_t time) const;
  // Moves `from` on to the run that holds `time`, which must lie within the table.
  void skipTo(Position& from, int64_t time) const;

  Coded coded_;
  std::vector<Position> checkpoints_;
  Position end_;
  size_t runCount_ = 0;
  int64_t sampleCount_ = 0;
};

}  // namespace kv::standin
