#pragma once
// What a test costs in a fast session of the tuning tool. A session with one
// test and one with several are run in turns, with the bare servo model
// measured between them; the difference between the two sessions is the
// extra tests alone, without boot, postures and power-off. The sessions run
// twice a round: with their storage folder on the disk, as a user's session
// of `kineta run --fast` usually has it, and on a memory file system, as a
// sweep's sessions have theirs, where the save's syncs cost nothing.

#include <functional>
#include <string>

namespace bench {

// One test more, on one medium: simulated s, and median wall s, CPU s and
// process switches of kineta and its modules.
struct TestCost {
  bool measured = false;
  double wall = 0;
  double cpu = 0;
  double switches = 0;  // voluntary and involuntary, from the processes' own counts
};

struct FastSessionSpeed {
  bool ok = false;
  std::string errors;  // kineta's stderr when a session failed
  int tests = 0;       // tests of the longer session
  // The longer session as a whole on the disk, median wall time.
  double sessionSimulated = 0;
  double sessionWall = 0;
  double testSimulated = 0;
  TestCost onDisk;
  TestCost inMemory;  // not measured when /dev/shm is no memory file system
  // Median simulated s per wall s of the bare model, measured between sessions.
  double modelRatio = 0;
};

// Runs `rounds` rounds of: the bare model (`modelRatio` returns its simulated
// s per wall s), a one-test and a `tests`-test session on the disk, the same
// two in memory.
FastSessionSpeed MeasureFastSessionSpeed(const std::string& kineta, int tests, int rounds,
                                         const std::function<double()>& modelRatio);

}  // namespace bench
