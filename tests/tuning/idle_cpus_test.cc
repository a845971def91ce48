// Where a sweep puts its next session: /proc/stat's counts as the system
// writes them, and the choice they lead to, from fake readings of a shared
// machine.
#include "tuning/idle_cpus.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tools {
namespace {

constexpr double kTicks = 100;  // per second, as USER_HZ

struct CpuCounts {
  int cpu;
  long busy;  // ticks, written as user time
  long idle;
  long steal = 0;
};

std::string Stat(const std::vector<CpuCounts>& cpus) {
  std::string text = "cpu  9999 0 0 9999 0 0 0 0 0 0\n";
  for (const CpuCounts& c : cpus) {
    text += "cpu" + std::to_string(c.cpu) + " " + std::to_string(c.busy) + " 0 0 " +
            std::to_string(c.idle) + " 0 0 0 " + std::to_string(c.steal) + " 0 0\n";
  }
  return text + "intr 12345 0 0\nctxt 678\n";
}

TEST(CpuTimes, ReadsEachCpusLineOfProcStat) {
  struct Case {
    const char* line;
    bool kept;
    double busy;
    double total;
  };
  const Case cases[] = {
      {"cpu3 100 20 30 400 50 6 4 10 0 0", true, 1.70, 6.20},  // steal counts busy
      {"cpu3 100 20 30 400 50 6 4", true, 1.60, 6.10},         // a kernel without steal
      {"cpu  100 20 30 400 50 6 4 10 0 0", false, 0, 0},       // the whole machine
      {"cpu3 100 20", false, 0, 0},                            // cut short
      {"cpux 1 2 3 4 5 6 7", false, 0, 0},
      {"intr 1 2 3", false, 0, 0},
  };
  for (const Case& c : cases) {
    const CpuTimeTable times = ParseCpuTimes(std::string(c.line) + "\n", kTicks);
    ASSERT_EQ(times.count(3), c.kept ? 1u : 0u) << c.line;
    if (!c.kept) continue;
    EXPECT_NEAR(times.at(3).busySeconds, c.busy, 1e-9) << c.line;
    EXPECT_NEAR(times.at(3).totalSeconds, c.total, 1e-9) << c.line;
  }
}

// One of our own sessions over the window [0, 0.25]: ended at `end`, or
// still running when `end` is negative.
struct OurSession {
  int cpu;
  double start;
  double end;
  double cpuSeconds;
};

struct ChoiceCase {
  const char* what;
  std::vector<int> allowed;
  std::vector<CpuCounts> after;  // 25 ticks (the window) after all-zero counts
  std::vector<OurSession> ours;
  std::vector<int> ranked;  // idlest first
  int chosen;
  int idleCount;
};

TEST(IdleCpus, ChoosesTheCpuOthersLeftIdlest) {
  const ChoiceCase cases[] = {
      {"idlest first, equals by number",
       {0, 1, 2, 3},
       {{0, 20, 5}, {1, 0, 25}, {2, 5, 20}, {3, 0, 25}},
       {},
       {1, 3, 2, 0},
       1,
       3},
      {"a CPU our ended session kept busy is free again",
       {0, 1},
       {{0, 25, 0}, {1, 5, 20}},
       {{0, 0.0, 0.25, 0.25}},
       {0, 1},
       0,
       2},
      {"a CPU our session shared with another process is that process's half",
       {0, 1},
       {{0, 25, 0}, {1, 10, 15}},
       {{0, 0.0, 0.25, 0.125}},
       {1, 0},
       1,
       1},  // none, but a sweep runs at least one session
      {"a CPU held by our running session is passed over",
       {0, 1, 2},
       {{0, 10, 15}, {1, 25, 0}, {2, 25, 0}},
       {{2, 0.0, -1, 0}},
       {2, 0, 1},
       0,
       1},
      {"a session that ran for half the window counts for that half",
       {0, 1},
       {{0, 25, 0}, {1, 20, 5}},
       {{0, 0.125, 0.25, 0.125}},
       {0, 1},
       0,
       1},
      {"with every CPU held once, a second session goes to the idlest",
       {0, 1},
       {{0, 25, 0}, {1, 25, 0}},
       {{0, 0.0, -1, 0}, {1, 0.05, -1, 0}},
       {0, 1},
       0,
       2},
      {"the hypervisor's steal is busy time",
       {0, 1},
       {{0, 0, 10, 15}, {1, 5, 20}},
       {},
       {1, 0},
       1,
       1},
      {"a CPU gone from the reading is busy",
       {0, 1, 2},
       {{0, 5, 20}, {2, 5, 20}},
       {},
       {0, 2, 1},
       0,
       2},
      {"a CPU this process may not use is never chosen",
       {2, 3},
       {{0, 0, 25}, {1, 0, 25}, {2, 20, 5}, {3, 15, 10}},
       {},
       {3, 2},
       3,
       1},
  };
  for (const ChoiceCase& c : cases) {
    std::vector<CpuCounts> zero;
    for (const CpuCounts& a : c.after) zero.push_back({a.cpu, 0, 0});
    std::deque<std::string> readings = {Stat(zero), Stat(c.after)};
    IdleCpus idle(c.allowed, [&readings] {
      const std::string text = readings.front();
      if (readings.size() > 1) readings.pop_front();
      return ParseCpuTimes(text, kTicks);
    });
    idle.Begin(0.0);
    for (size_t n = 0; n < c.ours.size(); ++n) {
      const OurSession& s = c.ours[n];
      idle.SessionStarted(static_cast<int>(n), s.cpu, s.start);
      if (s.end >= 0) idle.SessionEnded(static_cast<int>(n), s.end, s.cpuSeconds);
    }
    ASSERT_TRUE(idle.Refresh(IdleCpus::kWindowSeconds)) << c.what;
    std::vector<int> ranked;
    for (const CpuLoad& load : idle.Ranked()) ranked.push_back(load.cpu);
    EXPECT_EQ(ranked, c.ranked) << c.what;
    EXPECT_EQ(idle.Choose(), c.chosen) << c.what;
    EXPECT_EQ(idle.IdleCount(), c.idleCount) << c.what;
  }
}

TEST(IdleCpus, KeepsItsRankingUntilAWindowHasPassed) {
  std::deque<std::string> readings = {Stat({{0, 0, 0}, {1, 0, 0}}), Stat({{0, 0, 25}, {1, 25, 0}}),
                                      Stat({{0, 25, 25}, {1, 25, 25}})};
  IdleCpus idle({0, 1}, [&readings] {
    const std::string text = readings.front();
    readings.pop_front();
    return ParseCpuTimes(text, kTicks);
  });
  // Before any window every CPU counts idle: the lowest-numbered is chosen.
  EXPECT_EQ(idle.Choose(), 0);
  EXPECT_EQ(idle.IdleCount(), 2);
  idle.Begin(0.0);
  EXPECT_FALSE(idle.Refresh(0.1));
  EXPECT_FALSE(idle.Measured());
  ASSERT_TRUE(idle.Refresh(0.25));
  EXPECT_EQ(idle.Choose(), 0);
  // CPU 0 turned busy and CPU 1 idle; seen only when the next window closes.
  EXPECT_FALSE(idle.Refresh(0.4));
  EXPECT_EQ(idle.Choose(), 0);
  ASSERT_TRUE(idle.Refresh(0.5));
  EXPECT_EQ(idle.Choose(), 1);
  EXPECT_EQ(idle.IdleCount(), 1);
}

}  // namespace
}  // namespace tools
