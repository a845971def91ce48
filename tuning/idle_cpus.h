#pragma once
// Which CPU the next session should keep to. The machine may be shared, so
// the CPUs a sweep may use are ranked by how busy *other* processes kept them
// over the last window of about a quarter of a second, read from /proc/stat:
// the time our own sessions spent on a CPU in that window is taken off its
// busy time, so a CPU one of our sessions just left counts as free again.
// A session goes to the CPU holding the fewest of our sessions, the idlest of
// those, the lowest-numbered of equals; the ranking is renewed as sessions end
// and start, once a window has passed.

#include <functional>
#include <map>
#include <vector>

#include "tuning/cpu_times.h"

namespace tools {

struct CpuLoad {
  int cpu = 0;
  double othersBusy = 0;  // the fraction of the window other processes kept it busy
};

class IdleCpus {
 public:
  static constexpr double kWindowSeconds = 0.25;
  // A CPU others kept busy for less than this fraction of the window is idle.
  static constexpr double kIdleBelow = 0.25;

  using Reader = std::function<CpuTimeTable()>;

  // `allowed`: the CPUs sessions may keep to; `reader` gives /proc/stat's
  // counts (a fake one in tests).
  explicit IdleCpus(std::vector<int> allowed, Reader reader = ReadCpuTimes);

  // Takes the first reading at `now` (seconds on a steady clock).
  void Begin(double now);
  // Ends the window when it has lasted kWindowSeconds: the ranking becomes
  // that window's. False while the window is still open.
  bool Refresh(double now);
  // Begin, wait out the first window and rank: what a command does before
  // it counts the idle CPUs.
  void Measure();
  bool Measured() const { return measured_; }

  void SessionStarted(int id, int cpu, double now);
  // `cpuSeconds`: what the session and its processes used, from its exit status.
  void SessionEnded(int id, double now, double cpuSeconds);

  // The CPU for the next session. Before any window was measured every CPU
  // counts as idle.
  int Choose() const;
  // How many allowed CPUs others left idle over the last window; at least 1.
  int IdleCount() const;
  // Idlest first, by the last window.
  std::vector<CpuLoad> Ranked() const;

 private:
  struct Span {
    int cpu = 0;
    double start = 0;
    double end = 0;
    double cpuSeconds = 0;
  };

  double OurSecondsIn(int cpu, double from, double to) const;
  void ForgetSpansBefore(double time);

  std::vector<int> allowed_;
  Reader reader_;
  CpuTimeTable windowStartTimes_;
  double windowStart_ = 0;
  bool begun_ = false;
  bool measured_ = false;
  std::map<int, double> othersBusy_;  // by CPU, the last window's
  std::map<int, Span> running_;       // by session id; end unknown yet
  std::vector<Span> ended_;           // ended within the open window
};

// The CPUs this process may run on, in ascending order.
std::vector<int> AllowedCpus();

// Seconds on the steady clock, as IdleCpus takes them.
double SteadySeconds();

}  // namespace tools
