#include "sim/seeded_draws.h"

namespace robot {
namespace {

// splitmix64: every call a new, well-mixed 64-bit number, whatever the state.
uint64_t SplitMix(uint64_t& state) {
  state += 0x9e3779b97f4a7c15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

SeededDraws::SeededDraws(uint64_t seed, uint64_t salt) : state_(seed ^ salt) {}

double SeededDraws::NextShare() {
  constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;
  // The top 53 bits, exact in a double.
  return static_cast<double>(static_cast<int64_t>(SplitMix(state_) >> 11)) * kTwoToMinus53;
}

double SeededDraws::Next() {
  return 2.0 * NextShare() - 1.0;
}

}  // namespace robot
