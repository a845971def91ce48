// How much faster than real time the virtual robot runs: the bare 17-joint
// servo model, and a whole scripted fast session of the tuning tool on kineta
// (from boot to the operator's "n", which powers the robot off).
//
// Prints simulated seconds per wall second for each, measured in this run; the
// best of a few repetitions, since the machine is shared.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "platform/robot/joint_table.h"
#include "platform/robot/servo_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 17 joints with their default gains, every joint stepping back and forth
// between two angles every second, so the loops work all the time.
double ModelRatio(int frames) {
  std::array<robot::ServoModel, robot::kJointCount> joints;
  for (size_t j = 0; j < joints.size(); ++j) {
    const robot::JointDefinition& definition = robot::JointTable()[j];
    joints[j] = robot::ServoModel(robot::ServoParameters{}, definition.range, 0.0);
    joints[j].SetGains(definition.defaultGains.p != 0 ? definition.defaultGains
                                                      : robot::JointGains{16, 4, 1, 14, 2, 15});
    joints[j].SwitchGain(true);
  }
  const auto start = Clock::now();
  int64_t checksum = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const bool up = (frame / 125) % 2 == 0;
    for (robot::ServoModel& joint : joints) {
      if (frame % 125 == 0) joint.SetReference(up ? 200000 : -200000);
      joint.RunFrame(true);
      checksum += joint.Sample().pwm;
    }
  }
  const double wall = SecondsSince(start);
  if (checksum == 42) std::puts("");  // keeps the work observable
  return frames * 0.008 / wall;
}

struct SessionRun {
  bool ok = false;
  double simulated = 0.0;
  double wall = 0.0;
  std::string errors;  // kineta's stderr
};

std::string Directory(const char* path) {
  const std::string text(path);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

// Two tests in a row, then "n".
constexpr char kAnswers[] =
    "y\n0\n16\n4\n1\n30\nfirst\n"
    "y\n4\n10\n4\n1\n20\nsecond\n"
    "n\n";

SessionRun Session(const std::string& kineta, const std::string& workDir) {
  const std::string answers = workDir + "/answers.txt";
  const std::string errors = workDir + "/stderr.txt";
  const std::string storage = workDir + "/storage";
  std::ofstream(answers) << kAnswers;
  const std::string command = "KINETA_ROBOT_REPORT=1 '" + kineta + "' run --fast --storage '" +
                              storage + "' < '" + answers + "' > /dev/null 2> '" + errors + "'";
  SessionRun run;
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  run.wall = SecondsSince(start);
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

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  constexpr int kRepetitions = 3;
  constexpr int kModelFrames = 12500;  // 100 s of robot time

  double bestModel = 0.0;
  for (int i = 0; i < kRepetitions; ++i) bestModel = std::max(bestModel, ModelRatio(kModelFrames));
  std::printf("bare model, 17 joints: %.0f simulated s per wall s (goal >= 1000)\n", bestModel);

  const std::string kineta = Directory(argv[0]) + "/kineta";
  if (access(kineta.c_str(), X_OK) != 0) {
    std::printf("fast session: skipped, %s not built\n", kineta.c_str());
    return 0;
  }
  char workDir[] = "/tmp/bench_robot_XXXXXX";
  if (mkdtemp(workDir) == nullptr) return 1;
  double bestSession = 0.0;
  SessionRun last;
  for (int i = 0; i < kRepetitions; ++i) {
    last = Session(kineta, workDir);
    if (!last.ok) break;
    bestSession = std::max(bestSession, last.simulated / last.wall);
  }
  std::system(("rm -rf '" + std::string(workDir) + "'").c_str());
  if (!last.ok) {
    std::printf("fast session: failed (kineta did not finish the scripted session):\n%s",
                last.errors.c_str());
    return 1;
  }
  std::printf(
      "fast session, two tests: %.1f s of robot time in %.3f s: %.0f simulated s per wall "
      "s (goal >= 200)\n",
      last.simulated, last.wall, bestSession);
  return 0;
}
