#pragma once
// What a test costs in a fast session of the tuning tool. A session with one
// test and one with several are run in turns, with the bare servo model
// measured between them; the difference between the two sessions is the
// extra tests alone, without boot, postures and power-off.

#include <functional>
#include <string>

namespace bench {

struct FastSessionSpeed {
  bool ok = false;
  std::string errors;  // kineta's stderr when a session failed
  int tests = 0;       // tests of the longer session
  // The longer session as a whole, median wall time.
  double sessionSimulated = 0;
  double sessionWall = 0;
  // One test more: simulated s, median wall s and CPU s of kineta and its modules.
  double testSimulated = 0;
  double testWall = 0;
  double testCpu = 0;
  // Median simulated s per wall s of the bare model, measured between sessions.
  double modelRatio = 0;
};

// Runs `rounds` rounds of: the bare model (`modelRatio` returns its simulated
// s per wall s), a one-test session, a `tests`-test session.
FastSessionSpeed MeasureFastSessionSpeed(const std::string& kineta, int tests, int rounds,
                                         const std::function<double()>& modelRatio);

}  // namespace bench
