// A fast save has two parts, each of which reports from 0 to 1. The relay makes one progress bar of them.
#pragma once

#include "movie_io/common/progress_report.h"

namespace kv {

class ExportProgressRelay {
 public:
  enum class Part { Only, First, Second };

  explicit ExportProgressRelay(const ProgressClient& client) : client_(client) {}

  // What to report to instead of the client; nothing when there is no client.
  ProgressClient input() { return client_ ? ProgressClient{Relay, this} : ProgressClient(); }

  void begin(Part part) { part_ = part; }

  // Ends a fast save, with the close call if that is still owed.
  void end(bool succeeded);

 private:
  static ShortStatus Relay(Movie movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction,
                           RefCon relay);
  Status relay(Movie movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction);

  const ProgressClient& client_;
  Part part_ = Part::Only;
  bool opened_ = false;
};

}  // namespace kv
