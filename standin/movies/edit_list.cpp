/*
 * Keeps a track's edits as a gapless run from time 0 and converts times between movie and media.
 * Changes follow one pattern: splitAt puts edit boundaries at the ends of the stretch, whole edits
 * are then changed, and place() restores the starts. Between those steps the stored starts are out
 * of date, and pointers from at() do not outlast a change.
 */
#include "standin/movies/edit_list.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace kv::standin {
namespace {

// Far beyond any time that a 32-bit call can name, yet safe to add to.
constexpr double kLongestTime = 1e18;

// Converting a double too large for int64_t is undefined, hence the cap.
int64_t ToTime(double value) {
  return static_cast<int64_t>(std::min(value, kLongestTime));
}

int64_t ScaleRounded(int64_t value, int64_t numerator, int64_t denominator) {
  return (value * numerator + denominator / 2) / denominator;
}

}  // namespace

// At normal speed the arithmetic is exact, so that a sample's own start never maps to the sample before it.
int64_t TimeScales::toMedia(int64_t movieTime, Fixed rate) const {
  if (rate == kFixedOne) return movieTime * media / movie;
  if (rate == 0) return 0;  // a dwell stays where it starts
  return ToTime(static_cast<double>(movieTime) * FixedToDouble(rate) * media / movie);
}

int64_t TimeScales::toMovie(int64_t mediaTime, Fixed rate, Rounding rounding) const {
  if (rate == kFixedOne) {
    // Whole seconds and the rest are converted apart, which keeps the products small. 1000 units
    // at 44100 become 13 at a scale of 600, or 14 rounded up.
    const int64_t rest = mediaTime % media * movie;
    return mediaTime / media * movie +
           (rounding == Rounding::Up ? DivideRoundingUp(rest, media) : rest / media);
  }
  const double exact = static_cast<double>(mediaTime) * movie / (FixedToDouble(rate) * media);
  return ToTime(rounding == Rounding::Up ? std::ceil(exact) : exact);
}

const PlacedEdit* EditList::at(int64_t time) const {
  if (time < 0 || time >= duration()) return nullptr;
  // Finds the first edit that ends after `time`, so a shared boundary belongs to the later edit.
  // The check above ensures there is one.
  return &*std::ranges::upper_bound(edits_, time, {}, &PlacedEdit::end);
}

void EditList::append(const Edit& edit) {
  if (edit.duration > 0) edits_.push_back({edit, duration()});
}

bool EditList::appendFromOutside(const Edit& edit) {
  if (edit.duration < 0 || edit.duration > INT32_MAX - duration() || edit.mediaTime < kEmptyEdit ||
      edit.mediaTime > INT32_MAX || edit.rate < 0)
    return false;
  append(edit);
  return true;
}

void EditList::insert(int64_t time, const Edit& edit, TimeScales scales) {
  // Does nothing unless `time` lies past the end, as append ignores durations that are not
  // positive. At 50 in a list of 30, it adds an empty edit of 20.
  append({.duration = time - duration()});
  const size_t index = splitAt(time, scales);
  edits_.insert(edits_.begin() + index, {edit});
  place();
}

void EditList::erase(int64_t time, int64_t length, TimeScales scales) {
  const size_t first = splitAt(time, scales);
  const size_t last = splitAt(time + length, scales);
  edits_.erase(edits_.begin() + first, edits_.begin() + last);
  while (!edits_.empty() && edits_.back().empty()) edits_.pop_back();
  place();
}

void EditList::stretch(int64_t time, int64_t length, int64_t newLength, TimeScales scales) {
  const size_t first = splitAt(time, scales);
  const size_t last = splitAt(time + length, scales);
  for (PlacedEdit& edit : std::span(edits_).subspan(first, last - first)) {
    // Starts stay old until place(), so boundaries are scaled: two edits of 5 squeezed from 10 to
    // 5 last 3 and 2.
    edit.duration = ScaleRounded(edit.end() - time, newLength, length) -
                    ScaleRounded(edit.start - time, newLength, length);
    // At least 1, since a rate of 0 would turn the edit into a dwell.
    if (edit.rate != 0) edit.rate = std::max(1, DivideRounded(edit.rate * length, newLength));
  }
  place();
}

// The boundaries are converted rather than the durations, so that rounding errors do not add up.
void EditList::changeTimeScale(int32_t from, int32_t to) {
  for (PlacedEdit& edit : edits_) {
    // Going from scale 2 to 1, three edits of 1 last 1, 0 and 1, and place() drops the middle one.
    edit.duration = ScaleRounded(edit.end(), to, from) - ScaleRounded(edit.start, to, from);
  }
  place();
}

size_t EditList::splitAt(int64_t time, TimeScales scales) {
  const PlacedEdit* edit = at(time);
  if (!edit) return edits_.size();
  const auto index = static_cast<size_t>(edit - edits_.data());
  if (edit->start == time) return index;

  const int64_t headDuration = time - edit->start;
  // Copied first, because the insertion may move the storage that `edit` points into.
  PlacedEdit tail = *edit;
  tail.start = time;
  tail.duration -= headDuration;
  if (!tail.empty()) tail.mediaTime += scales.toMedia(headDuration, tail.rate);
  edits_.insert(edits_.begin() + index + 1, tail);
  edits_[index].duration = headDuration;
  return index + 1;
}

void EditList::place() {
  std::erase_if(edits_, [](const Edit& edit) { return edit.duration <= 0; });
  int64_t start = 0;
  for (PlacedEdit& edit : edits_) {
    edit.start = start;
    start = edit.end();
  }
}

}  // namespace kv::standin
