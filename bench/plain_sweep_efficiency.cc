#include "bench/plain_sweep_efficiency.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace bench {
namespace {

// Seconds `kineta sweep` took over `sessions` gain sets at `jobs`; negative
// when it failed.
double TimeSweep(const std::string& kineta, int sessions, int jobs) {
  const std::string p = "8:" + std::to_string(8 + sessions - 1) + ":+1";
  const std::string jobWord = std::to_string(jobs);
  std::vector<std::string> words = {kineta, "sweep",    "--joint", "RFLEG_J1", "--p",
                                    p,      "--target", "30",      "--jobs",   jobWord};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || dup2(devNull, 1) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_sweep: kineta sweep --jobs %d over %d sessions failed\n", jobs,
                 sessions);
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Sums {
  double shortSeconds = 0;
  double longSeconds = 0;
};

std::vector<SweepEfficiency> Efficiencies(const std::vector<Sums>& sums,
                                          const std::vector<int>& jobCounts, int sessionsPerJob,
                                          int rounds) {
  std::vector<SweepEfficiency> results;
  for (size_t k = 0; k < jobCounts.size(); ++k) {
    const double n = static_cast<double>(sessionsPerJob * jobCounts[k] * rounds);
    SweepEfficiency e;
    e.jobs = jobCounts[k];
    e.sessionsPerSecond = n / (sums[k].longSeconds - sums[k].shortSeconds);
    e.wholeSessionsPerSecond = 2 * n / sums[k].longSeconds;
    results.push_back(e);
  }
  // The first count is the baseline: per job, its rates are one session's.
  const double single = results.front().sessionsPerSecond / results.front().jobs;
  const double singleWhole = results.front().wholeSessionsPerSecond / results.front().jobs;
  for (SweepEfficiency& e : results) {
    e.efficiency = e.sessionsPerSecond / (e.jobs * single);
    e.wholeEfficiency = e.wholeSessionsPerSecond / (e.jobs * singleWhole);
  }
  return results;
}

}  // namespace

std::vector<std::vector<SweepEfficiency>> MeasurePlainSweepEfficiency(
    const std::vector<std::string>& kinetas, const std::vector<int>& jobCounts, int sessionsPerJob,
    int rounds) {
  std::vector<std::vector<Sums>> sums(kinetas.size(), std::vector<Sums>(jobCounts.size()));
  for (int round = 0; round < rounds; ++round) {
    for (size_t build = 0; build < kinetas.size(); ++build) {
      for (size_t k = 0; k < jobCounts.size(); ++k) {
        const int n = sessionsPerJob * jobCounts[k];
        const double a = TimeSweep(kinetas[build], n, jobCounts[k]);
        const double b = TimeSweep(kinetas[build], 2 * n, jobCounts[k]);
        if (a < 0 || b < 0) return {};
        sums[build][k].shortSeconds += a;
        sums[build][k].longSeconds += b;
      }
    }
  }
  std::vector<std::vector<SweepEfficiency>> results;
  for (const std::vector<Sums>& s : sums) {
    results.push_back(Efficiencies(s, jobCounts, sessionsPerJob, rounds));
  }
  return results;
}

}  // namespace bench
