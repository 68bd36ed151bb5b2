// A track's edits: which stretch of its media plays at each time of the movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/fixed.h"

namespace kv::standin {

inline constexpr int64_t kEmptyEdit = -1;

enum class Rounding { Down, Up };

// Converts stretches of time between a movie and one of its media.
struct TimeScales {
  int64_t toMedia(int64_t movieTime, Fixed rate) const;  // rounded down
  int64_t toMovie(int64_t mediaTime, Fixed rate, Rounding rounding) const;

  int32_t movie;
  int32_t media;
};

struct Edit {
  bool empty() const { return mediaTime == kEmptyEdit; }
  // A dwell: the edit shows what lies at its media time for all of its duration.
  bool dwells() const { return rate == 0 && !empty(); }

  int64_t duration = 0;            // in the movie's scale
  int64_t mediaTime = kEmptyEdit;  // where the edit starts, in the media's scale
  Fixed rate = kFixedOne;          // 0 for a dwell
};

struct PlacedEdit : Edit {
  int64_t end() const { return start + duration; }

  int64_t start = 0;
};

// Times and durations are in the movie's scale and are not negative.
class EditList {
 public:
  std::span<const PlacedEdit> edits() const { return edits_; }
  int64_t duration() const { return edits_.empty() ? 0 : edits_.back().end(); }

  // The edit that holds `time`, or null.
  const PlacedEdit* at(int64_t time) const;

  void append(const Edit& edit);

  // Appends an edit read from outside, or answers false when no movie may hold it: one of negative duration,
  // one past the longest time that a 32-bit call names, or one whose media time or rate is out of range. A
  // rate of 0 is a dwell.
  bool appendFromOutside(const Edit& edit);

  // Later edits move back; a gap behind the last edit becomes an empty one.
  void insert(int64_t time, const Edit& edit, TimeScales scales);
  void erase(int64_t time, int64_t length, TimeScales scales);

  // Makes the segment last `newLength` by playing its media faster or slower; a dwell only lasts longer.
  void stretch(int64_t time, int64_t length, int64_t newLength, TimeScales scales);

  void changeTimeScale(int32_t from, int32_t to);

 private:
  // Makes an edit start at `time` and gives its index.
  size_t splitAt(int64_t time, TimeScales scales);

  // Drops edits of no duration and works out every start again.
  void place();

  std::vector<PlacedEdit> edits_;
};

}  // namespace kv::standin
