/*
 * Turns a relay test into PID gains and the servo's integer words. Each rule scales the ultimate
 * gain and period into Kp, Ti and Td, which are then divided by what one unit of each word is
 * worth.
 */
#include "analysis/suggested_gains.h"

#include <algorithm>
#include <cmath>

namespace tools {
namespace {

struct Rule {
  const char* name;
  double gainShare;     // Kp / Kc
  double integralTu;    // Ti / Tu
  double derivativeTu;  // Td / Tu
};

constexpr Rule kRules[] = {
    {"Ziegler-Nichols", 0.6, 1 / 2.0, 1 / 8.0},
    {"Tyreus-Luyben", 1 / 2.2, 2.2, 1 / 6.3},
};

constexpr double kLargestWord = 65535;

// Sets held but never clears it, so one flag gathers all three words. NaN fails the comparison and
// is held too; non-finite values become 65535, since casting them to int is undefined.
int Word(double value, bool* held) {
  const double rounded = std::round(value);
  if (!(rounded >= 0) || rounded > kLargestWord) *held = true;
  return static_cast<int>(
      std::clamp(std::isfinite(rounded) ? rounded : kLargestWord, 0.0, kLargestWord));
}

double UnitGain(double scale, int shift) {
  return scale * std::ldexp(1.0, -std::min(shift, 31));
}

}  // namespace

double UltimatePWord(const RelayOscillation& relay, int testP) {
  return testP * (1 + relay.ultimateGain);
}

std::vector<SuggestedGains> SuggestGains(const RelayOscillation& relay, int testP,
                                         const ServoScale& scale) {
  // The P scale cancels out again in the P word: test P 100 and ultimate gain 1 give 200 here,
  // hence 120 by Ziegler-Nichols.
  const double kc = UltimatePWord(relay, testP) * UnitGain(scale.pScale, scale.shifts[0]);
  std::vector<SuggestedGains> all;
  for (const Rule& rule : kRules) {
    SuggestedGains g;
    g.rule = rule.name;
    g.kp = rule.gainShare * kc;
    g.tiS = rule.integralTu * relay.periodS;
    g.tdS = rule.derivativeTu * relay.periodS;
    g.words[0] = Word(g.kp / UnitGain(scale.pScale, scale.shifts[0]), &g.held);
    g.words[1] = Word(g.kp / g.tiS / UnitGain(scale.iScale, scale.shifts[1]), &g.held);
    g.words[2] = Word(g.kp * g.tdS / UnitGain(scale.dScale, scale.shifts[2]), &g.held);
    all.push_back(g);
  }
  return all;
}

}  // namespace tools
