#include "movie_io/movie_exporter/export_progress.h"

#include <utility>

namespace kv {
namespace {

constexpr Fixed kFirstPartShare = kFixedOne * 80 / 100;

}  // namespace

void ExportProgressRelay::end(bool succeeded) {
  const bool wasSecond = std::exchange(part_, Part::Only) == Part::Second;
  if (!std::exchange(opened_, false) || !client_) return;
  const ProgressOperation operation = wasSecond ? ProgressOperation::Rewrite : ProgressOperation::Export;
  if (succeeded) Ignore(relay(nullptr, ProgressPhase::Update, operation, kFixedOne));
  Ignore(relay(nullptr, ProgressPhase::Close, ProgressOperation::Export, kFixedOne));
}

ShortStatus ExportProgressRelay::Relay(Movie movie, ProgressPhase phase, ProgressOperation operation,
                                       Fixed fraction, RefCon relay) {
  return static_cast<ExportProgressRelay*>(relay)->relay(movie, phase, operation, fraction);
}

Status ExportProgressRelay::relay(Movie movie, ProgressPhase phase, ProgressOperation operation,
                                  Fixed fraction) {
  if (part_ == Part::First) {
    fraction = phase == ProgressPhase::Close ? kFirstPartShare : FixedMultiply(fraction, kFirstPartShare);
    if (phase == ProgressPhase::Open) opened_ = true;
    if (phase == ProgressPhase::Close) phase = ProgressPhase::Update;
  } else if (part_ == Part::Second) {
    fraction = kFirstPartShare + FixedMultiply(fraction, kFixedOne - kFirstPartShare);
    if (operation == ProgressOperation::Export) operation = ProgressOperation::Rewrite;
    if (phase == ProgressPhase::Open && std::exchange(opened_, true)) return Status::Ok;
    if (phase == ProgressPhase::Close) opened_ = false;
  }
  return client_.proc(movie, phase, operation, fraction, client_.refcon);
}

}  // namespace kv
