// A console reporter that keeps the time per iteration of each benchmark, so a side-by-side
// benchmark can print the ratio of two contenders at the end of its run. A benchmark run more
// than once (repetitions, interleaved with its peer's) keeps the median of its runs.
#pragma once

#include <benchmark/benchmark.h>

#include "bench_row.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace calderix::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        auto& all = runs_[run.run_name.function_name];
        all.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        seconds_[run.run_name.function_name] = sorted[sorted.size() / 2];
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The summary row of one pair of benchmarks, when both ran.
  void print_row(const std::string& path, const std::string& ours, const std::string& peer) {
    if (!seconds_.count(ours) || !seconds_.count(peer) || seconds_[ours] <= 0) return;
    bench::print_row(path, value_text(seconds_[ours] * 1e3, "ms", 3), value_text(seconds_[peer] * 1e3, "ms", 3),
                     seconds_[peer] / seconds_[ours]);
  }
  std::map<std::string, double> seconds_;

 private:
  std::map<std::string, std::vector<double>> runs_;
};

}  // namespace calderix::bench
