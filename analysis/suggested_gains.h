#pragma once
// Gain words from a relay test, by two tuning rules on the ultimate gain and
// period.
//
// The relay wraps the closed servo loop: its Ku is the gain of an outer
// proportional loop around the servo, reference = held + K·(held − angle).
// With the servo's I and D at 0 during the test that outer loop is the
// servo itself with its P word times (1 + K), so the servo's ultimate P word
// is
//   Pu = p_test · (1 + Ku)
// (with I or D on during the test it is an estimate). On the servo's own
// scale, Kc = Pu·cP·2^−sP duty/rad, the rules give a PID of
//   Ziegler–Nichols:  Kp = 0.6·Kc,   Ti = Tu/2,    Td = Tu/8
//   Tyreus–Luyben:    Kp = Kc/2.2,   Ti = 2.2·Tu,  Td = Tu/6.3
// and the servo's words, with the tool's shifts (sP, sI, sD) and the joint's
// calibration (cP duty/rad, cI duty/(rad·s), cD duty·s/rad per unit gain):
//   P = Kp / (cP·2^−sP),  I = Kp/Ti / (cI·2^−sI),  D = Kp·Td / (cD·2^−sD),
// each rounded to the nearest word and held within 0 ... 65535.

#include <array>
#include <string>
#include <vector>

#include "analysis/relay_oscillation.h"

namespace tools {

// A joint's calibration and the shifts its words are typed with.
struct ServoScale {
  double pScale = 0;  // duty per rad per unit Kp
  double iScale = 0;  // duty per rad·s per unit Ki
  double dScale = 0;  // duty per rad/s per unit Kd
  std::array<int, 3> shifts{14, 2, 15};
};

struct SuggestedGains {
  std::string rule;  // "Ziegler-Nichols" or "Tyreus-Luyben"
  double kp = 0;     // duty/rad
  double tiS = 0;
  double tdS = 0;
  std::array<int, 3> words{};  // P, I, D
  bool held = false;           // a word was held at 0 or 65535
};

// The servo's ultimate P word from a relay test run with P word `testP`.
double UltimatePWord(const RelayOscillation& relay, int testP);

// Both rules' gains, Ziegler–Nichols first.
std::vector<SuggestedGains> SuggestGains(const RelayOscillation& relay, int testP,
                                         const ServoScale& scale);

}  // namespace tools
