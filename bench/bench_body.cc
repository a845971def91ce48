// What the full-body physics costs against the joints physics: one test more
// in a scripted fast session of the tuning tool (`kineta run --fast --physics
// body` and the same with `--physics joints`), and the bare backends stepping
// the same step test with no kernel around them.
//
// Prints simulated seconds per wall second of each, measured in this run in
// turns (rounds of joints then body), so both see the same load of the shared
// machine; medians of the rounds. Everything runs on the one CPU the benchmark
// starts on, which the sessions inherit.

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/body_coupling.h"
#include "sim/robot_body.h"
#include "sim/robot_description.h"
#include "sim/robot_joints.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTestFrames = 272;  // a test of the tuning tool: its step and recording, 2.176 s
constexpr double kFrameSeconds = 0.008;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Every servo on at its default gains, holding where it starts, then the right
// front knee steps by 20 degrees, as a test steps one joint.
template <typename StepFrame>
void StepTest(robot::JointServos& joints, StepFrame frame, int tests) {
  for (robot::ServoModel& joint : joints) {
    joint.SwitchGain(true);
    joint.SetReference(joint.Sample().measuredMicroRad);
  }
  for (int test = 0; test < tests; ++test) {
    const int32_t knee = joints[5].Sample().measuredMicroRad;
    joints[5].SetReference(knee + (test % 2 == 0 ? 349066 : -349066));
    for (int f = 0; f < kTestFrames; ++f) frame();
  }
}

double JointsBackendRatio(int tests) {
  const robot::RobotDescription description = robot::DefaultRobotDescription();
  robot::JointServos joints;
  robot::BuildJoints(description, robot::kDefaultNoiseSeed, joints);
  const auto start = Clock::now();
  StepTest(
      joints,
      [&] {
        robot::UpdateLegLoads(description, joints);
        robot::RunJointsFrame(joints, true);
      },
      tests);
  return tests * kTestFrames * kFrameSeconds / SecondsSince(start);
}

double BodyBackendRatio(int tests) {
  const robot::RobotDescription description = robot::DefaultRobotDescription();
  std::string error;
  const std::unique_ptr<robot::RobotBody> body =
      robot::RobotBody::Create(description, robot::Physics::kBody, error);
  if (body == nullptr) {
    std::fprintf(stderr, "bench_body: %s\n", error.c_str());
    std::exit(1);
  }
  robot::JointServos joints;
  robot::BuildBodyJoints(description, robot::kDefaultNoiseSeed, *body, joints);
  const auto start = Clock::now();
  std::string fault;
  StepTest(
      joints, [&] { (void)robot::RunBodyFrame(*body, joints, true, fault); }, tests);
  if (!fault.empty()) std::fprintf(stderr, "bench_body: %s\n", fault.c_str());
  return tests * kTestFrames * kFrameSeconds / SecondsSince(start);
}

struct SessionRun {
  bool ok = false;
  double simulated = 0;
  double wall = 0;
};

std::string Answers(int tests) {
  std::string answers;
  for (int test = 1; test <= tests; ++test) {
    answers += "y\n2\n16\n4\n1\n60\ntest" + std::to_string(test) + "\n";
  }
  return answers + "n\n";
}

SessionRun Session(const std::string& kineta, const std::string& workDir, const char* physics,
                   int tests) {
  const std::string answers = workDir + "/answers" + std::to_string(tests) + ".txt";
  const std::string errors = workDir + "/stderr.txt";
  const std::string storage = workDir + "/storage";
  std::ofstream(answers) << Answers(tests);
  const std::string command = "rm -rf '" + storage + "' '" + storage + ".journal'; " +
                              "KINETA_ROBOT_REPORT=1 '" + kineta + "' run --fast --physics " +
                              physics + " --storage '" + storage + "' < '" + answers +
                              "' > /dev/null 2> '" + errors + "'";
  SessionRun run;
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  run.wall = SecondsSince(start);
  std::ifstream in(errors);
  std::string line;
  unsigned long long frames = 0;
  while (std::getline(in, line)) {
    if (std::sscanf(line.c_str(), "OVirtualRobot: %llu frames, %lf s", &frames, &run.simulated) ==
        2) {
      run.ok = status == 0;
    }
  }
  return run;
}

// One test more: the simulated and wall seconds a longer session takes beyond
// a one-test one, per test.
struct TestCost {
  std::vector<double> ratios;
  bool ok = true;
};

void AddTestCost(const std::string& kineta, const std::string& workDir, const char* physics,
                 int tests, TestCost& cost) {
  const SessionRun one = Session(kineta, workDir, physics, 1);
  const SessionRun more = Session(kineta, workDir, physics, tests);
  if (!one.ok || !more.ok) {
    cost.ok = false;
    return;
  }
  cost.ratios.push_back((more.simulated - one.simulated) / (more.wall - one.wall));
}

std::string Directory(const char* path) {
  const std::string text(path);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  cpu_set_t here;
  CPU_ZERO(&here);
  CPU_SET(sched_getcpu(), &here);
  (void)sched_setaffinity(0, sizeof here, &here);
  constexpr int kRounds = 5;
  constexpr int kBackendTests = 10;
  std::vector<double> joints, body;
  for (int round = 0; round < kRounds; ++round) {
    joints.push_back(JointsBackendRatio(kBackendTests));
    body.push_back(BodyBackendRatio(kBackendTests));
  }
  std::printf(
      "bare backends, a step test of 272 frames, in turns (medians of %d): body %.0f vs joints "
      "%.0f simulated s per wall s: body at %.3f of joints' rate\n",
      kRounds, Median(body), Median(joints), Median(body) / Median(joints));
  const std::string kineta = Directory(argv[0]) + "/kineta";
  if (access(kineta.c_str(), X_OK) != 0) {
    std::printf("fast sessions: skipped, %s not built\n", kineta.c_str());
    return 0;
  }
  char workDir[] = "/tmp/bench_body_XXXXXX";
  if (mkdtemp(workDir) == nullptr) return 1;
  constexpr int kSessionTests = 5;
  TestCost jointsCost, bodyCost;
  for (int round = 0; round < kRounds; ++round) {
    AddTestCost(kineta, workDir, "joints", kSessionTests, jointsCost);
    AddTestCost(kineta, workDir, "body", kSessionTests, bodyCost);
  }
  (void)std::system(("rm -rf '" + std::string(workDir) + "'").c_str());
  if (!jointsCost.ok || !bodyCost.ok) {
    std::printf("fast sessions: failed (kineta did not finish a scripted session)\n");
    return 1;
  }
  const double bodyRate = Median(bodyCost.ratios);
  const double jointsRate = Median(jointsCost.ratios);
  std::printf(
      "one test more in a fast session, in turns (medians of %d): --physics body %.0fx vs "
      "joints %.0fx real time: body at %.3f of joints' rate (goal: body >= 40x)\n",
      kRounds, bodyRate, jointsRate, bodyRate / jointsRate);
  return 0;
}
