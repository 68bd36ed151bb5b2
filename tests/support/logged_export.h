// An export of the sources added to an exporter, with a progress procedure, while the host's calls are noted.
#pragma once

#include <string>

#include "host/data_handler.h"
#include "host/image_compression.h"
#include "support/exporting.h"
#include "support/host_calls.h"
#include "support/host_test.h"

namespace kv::test {

class LoggedExport {
 public:
  LoggedExport(ComponentInstance exporter, const std::string& path) {
    EXPECT_OK(MovieExporterSetProgressProc(exporter, Proc, this));
    status = ExportSources(exporter, path);
    log.stop();
  }

  // Takes the calls of one instance.
  static auto Of(uint64_t instance) {
    return [instance](const std::vector<uint64_t>& arguments) { return arguments.at(0) == instance; };
  }

  // The handler that made the file.
  uint64_t handler() const {
    const size_t created = log.find(HostCallLog::Through(DataHandlerCreateFile));
    EXPECT_NE(created, HostCallLog::npos);
    return created == HostCallLog::npos ? 0 : log.calls()[created].arguments.at(0);
  }

  // Closed, not ended for writing, after the sources' sequences have ended and before the progress is.
  void expectClosedInOrder() const {
    const size_t closed = log.find(HostCloseComponent, Of(handler()));
    EXPECT_EQ(log.find(HostCallLog::Through(DataHandlerCloseForWrite), Of(handler())), HostCallLog::npos);
    EXPECT_LT(log.findLast(HostEndImageSequence), closed);
    EXPECT_LT(closed, progressClosed);
    EXPECT_NE(progressClosed, HostCallLog::npos);
  }

  HostCallLog log;
  Status status = Status::Ok;
  size_t progressOpened = HostCallLog::npos;  // where in the log
  size_t progressClosed = HostCallLog::npos;

 private:
  static ShortStatus Proc(Movie, ProgressPhase phase, ProgressOperation, Fixed, RefCon refcon) {
    auto& logged = *static_cast<LoggedExport*>(refcon);
    if (phase == ProgressPhase::Open) logged.progressOpened = logged.log.calls().size();
    if (phase == ProgressPhase::Close) logged.progressClosed = logged.log.calls().size();
    return Status::Ok;
  }
};

}  // namespace kv::test
