/*
 * Runs whole kineta sessions as child processes and turns pairs of them, one with a single test
 * and one with several, into the cost of one more test. Each round calls the caller's model
 * measurement, then runs the short and the long session on each medium: a folder under /tmp, and
 * one under /dev/shm when that is a memory file system. Medians are taken over the rounds before
 * the short is subtracted from the long. A failed session stops the rounds and hands its stderr to
 * the result.
 */
#include "bench/fast_session_speed.h"

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

struct SessionRun {
  // Turns true only when the report line was found on stderr and the command exited with status 0.
  bool ok = false;
  double simulated = 0;
  double wall = 0;
  double cpu = 0;       // kineta and its modules, user and system
  double switches = 0;  // of kineta and its modules
  std::string errors;
};

struct ChildrenUsage {
  double cpu = 0;
  double switches = 0;
};

// RUSAGE_CHILDREN is a running total over children that have ended and been waited for, so a
// session's share is the difference of two readings around it.
ChildrenUsage ChildrenSoFar() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
          static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
}

// `tests` tests of 2.176 s each (the same step, each saved under its own
// name), then "n", which powers the robot off.
std::string Answers(int tests) {
  std::string answers;
  for (int test = 1; test <= tests; ++test) {
    answers += "y\n0\n16\n4\n1\n30\ntest" + std::to_string(test) + "\n";
  }
  return answers + "n\n";
}

// The storage folder of the round before, and the journal beside it, which
// a kept one would have grown by a line a test, go before the clock starts:
// on a disk that discards freed blocks their removal waits for the device.
SessionRun Session(const std::string& kineta, const std::string& workDir, int tests) {
  const std::string answers = workDir + "/answers" + std::to_string(tests) + ".txt";
  const std::string errors = workDir + "/stderr.txt";
  const std::string storage = workDir + "/storage";
  // The temporary stream closes at the end of this statement, so the answers are flushed before
  // the shell opens the file as stdin.
  std::ofstream(answers) << Answers(tests);
  (void)std::system(("rm -rf '" + storage + "' '" + storage + ".journal'").c_str());
  const std::string command = "KINETA_ROBOT_REPORT=1 '" + kineta + "' run --fast --storage '" +
                              storage + "' < '" + answers + "' > /dev/null 2> '" + errors + "'";
  SessionRun run;
  const ChildrenUsage before = ChildrenSoFar();
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  const ChildrenUsage after = ChildrenSoFar();
  run.cpu = after.cpu - before.cpu;
  run.switches = after.switches - before.switches;
  std::ifstream in(errors);
  std::string line;
  unsigned long long frames = 0;
  while (std::getline(in, line)) {
    run.errors += line + "\n";
    // Both numbers must convert for a match; the frame count is parsed but not used further.
    if (std::sscanf(line.c_str(), "OVirtualRobot: %llu frames, %lf s", &frames, &run.simulated) ==
        2) {
      run.ok = status == 0;
    }
  }
  return run;
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle value: 1, 2, 3, 4 yields 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A failed statfs counts as no memory file system, which leaves that medium out.
bool IsMemoryFileSystem(const char* path) {
  struct statfs fs {};
  return statfs(path, &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// Every round's sessions on one medium, and what one test more cost there.
struct Medium {
  std::string workDir;
  std::vector<double> shortWall, longWall, shortCpu, longCpu, shortSwitches, longSwitches;
  // Overwritten each round, so after the loop they hold the last round's sessions.
  SessionRun shortRun, longRun;

  bool RunRound(const std::string& kineta, int tests, std::string* errors) {
    shortRun = Session(kineta, workDir, 1);
    longRun = Session(kineta, workDir, tests);
    if (!shortRun.ok || !longRun.ok) {
      *errors = shortRun.ok ? longRun.errors : shortRun.errors;
      return false;
    }
    // Samples are stored only once both sessions succeeded, which keeps the six vectors the same
    // length.
    shortWall.push_back(shortRun.wall);
    longWall.push_back(longRun.wall);
    shortCpu.push_back(shortRun.cpu);
    longCpu.push_back(longRun.cpu);
    shortSwitches.push_back(shortRun.switches);
    longSwitches.push_back(longRun.switches);
    return true;
  }

  // Spreads the difference of the medians over the extra tests: medians of 3 s and 7 s with 4
  // extra tests give 1 s a test. `extra` must not be 0.
  TestCost Cost(int extra) const {
    TestCost cost;
    cost.measured = true;
    cost.wall = (Median(longWall) - Median(shortWall)) / extra;
    cost.cpu = (Median(longCpu) - Median(shortCpu)) / extra;
    cost.switches = (Median(longSwitches) - Median(shortSwitches)) / extra;
    return cost;
  }
};

bool MakeWorkDir(const std::string& parent, std::string* made) {
  std::string pattern = parent + "/bench_fast_session_XXXXXX";
  // mkdtemp writes the unique name over the X's in place, hence the writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  *made = pattern;
  return true;
}

}  // namespace

FastSessionSpeed MeasureFastSessionSpeed(const std::string& kineta, int tests, int rounds,
                                         const std::function<double()>& modelRatio) {
  FastSessionSpeed speed;
  speed.tests = tests;
  std::vector<Medium> media(1);
  if (!MakeWorkDir("/tmp", &media[0].workDir)) return speed;
  Medium memory;
  if (IsMemoryFileSystem("/dev/shm") && MakeWorkDir("/dev/shm", &memory.workDir)) {
    media.push_back(memory);
  }
  std::vector<double> model;
  bool ran = true;
  for (int round = 0; round < rounds && ran; ++round) {
    model.push_back(modelRatio());
    for (Medium& medium : media) {
      // Once a session has failed, the short circuit skips the remaining medium, so the recorded
      // errors are not overwritten.
      ran = ran && medium.RunRound(kineta, tests, &speed.errors);
    }
  }
  // Removal comes before the early return below, so a failed run leaves no work folders to pile
  // up.
  for (const Medium& medium : media) {
    (void)std::system(("rm -rf '" + medium.workDir + "'").c_str());
  }
  // With `tests` at 1 there is no extra test to divide by, and the result stays not ok.
  const int extra = tests - 1;
  speed.ok = ran && extra > 0;
  if (!speed.ok) return speed;
  speed.modelRatio = Median(model);
  const Medium& disk = media[0];
  speed.sessionSimulated = disk.longRun.simulated;  // fast mode: the same in every round
  speed.sessionWall = Median(disk.longWall);
  speed.testSimulated = (disk.longRun.simulated - disk.shortRun.simulated) / extra;
  speed.onDisk = disk.Cost(extra);
  if (media.size() > 1) speed.inMemory = media[1].Cost(extra);
  return speed;
}

}  // namespace bench
