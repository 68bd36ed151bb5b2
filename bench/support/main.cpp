// Runs every comparison, or those that --benchmark_filter matches, and prints them as one Markdown table.
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "standin/client/start_host.h"
#include "support/comparison.h"
#include "support/must.h"

namespace kv::bench {
namespace {

// The vector is built on the first call, so static Comparison objects in other files can add rows
// before main, in whatever order those files are initialised.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

// The suffix keeps the two sides apart in the collector's map, which is keyed by run name, so
// subjects must be unique too. A filter that matches part of the subject selects both sides.
std::string PeerRunName(const Row& row) {
  return row.subject + " (peer)";
}

struct Measurement {
  double milliseconds = 0;
  std::string label;
};

// Keeps the fastest repetition of each run: whatever else the machine does can only add time.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  // With repetitions the library also reports aggregates such as the mean; those are passed over,
  // and only plain iteration runs count.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        // The other runs go on; main turns this into exit status 1.
        failed = true;
      } else if (run.run_type == Run::RT_Iteration) {
        // The time type is empty for runs on the default CPU clock and set for manual time, which
        // is reported as real time. Both are per iteration, in the milliseconds that Register asks
        // for.
        const double time =
            run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        Measurement& best = measurements[run.run_name.function_name];
        // Zero stands for no measurement yet. Repetitions of 12, 10 and 11 ms leave 10, with the
        // label of that run.
        if (best.milliseconds == 0 || time < best.milliseconds) best = {time, run.report_label};
      }
    }
  }

  std::map<std::string, Measurement> measurements;
  bool failed = false;
};

void Register(const Row& row) {
  const auto add = [](const std::string& name, const Work& work) {
    return benchmark::RegisterBenchmark(name.c_str(), work)->Unit(benchmark::kMillisecond)->Repetitions(3);
  };
  const auto time = [](benchmark::internal::Benchmark* run, bool timesItself) {
    if (timesItself) {
      // Work that times itself may take long for each pass, so it runs once per repetition instead
      // of until a minimum time is reached.
      run->UseManualTime()->Iterations(1);
    } else {
      run->MinTime(0.2);
    }
  };
  time(add(row.subject, row.ours), row.oursTimesItself);
  time(add(PeerRunName(row), row.peer.work), row.peer.timesItself);
}

void Print(const Row& row, const Measurement& ours, const Measurement& peer) {
  // With 44 ms against 40 the ratio is 1.1, so a target of 1.05 prints as "1.05 MISSED". A missed
  // target does not change the exit status.
  const double ratio = ours.milliseconds / peer.milliseconds;
  char target[32] = "";
  if (row.atMost > 0)
    std::snprintf(target, sizeof target, "%.3g%s", row.atMost, ratio > row.atMost ? " MISSED" : "");
  const std::string notes = ours.label + (peer.label.empty() ? "" : "; peer: " + peer.label);
  std::printf("| %-44s | %9.2f | %-11s | %9.2f | %7.3f | %-11s | %s |\n", row.subject.c_str(),
              ours.milliseconds, row.peer.name.c_str(), peer.milliseconds, ratio, target, notes.c_str());
}

}  // namespace

Comparison::Comparison(Row row) {
  Rows().push_back(std::move(row));
}

}  // namespace kv::bench

int main(int argc, char** argv) {
  using namespace kv::bench;
  kv::test::Must(kv::standin::StartHost());
  benchmark::Initialize(&argc, argv);
  // Static initialisation order across files is not fixed; sorting gives the runs and the table
  // one stable order.
  std::ranges::sort(Rows(), {}, &Row::subject);
  for (const Row& row : Rows()) Register(row);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  std::printf("| %-44s | %9s | %-11s | %9s | %7s | %-11s | notes |\n", "work", "ours (ms)", "peer",
              "peer (ms)", "ratio", "at most");
  std::puts("| --- | ---: | --- | ---: | ---: | --- | --- |");
  for (const Row& row : Rows()) {
    const auto ours = collector.measurements.find(row.subject);
    const auto peer = collector.measurements.find(PeerRunName(row));
    const auto none = collector.measurements.end();
    // A row that was filtered out, or that failed on either side, has no pair of times and is left
    // out.
    if (ours != none && peer != none) Print(row, ours->second, peer->second);
  }
  return collector.failed ? 1 : 0;
}
