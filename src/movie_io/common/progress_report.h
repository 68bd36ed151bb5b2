// Telling a client how far an import or an export has come.
#pragma once

#include <cstdint>

#include "host/movies.h"

namespace kv {

struct ProgressClient {
  explicit operator bool() const { return proc != nullptr; }

  MovieProgressProc proc = nullptr;
  RefCon refcon = nullptr;
};

// Reports nothing until it is opened, and from then on owes the client the close call.
class ProgressReport {
 public:
  ProgressReport(ProgressClient client, ProgressOperation operation, Movie movie = nullptr)
      : client_(client), operation_(operation), movie_(movie) {}
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;
  ~ProgressReport() { Ignore(call(ProgressPhase::Close, 0)); }

  void open() {
    opened_ = static_cast<bool>(client_);
    Ignore(call(ProgressPhase::Open, 0));
  }

  bool isOpen() const { return opened_; }

  // Any answer but Ok is the client's wish to stop, and becomes the result of the work.
  Status update(Fixed fraction) const { return call(ProgressPhase::Update, fraction); }

  // Reports done / total, capped at 1.0.
  Status update(int64_t done, int64_t total) const {
    return update(done >= total ? kFixedOne : DivideRounded(done * kFixedOne, total));
  }

 private:
  Status call(ProgressPhase phase, Fixed fraction) const {
    if (!opened_) return Status::Ok;
    return client_.proc(movie_, phase, operation_, fraction, client_.refcon);
  }

  ProgressClient client_;
  ProgressOperation operation_;
  Movie movie_;
  bool opened_ = false;
};

}  // namespace kv
