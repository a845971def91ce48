// How much faster than real time the virtual robot runs: the bare 17-joint
// servo model, and a whole scripted fast session of the tuning tool on kineta
// (from boot to the operator's "n", which powers the robot off), and what one
// test more costs in that session.
//
// Prints simulated seconds per wall second for each, measured in this run: the
// median of rounds that take the model, a one-test and a nine-test session in
// turns, so all see the same load of the shared machine. Everything runs on
// the one CPU the benchmark starts on: the sessions inherit it, as a fast
// session keeps to one CPU anyway, so the model is measured where they run.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bare_model.h"
#include "bench/fast_session_speed.h"

namespace {

// The price of the effects: the model with every effect on and with every one
// off, in turns, so both see the same load of the shared machine; medians.
void PrintEffectsPrice(int frames) {
  constexpr int kRounds = 5;
  std::array<double, kRounds> on{};
  std::array<double, kRounds> off{};
  for (int round = 0; round < kRounds; ++round) {
    on[round] = bench::BareModelRatio(frames, true);
    off[round] = bench::BareModelRatio(frames, false);
  }
  std::sort(on.begin(), on.end());
  std::sort(off.begin(), off.end());
  std::printf(
      "bare model, every effect on vs every effect off, in turns: %.0f vs %.0f simulated s "
      "per wall s (%.2fx)\n",
      on[kRounds / 2], off[kRounds / 2], on[kRounds / 2] / off[kRounds / 2]);
}

std::string Directory(const char* path) {
  const std::string text(path);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

}  // namespace

void PrintFastSession(const bench::FastSessionSpeed& speed) {
  std::printf(
      "bare model, 17 joints, every effect on: %.0f simulated s per wall s (goal >= 1000)\n",
      speed.modelRatio);
  std::printf(
      "fast session, %d tests, boot to power-off: %.1f s of robot time in %.3f s: %.0f "
      "simulated s per wall s (goal >= 200)\n",
      speed.tests, speed.sessionSimulated, speed.sessionWall,
      speed.sessionSimulated / speed.sessionWall);
  std::printf(
      "one test more in a fast session: %.3f s of robot time in %.2f ms (%.2f ms CPU of "
      "kineta and its modules): %.0f simulated s per wall s (goal >= 400)\n",
      speed.testSimulated, speed.testWall * 1e3, speed.testCpu * 1e3,
      speed.testSimulated / speed.testWall);
  std::printf("a test against the bare model's work for as long: %.2fx the time (goal <= 3x)\n",
              speed.modelRatio * speed.testWall / speed.testSimulated);
}

int main(int argc, char** argv) {
  (void)argc;
  cpu_set_t here;
  CPU_ZERO(&here);
  CPU_SET(sched_getcpu(), &here);
  (void)sched_setaffinity(0, sizeof here, &here);
  constexpr int kModelFrames = 12500;  // 100 s of robot time
  constexpr int kTests = 9, kRounds = 7;
  PrintEffectsPrice(kModelFrames);
  const std::string kineta = Directory(argv[0]) + "/kineta";
  if (access(kineta.c_str(), X_OK) != 0) {
    std::printf(
        "bare model, 17 joints, every effect on: %.0f simulated s per wall s (goal >= 1000)\n",
        bench::BareModelRatio(kModelFrames));
    std::printf("fast session: skipped, %s not built\n", kineta.c_str());
    return 0;
  }
  const bench::FastSessionSpeed speed = bench::MeasureFastSessionSpeed(
      kineta, kTests, kRounds, [] { return bench::BareModelRatio(kModelFrames); });
  if (!speed.ok) {
    std::printf("fast session: failed (kineta did not finish the scripted session):\n%s",
                speed.errors.c_str());
    return 1;
  }
  PrintFastSession(speed);
  return 0;
}
