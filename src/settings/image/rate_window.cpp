#include "settings/image/rate_window.h"

#include <algorithm>

namespace kv {

RateWindow::RateWindow(int32_t bytesPerSecond) {
  entries_[0] = {1000, bytesPerSecond};
}

void RateWindow::add(int32_t milliseconds, int32_t bytes) {
  // At high frame rates the newest frames share an entry, so that the window keeps moving.
  if (count_ < entries_.size()) entries_[count_++] = {};
  entries_[count_ - 1].milliseconds += milliseconds;
  entries_[count_ - 1].bytes += bytes;

  for (int64_t excess = milliseconds; excess > 0;) {
    Entry& oldest = entries_[0];
    if (excess < oldest.milliseconds) {
      oldest.bytes -= oldest.bytes * excess / oldest.milliseconds;
      oldest.milliseconds -= excess;
      break;
    }
    excess -= oldest.milliseconds;
    std::shift_left(entries_.begin(), entries_.begin() + count_--, 1);
  }
}

int64_t RateWindow::bytes() const {
  int64_t total = 0;
  for (size_t i = 0; i < count_; ++i) total += entries_[i].bytes;
  return total;
}

}  // namespace kv
