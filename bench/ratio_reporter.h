#pragma once
// The console reporter that also keeps each benchmark's real time per
// iteration, so a benchmark can print how its cases compare once all have run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 for a benchmark that did not run.
  double Time(const std::string& name) const {
    const auto it = nanoseconds.find(name);
    return it == nanoseconds.end() ? 0 : it->second;
  }

  // 0 unless both ran.
  double Ratio(const std::string& slow, const std::string& fast) const {
    const double fastTime = Time(fast);
    return fastTime > 0 ? Time(slow) / fastTime : 0;
  }

 private:
  std::map<std::string, double> nanoseconds;
};
