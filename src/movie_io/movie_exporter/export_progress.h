// A fast save has two parts, each of which reports from 0 to 1. The relay makes one progress bar of them.
#pragma once

#include "host/component_call.h"
#include "movie_io/common/progress_report.h"

namespace kv {

class ExportProgressRelay {
 public:
  enum class Part { Only, First, Second };

  // `self` is the exporter instance, whose storage holds the relay; it is the refcon of the relayed calls.
  ExportProgressRelay(const ProgressClient& client, const ComponentInstance& self)
      : client_(client), self_(self) {}

  // What to report to instead of the client; nothing when there is no client.
  ProgressClient input() const;

  void begin(Part part) { part_ = part; }

  // The place of a part's fraction on the one bar.
  Fixed onBar(Fixed fraction) const;

  // Ends a fast save, with the close call if that is still owed.
  void end(bool succeeded);

 private:
  static ShortStatus Relay(Movie movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction,
                           RefCon instance);
  Status relay(Movie movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction);

  const ProgressClient& client_;
  const ComponentInstance& self_;
  Part part_ = Part::Only;
  bool opened_ = false;
};

}  // namespace kv
