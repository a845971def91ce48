/*
 * Times real sweeps as child processes and turns the summed times into rates and efficiencies.
 * Each round picks the idlest CPUs, then for each job count runs a short sweep and one twice as
 * long with every build, followed by the bare model's copies. Times add up in one Sums per build
 * and job count, the copies' rates in a list shared by all builds; Efficiencies divides them after
 * the last round. A failed sweep or copy drops everything and gives an empty result.
 */
#include "bench/plain_sweep_efficiency.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/model_copies.h"
#include "tuning/idle_cpus.h"

namespace bench {
namespace {

struct SweepTime {
  double wall = -1;  // seconds; negative when the sweep failed
  double cpu = 0;    // of the sweep and every session it ran
};

SweepTime Failed() {
  return {};
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// What `kineta sweep` took over `sessions` gain sets at `jobs`.
SweepTime TimeSweep(const std::string& kineta, int sessions, int jobs) {
  // The - 1 makes it one gain per session with both ends counted: 4 sessions give 8:11:+1, that is
  // 8, 9, 10 and 11.
  const std::string p = "8:" + std::to_string(8 + sessions - 1) + ":+1";
  const std::string jobWord = std::to_string(jobs);
  std::vector<std::string> words = {kineta, "sweep",    "--joint", "RFLEG_J1", "--p",
                                    p,      "--target", "30",      "--jobs",   jobWord};
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must stay unchanged until execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    // Only stdout is silenced; what the sweep writes to stderr still shows.
    if (devNull < 0 || dup2(devNull, 1) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return Failed();
  int status = 0;
  struct rusage usage {};  // the sweep's, with the sessions it waited for
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_sweep: kineta sweep --jobs %d over %d sessions failed\n", jobs,
                 sessions);
    return Failed();
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

struct Sums {
  double shortSeconds = 0;
  double longSeconds = 0;
  double shortCpu = 0;
  double longCpu = 0;
};

// The `count` CPUs other processes left idlest over a quarter of a second.
std::vector<int> IdlestCpus(size_t count) {
  tools::IdleCpus idle(tools::AllowedCpus());
  idle.Measure();
  std::vector<int> cpus;
  for (const tools::CpuLoad& load : idle.Ranked()) {
    if (cpus.size() < count) cpus.push_back(load.cpu);
  }
  return cpus;
}

std::vector<SweepEfficiency> Efficiencies(const std::vector<Sums>& sums,
                                          const std::vector<double>& copyRates,
                                          const std::vector<int>& jobCounts, int sessionsPerJob,
                                          int rounds) {
  std::vector<SweepEfficiency> results;
  for (size_t k = 0; k < jobCounts.size(); ++k) {
    // Sweeps of n and 2n sessions differ by n, so this is the number of sessions behind each
    // difference, over all rounds: 4 a job, 2 jobs and 3 rounds give 24. With 30 s short and 54 s
    // long in total, that is 24 / 24 = 1 session per second, against 48 / 54 = 0.89 for the longer
    // sweeps whole.
    const double n = static_cast<double>(sessionsPerJob * jobCounts[k] * rounds);
    SweepEfficiency e;
    e.jobs = jobCounts[k];
    e.sessionsPerSecond = n / (sums[k].longSeconds - sums[k].shortSeconds);
    e.wholeSessionsPerSecond = 2 * n / sums[k].longSeconds;
    e.cpuPerSession = (sums[k].longCpu - sums[k].shortCpu) / n;
    // Both are sums over the same number of rounds, so their ratio is that of the means.
    e.modelCopiesEfficiency = copyRates[k] / copyRates.front();
    results.push_back(e);
  }
  // The first count is the baseline: per job, its rates are one session's.
  const double single = results.front().sessionsPerSecond / results.front().jobs;
  const double singleWhole = results.front().wholeSessionsPerSecond / results.front().jobs;
  // With 1 session per second at 1 job and 3.2 at 4 jobs, the efficiency is 3.2 / (4 x 1) = 0.8;
  // the first count itself comes out as 1.
  for (SweepEfficiency& e : results) {
    e.efficiency = e.sessionsPerSecond / (e.jobs * single);
    e.wholeEfficiency = e.wholeSessionsPerSecond / (e.jobs * singleWhole);
  }
  return results;
}

}  // namespace

std::vector<std::vector<SweepEfficiency>> MeasurePlainSweepEfficiency(
    const std::vector<std::string>& kinetas, const std::vector<int>& jobCounts, int sessionsPerJob,
    int rounds, int modelFrames) {
  std::vector<std::vector<Sums>> sums(kinetas.size(), std::vector<Sums>(jobCounts.size()));
  std::vector<double> copyRates(jobCounts.size(), 0.0);
  for (int round = 0; round < rounds; ++round) {
    // Picked once a round for the largest count; smaller counts take the front of the same list.
    const std::vector<int> idlest =
        IdlestCpus(static_cast<size_t>(*std::max_element(jobCounts.begin(), jobCounts.end())));
    for (size_t k = 0; k < jobCounts.size(); ++k) {
      for (size_t build = 0; build < kinetas.size(); ++build) {
        const int n = sessionsPerJob * jobCounts[k];
        const SweepTime a = TimeSweep(kinetas[build], n, jobCounts[k]);
        const SweepTime b = TimeSweep(kinetas[build], 2 * n, jobCounts[k]);
        if (a.wall < 0 || b.wall < 0) return {};
        sums[build][k].shortSeconds += a.wall;
        sums[build][k].longSeconds += b.wall;
        sums[build][k].shortCpu += a.cpu;
        sums[build][k].longCpu += b.cpu;
      }
      // IdlestCpus may find fewer CPUs than jobs; then fewer copies run, and with none
      // ModelCopiesRate gives 0 and the measurement ends empty.
      const size_t copies = std::min(idlest.size(), static_cast<size_t>(jobCounts[k]));
      const double rate =
          ModelCopiesRate(std::vector<int>(idlest.begin(), idlest.begin() + copies), modelFrames);
      if (rate <= 0) return {};
      copyRates[k] += rate;
    }
  }
  std::vector<std::vector<SweepEfficiency>> results;
  for (const std::vector<Sums>& s : sums) {
    results.push_back(Efficiencies(s, copyRates, jobCounts, sessionsPerJob, rounds));
  }
  return results;
}

}  // namespace bench
