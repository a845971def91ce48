// What `kineta sweep` and `kineta tune` cost, measured in one run.
//
// 0. Plain `kineta sweep` at 1, 2, 4 and 8 jobs, the command choosing its
//    CPUs itself, beside as many copies of the bare model, the machine's own
//    ceiling (plain_sweep_efficiency.h). `bench_sweep --plain` stops there.
// 1. Parallel efficiency: sessions per second of a sweep on 4 jobs, each on a
//    CPU of its own, against one session at a time (on each of those CPUs in
//    turn) times 4. The two alternate, round by round, so both see the same
//    machine load; the rates are of the summed times.
// 2. The search against brute force: `tune`'s search on RFLEG_J1 with targets
//    10, -20 and 40 degrees, against an exhaustive grid over the same ranges,
//    every combination on a half-octave ladder of log2(word + 1): how many gain
//    sets each evaluated, and the best worst-case objective each found among
//    the sets that meet the limits.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/plain_sweep_efficiency.h"
#include "tuning/case_runner.h"
#include "tuning/gain_search.h"
#include "tuning/idle_cpus.h"
#include "tuning/work_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using tools::Gains;

constexpr int kJobs = 4;
constexpr int kRounds = 5;
constexpr int kSessionsPerRound = 32;
constexpr int kPlainSessionsPerJob = 12;
constexpr int kPlainRounds = 5;
// About a third of a second of each copy's wall time, as long as a sweep's sessions.
constexpr int kModelCopyFrames = 75000;

