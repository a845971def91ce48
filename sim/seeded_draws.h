#pragma once
// A stream of uniform draws for a seed and a purpose of its own (`salt`), so
// that one seed gives, say, a robot's servos and its frame timing apart from
// each other; the same on every machine (integer arithmetic to the last step).

#include <cstdint>

namespace robot {

class SeededDraws {
 public:
  SeededDraws(uint64_t seed, uint64_t salt);
  // In [-1, 1).
  double Next();
  // In [0, 1).
  double NextShare();

 private:
  uint64_t state_;
};

}  // namespace robot
