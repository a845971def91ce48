/*
 * Chooses CPUs for sessions by comparing two readings of per-CPU time counters, one at each end of
 * a window, and subtracting the time our own sessions account for. Refresh turns the pair into a
 * busy fraction per CPU, then makes the later reading the start of the next window. The spans
 * noted by SessionStarted and SessionEnded feed that subtraction, so their times must come from
 * the same clock as Refresh's. Choose looks at our own session counts first and uses the ranking
 * to break ties.
 */
#include "tuning/idle_cpus.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tools {
namespace {

// [2, 5] against [4, 10] gives 5 - 4 = 1; intervals that do not meet give a negative difference,
// raised to 0.
double Overlap(double start, double end, double from, double to) {
  return std::max(0.0, std::min(end, to) - std::max(start, from));
}

// A CPU missing from a reading (taken offline) counts as busy.
double BusyFraction(const CpuTimeTable& before, const CpuTimeTable& after, int cpu,
                    double ourSeconds) {
  const auto a = before.find(cpu);
  const auto b = after.find(cpu);
  if (a == before.end() || b == after.end()) return 1.0;
  const double total = b->second.totalSeconds - a->second.totalSeconds;
  if (total <= 0) return 1.0;
  const double busy = b->second.busySeconds - a->second.busySeconds - ourSeconds;
  // With 0.25 s in total, 0.20 busy and 0.15 of it ours, 0.05 / 0.25 = 0.2. Our share is an
  // estimate and may exceed the measured busy time, hence the clamp at 0.
  return std::clamp(busy / total, 0.0, 1.0);
}

}  // namespace

IdleCpus::IdleCpus(std::vector<int> allowed, Reader reader)
    : allowed_(std::move(allowed)), reader_(std::move(reader)) {
  // Choose reads allowed_.front(), so the list must hold at least one CPU.
  if (allowed_.empty()) allowed_.push_back(0);
  std::sort(allowed_.begin(), allowed_.end());
}

void IdleCpus::Begin(double now) {
  windowStartTimes_ = reader_();
  windowStart_ = now;
  begun_ = true;
}

bool IdleCpus::Refresh(double now) {
  if (!begun_) {
    Begin(now);
    return false;
  }
  if (now - windowStart_ < kWindowSeconds) return false;
  const CpuTimeTable times = reader_();
  for (int cpu : allowed_) {
    // Uses the old windowStart_ and its reading, so both may move on only after this loop.
    othersBusy_[cpu] =
        BusyFraction(windowStartTimes_, times, cpu, OurSecondsIn(cpu, windowStart_, now));
  }
  windowStartTimes_ = times;
  windowStart_ = now;
  measured_ = true;
  ForgetSpansBefore(now);
  return true;
}

void IdleCpus::Measure() {
  const double start = SteadySeconds();
  if (!begun_) Begin(start);
  const double wait = windowStart_ + kWindowSeconds - start;
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  // The max keeps the time handed over from falling before the window's planned end if the sleep
  // returns early.
  Refresh(std::max(SteadySeconds(), windowStart_ + kWindowSeconds));
}

void IdleCpus::SessionStarted(int id, int cpu, double now) {
  running_[id] = {cpu, now, now, 0};
}

void IdleCpus::SessionEnded(int id, double now, double cpuSeconds) {
  const auto it = running_.find(id);
  if (it == running_.end()) return;
  Span span = it->second;
  running_.erase(it);
  span.end = now;
  span.cpuSeconds = cpuSeconds;
  ended_.push_back(span);
}

// A session that ended is taken to have used its CPU time evenly over its
// life; one still running to have kept its CPU busy throughout, as a fast
// session does.
double IdleCpus::OurSecondsIn(int cpu, double from, double to) const {
  double seconds = 0;
  for (const Span& s : ended_) {
    if (s.cpu != cpu || s.end <= s.start) continue;
    // A session that used 0.6 s over a 2 s life, 0.25 s of it in the window, counts 0.6 * 0.25 / 2
    // = 0.075 s.
    seconds += s.cpuSeconds * Overlap(s.start, s.end, from, to) / (s.end - s.start);
  }
  for (const auto& [id, s] : running_) {
    // A running span's `end` still equals its start, so `to` stands in for it.
    if (s.cpu == cpu) seconds += Overlap(s.start, to, from, to);
  }
  return seconds;
}

void IdleCpus::ForgetSpansBefore(double time) {
  std::erase_if(ended_, [time](const Span& s) { return s.end <= time; });
}

std::vector<CpuLoad> IdleCpus::Ranked() const {
  std::vector<CpuLoad> loads;
  for (int cpu : allowed_) {
    const auto it = othersBusy_.find(cpu);
    loads.push_back({cpu, it == othersBusy_.end() ? 0.0 : it->second});
  }
  // Stability keeps CPUs with equal load in allowed_'s ascending order.
  std::stable_sort(loads.begin(), loads.end(),
                   [](const CpuLoad& a, const CpuLoad& b) { return a.othersBusy < b.othersBusy; });
  return loads;
}

int IdleCpus::Choose() const {
  std::map<int, int> held;
  for (const auto& [id, s] : running_) ++held[s.cpu];
  int best = allowed_.front();
  int bestHeld = -1;
  for (const CpuLoad& load : Ranked()) {
    const int h = held.count(load.cpu) != 0 ? held.at(load.cpu) : 0;
    // The strict comparison keeps the earlier, idler CPU when two hold equally many sessions.
    if (bestHeld < 0 || h < bestHeld) {
      best = load.cpu;
      bestHeld = h;
    }
  }
  return best;
}

int IdleCpus::IdleCount() const {
  int idle = 0;
  for (const CpuLoad& load : Ranked()) idle += load.othersBusy < kIdleBelow ? 1 : 0;
  return std::max(idle, 1);
}

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
  }
  if (cpus.empty()) cpus.push_back(0);
  return cpus;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace tools
