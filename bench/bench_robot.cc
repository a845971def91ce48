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
#include "bench/lane_round_trip.h"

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

void PrintTestCost(const char* medium, const bench::TestCost& cost, double testSimulated,
                   double modelRatio) {
  std::printf(
      "one test more in a fast session, storage %s: %.3f s of robot time in %.2f ms (%.2f ms "
      "CPU of kineta and its modules, %.0f process switches): %.0f simulated s per wall s "
      "(goal >= 400); %.2fx the bare model's time (goal <= 3x, <= 2x aimed at)\n",
      medium, testSimulated, cost.wall * 1e3, cost.cpu * 1e3, cost.switches,
      testSimulated / cost.wall, modelRatio * cost.wall / testSimulated);
}

// What a test's hand-overs cost at the floor of a bare lane: two switches a
// round trip on one CPU, nothing routed between.
void PrintHandOverFloor(const bench::FastSessionSpeed& speed, double roundTripMicros) {
  const bench::TestCost& cost = speed.inMemory.measured ? speed.inMemory : speed.onDisk;
  const double floorMs = cost.switches / 2 * roundTripMicros / 1e3;
  const double modelMs = speed.testSimulated / speed.modelRatio * 1e3;
  std::printf(
      "a round trip on a bare lane between two processes on this CPU: %.2f us; a test's %.0f "
      "switches (storage %s) at that floor: %.2f ms, %.2f model-times; the test's cost besides "
      "the model and that floor: %.2f ms, %.2f model-times\n",
      roundTripMicros, cost.switches, speed.inMemory.measured ? "in memory" : "on the disk",
      floorMs, floorMs / modelMs, cost.wall * 1e3 - modelMs - floorMs,
      (cost.wall * 1e3 - modelMs - floorMs) / modelMs);
}

void PrintFastSession(const bench::FastSessionSpeed& speed) {
  std::printf(
      "bare model, 17 joints, every effect on: %.0f simulated s per wall s (goal >= 1000); "
      "%.2f ms for a test's %.3f s\n",
      speed.modelRatio, speed.testSimulated / speed.modelRatio * 1e3, speed.testSimulated);
  std::printf(
      "fast session, %d tests, boot to power-off, storage on the disk: %.1f s of robot time in "
      "%.3f s: %.0f simulated s per wall s (goal >= 200)\n",
      speed.tests, speed.sessionSimulated, speed.sessionWall,
      speed.sessionSimulated / speed.sessionWall);
  PrintTestCost("on the disk", speed.onDisk, speed.testSimulated, speed.modelRatio);
  if (speed.inMemory.measured) {
    PrintTestCost("in memory", speed.inMemory, speed.testSimulated, speed.modelRatio);
  } else {
    std::printf("one test more, storage in memory: skipped, /dev/shm is no memory file system\n");
  }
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
  const double roundTrip = bench::LaneRoundTripMicros(kRounds, 20000);
  if (roundTrip > 0) PrintHandOverFloor(speed, roundTrip);
  return 0;
}
