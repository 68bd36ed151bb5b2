/*
 * Scales the progress calls of a fast save's two parts so that the client sees a single bar.
 * Writers are given Relay, with the exporter instance's id as refcon; from that id it finds the
 * instance's own relay object, and relay() rewrites the call to suit the part last set by begin().
 * opened_ remembers that a close is still owed, which end() sends if the second part has not.
 */
#include "movie_io/movie_exporter/export_progress.h"

#include <utility>

#include "host/arithmetic.h"
#include "movie_io/movie_exporter/movie_exporter.h"

namespace kv {
namespace {

Fixed FirstPartShare() {
  return HostFixedRatio(80, 100);
}

}  // namespace

ProgressClient ExportProgressRelay::input() const {
  if (!client_) return {};
  return {Relay, reinterpret_cast<RefCon>(static_cast<uintptr_t>(self_.id))};
}

// Halfway through the first part gives 0.5 * 0.8 = 0.4, and halfway through the second gives 0.5 *
// 0.2 + 0.8 = 0.9.
Fixed ExportProgressRelay::onBar(Fixed fraction) const {
  switch (part_) {
    case Part::First:
      return HostMultiplyFixed(fraction, FirstPartShare());
    case Part::Second:
      return HostMultiplyFixed(fraction, HostFixedRatio(20, 100)) + FirstPartShare();
    default:
      return fraction;
  }
}

void ExportProgressRelay::end(bool succeeded) {
  const bool wasSecond = std::exchange(part_, Part::Only) == Part::Second;
  if (!std::exchange(opened_, false) || !client_) return;
  const ProgressOperation operation = wasSecond ? ProgressOperation::Rewrite : ProgressOperation::Export;
  // A failed save gets the close alone, without first being shown as complete.
  if (succeeded) Ignore(client_.proc(nullptr, ProgressPhase::Update, operation, kFixedOne, client_.refcon));
  Ignore(client_.proc(nullptr, ProgressPhase::Close, ProgressOperation::Export, kFixedOne, client_.refcon));
}

ShortStatus ExportProgressRelay::Relay(Movie movie, ProgressPhase phase, ProgressOperation operation,
                                       Fixed fraction, RefCon instance) {
  const ComponentInstance self(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)));
  auto* globals = static_cast<MovieExporterGlobals*>(HostGetComponentInstanceStorage(self));
  if (!globals) return Status::BadInstance;
  return globals->progressRelay.relay(movie, phase, operation, fraction);
}

Status ExportProgressRelay::relay(Movie movie, ProgressPhase phase, ProgressOperation operation,
                                  Fixed fraction) {
  if (part_ == Part::First) {
    fraction = phase == ProgressPhase::Close ? FirstPartShare() : onBar(fraction);
    if (phase == ProgressPhase::Open) opened_ = true;
    // The bar must stay open for the second part, so the first part's close becomes an update at
    // 0.8. This comes last because the lines above still test for Close.
    if (phase == ProgressPhase::Close) phase = ProgressPhase::Update;
  } else if (part_ == Part::Second) {
    fraction = onBar(fraction);
    if (operation == ProgressOperation::Export) operation = ProgressOperation::Rewrite;
    // Dropped if the first part has already opened the bar.
    if (phase == ProgressPhase::Open && std::exchange(opened_, true)) return Status::Ok;
    // With this cleared, end() sends nothing more.
    if (phase == ProgressPhase::Close) opened_ = false;
  }
  return client_.proc(movie, phase, operation, fraction, client_.refcon);
}

}  // namespace kv
