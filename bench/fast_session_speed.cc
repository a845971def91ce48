#include "bench/fast_session_speed.h"

#include <stdlib.h>
#include <sys/resource.h>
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
  bool ok = false;
  double simulated = 0;
  double wall = 0;
  double cpu = 0;  // kineta and its modules, user and system
  std::string errors;
};

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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

SessionRun Session(const std::string& kineta, const std::string& workDir, int tests) {
  const std::string answers = workDir + "/answers" + std::to_string(tests) + ".txt";
  const std::string errors = workDir + "/stderr.txt";
  const std::string storage = workDir + "/storage";
  std::ofstream(answers) << Answers(tests);
  // The journal beside the storage folder goes too: kept, it would grow by a
  // line a test, and each round would read and append to a longer one.
  const std::string command = "rm -rf '" + storage + "' '" + storage + ".journal'; " +
                              "KINETA_ROBOT_REPORT=1 '" + kineta + "' run --fast --storage '" +
                              storage + "' < '" + answers + "' > /dev/null 2> '" + errors + "'";
  SessionRun run;
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = ChildrenCpuSeconds() - cpuBefore;
  std::ifstream in(errors);
  std::string line;
  unsigned long long frames = 0;
  while (std::getline(in, line)) {
    run.errors += line + "\n";
    if (std::sscanf(line.c_str(), "OVirtualRobot: %llu frames, %lf s", &frames, &run.simulated) ==
        2) {
      run.ok = status == 0;
    }
  }
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

FastSessionSpeed MeasureFastSessionSpeed(const std::string& kineta, int tests, int rounds,
                                         const std::function<double()>& modelRatio) {
  FastSessionSpeed speed;
  speed.tests = tests;
  char workDir[] = "/tmp/bench_fast_session_XXXXXX";
  if (mkdtemp(workDir) == nullptr) return speed;
  std::vector<double> model, shortWall, longWall, shortCpu, longCpu;
  SessionRun shortRun, longRun;
  for (int round = 0; round < rounds; ++round) {
    model.push_back(modelRatio());
    shortRun = Session(kineta, workDir, 1);
    longRun = Session(kineta, workDir, tests);
    if (!shortRun.ok || !longRun.ok) {
      speed.errors = shortRun.ok ? longRun.errors : shortRun.errors;
      (void)std::system(("rm -rf '" + std::string(workDir) + "'").c_str());
      return speed;
    }
    shortWall.push_back(shortRun.wall);
    longWall.push_back(longRun.wall);
    shortCpu.push_back(shortRun.cpu);
    longCpu.push_back(longRun.cpu);
  }
  (void)std::system(("rm -rf '" + std::string(workDir) + "'").c_str());
  const int extra = tests - 1;
  speed.ok = extra > 0;
  speed.modelRatio = Median(model);
  speed.sessionSimulated = longRun.simulated;  // fast mode: the same in every round
  speed.sessionWall = Median(longWall);
  speed.testSimulated = (longRun.simulated - shortRun.simulated) / extra;
  speed.testWall = (speed.sessionWall - Median(shortWall)) / extra;
  speed.testCpu = (Median(longCpu) - Median(shortCpu)) / extra;
  return speed;
}

}  // namespace bench