// The machine is shared: both sides of the comparison use the `count` CPUs
// that other processes left idlest over a quarter of a second.
std::vector<int> IdlestCpus(size_t count) {
  tools::IdleCpus idle(tools::AllowedCpus());
  idle.Measure();
  std::vector<int> cpus;
  for (const tools::CpuLoad& load : idle.Ranked()) {
    if (cpus.size() < count) cpus.push_back(load.cpu);
  }
  return cpus;
}

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Seconds to run `cases` on `pool`; negative when a session failed.
double TimeCases(tools::CaseRunner& runner, const std::vector<tools::SweepCase>& cases,
                 const std::string& folder) {
  const auto start = Clock::now();
  for (const tools::CaseResult& r : runner.Run(cases, folder)) {
    if (!r.ok) {
      std::fprintf(stderr, "bench_sweep: %s\n", r.error.c_str());
      return -1;
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// "0.52 1.10 3.40", or "unknown".
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

void PrintEfficiencies(const std::vector<bench::SweepEfficiency>& results) {
  for (const bench::SweepEfficiency& e : results) {
    std::printf(
        "  --jobs %d: %.1f sessions/s, efficiency %.2f%s; whole sweeps %.1f sessions/s, "
        "efficiency %.2f; CPU %.1f ms a session; the bare model on %d CPUs at once: %.2f\n",
        e.jobs, e.sessionsPerSecond, e.efficiency, e.jobs == 8 ? " (goal >= 0.85 idle)" : "",
        e.wholeSessionsPerSecond, e.wholeEfficiency, e.cpuPerSession * 1e3, e.jobs,
        e.modelCopiesEfficiency);
  }
}

// BENCH_SWEEP_BASELINE_KINETA may name another build's kineta, whose plain
// sweeps are then taken in turns with this build's.
bool PlainSweepEfficiency(const std::string& kineta) {
  const std::vector<int> jobCounts = {1, 2, 4, 8};
  std::vector<std::string> kinetas = {kineta};
  const char* baseline = std::getenv("BENCH_SWEEP_BASELINE_KINETA");
  if (baseline != nullptr && *baseline != '\0') kinetas.push_back(baseline);
  std::printf("plain kineta sweep (load average %s):\n", LoadAverage().c_str());
  const std::vector<std::vector<bench::SweepEfficiency>> results =
      bench::MeasurePlainSweepEfficiency(kinetas, jobCounts, kPlainSessionsPerJob, kPlainRounds,
                                         kModelCopyFrames);
  if (results.empty()) return false;
  PrintEfficiencies(results[0]);
  if (results.size() > 1) {
    std::printf("  the baseline, %s, in turns with it:\n", baseline);
    PrintEfficiencies(results[1]);
  }
  std::printf("  (load average after: %s)\n", LoadAverage().c_str());
  std::fflush(stdout);
  return true;
}

bool ParallelEfficiency(const std::string& kineta, const tools::LegJoint& joint,
                        const std::string& folder) {
  const std::vector<int> cpus = IdlestCpus(kJobs);
  if (cpus.size() < kJobs) {
    std::printf("sweep parallel efficiency: skipped, fewer than %d CPUs\n", kJobs);
    return true;
  }
  tools::SessionPool parallel(kineta, kJobs, cpus);
  tools::CaseRunner parallelRunner(joint, parallel);
  std::vector<tools::SweepCase> cases;
  for (int n = 0; n < kSessionsPerRound; ++n) cases.push_back({{8 + n, 4, 1}, 30});
  // One session at a time, a quarter of the sessions, spread over the same
  // CPUs in turn so the baseline meets the same machine.
  const size_t perCpu = cases.size() / kJobs / kJobs;
  double aloneSeconds = 0;
  double parallelSeconds = 0;
  size_t aloneSessions = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int cpu : cpus) {
      tools::SessionPool alone(kineta, 1, {cpu});
      tools::CaseRunner aloneRunner(joint, alone);
      const std::vector<tools::SweepCase> few(cases.begin(), cases.begin() + perCpu);
      const double a = TimeCases(aloneRunner, few, folder);
      if (a < 0) return false;
      aloneSeconds += a;
      aloneSessions += few.size();
    }
    const double p = TimeCases(parallelRunner, cases, folder);
    if (p < 0) return false;
    parallelSeconds += p;
  }
  const double aloneRate = static_cast<double>(aloneSessions) / aloneSeconds;
  const double parallelRate = kRounds * static_cast<double>(cases.size()) / parallelSeconds;
  std::printf(
      "sweep on %d jobs: %.1f sessions/s; one session at a time: %.1f sessions/s; parallel "
      "efficiency %.2f (goal >= 0.8)\n",
      kJobs, parallelRate, aloneRate, parallelRate / (kJobs * aloneRate));
  return true;
}

// Every word whose log2(word + 1) lies on the half-octave ladder, within [min, max].
std::vector<int> Ladder(int min, int max) {
  std::vector<int> words;
  for (double u = 0;; u += 0.5) {
    const int w = static_cast<int>(std::lround(std::exp2(u) - 1.0));
    if (w > max) break;
    if (w >= min && (words.empty() || words.back() != w)) words.push_back(w);
  }
  if (words.back() != max) words.push_back(max);
  return words;
}

const tools::Evaluation* BestMet(const tools::GainEvaluator& evaluator) {
  const tools::Evaluation* best = nullptr;
  for (const Gains& g : evaluator.Known()) {
    const tools::Evaluation* e = evaluator.Find(g);
    if (e->met && (best == nullptr || e->worst < best->worst)) best = e;
  }
  return best;
}

bool SearchAgainstGrid(const std::string& kineta, const tools::LegJoint& joint,
                       const std::string& folder) {
  const std::vector<int> targets = {10, -20, 40};
  const tools::StepLimits limits{5.0, 250.0, 0.1, 20.0};
  const tools::GainRange range;
  tools::SessionPool pool(kineta,
                          static_cast<int>(std::min<size_t>(tools::AllowedCpus().size(), 6)),
                          tools::AllowedCpus());
  tools::CaseRunner runner(joint, pool);

  tools::GainEvaluator searched(runner, targets, tools::Objective::kItae, limits, folder);
  const Gains defaults{joint.defaultGains[0], joint.defaultGains[1], joint.defaultGains[2]};
  tools::GainSearch search(searched, range, 200);
  if (!searched.EvaluateAll({defaults}) || !search.Run()) return false;

  tools::GainEvaluator exhaustive(runner, targets, tools::Objective::kItae, limits, folder);
  std::vector<Gains> grid;
  for (int p : Ladder(range.min.p, range.max.p))
    for (int i : Ladder(range.min.i, range.max.i))
      for (int d : Ladder(range.min.d, range.max.d)) grid.push_back({p, i, d});
  if (!exhaustive.EvaluateAll(grid)) return false;

  const tools::Evaluation* best = search.Best();
  const tools::Evaluation* gridBest = BestMet(exhaustive);
  std::printf("tune on RFLEG_J1, targets 10 -20 40, limits %s:\n",
              tools::DescribeLimits(limits).c_str());
  std::printf(
      "  evaluations: search %zu, exhaustive grid %zu: %.1f %% of the grid (goal <= 20 %%)\n",
      searched.Evaluations(), exhaustive.Evaluations(),
      100.0 * static_cast<double>(searched.Evaluations()) /
          static_cast<double>(exhaustive.Evaluations()));
  if (!best->met || gridBest == nullptr) {
    std::printf("  objective: search met the limits: %s; grid: %s\n", best->met ? "yes" : "no",
                gridBest == nullptr ? "none met" : "some met");
    return true;
  }
  std::printf(
      "  worst-case itae: search %.2f ms*s (P %d I %d D %d), grid best %.2f ms*s (P %d I %d D "
      "%d): ratio %.3f (goal <= 1)\n",
      best->worst, best->gains.p, best->gains.i, best->gains.d, gridBest->worst, gridBest->gains.p,
      gridBest->gains.i, gridBest->gains.d, best->worst / gridBest->worst);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool plainOnly = argc > 1 && std::string(argv[1]) == "--plain";
  const std::string kineta = Directory(argv[0]) + "/kineta";
  if (access(kineta.c_str(), X_OK) != 0) {
    std::printf("bench_sweep: skipped, %s not built\n", kineta.c_str());
    return 0;
  }
  std::string error;
  tools::WorkFolder folder("", &error);
  if (!folder.Valid()) {
    std::fprintf(stderr, "bench_sweep: %s\n", error.c_str());
    return 1;
  }
  const tools::LegJoint& joint = *tools::FindLegJoint("RFLEG_J1");
  if (!PlainSweepEfficiency(kineta)) return 1;
  if (plainOnly) return 0;
  if (!ParallelEfficiency(kineta, joint, folder.Path())) return 1;
  if (!SearchAgainstGrid(kineta, joint, folder.Path())) return 1;
  return 0;
}
