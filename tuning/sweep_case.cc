/*
 * Builds what one sweep session needs from its case: a name and the typed dialogue. CrossCases
 * makes the cases from lists of values. CaseName and DialogueAnswers must both follow the case's
 * fields, since the name identifies the run that the answers produce.
 */
#include "tuning/sweep_case.h"

#include <utility>

namespace tools {

std::string CaseName(const SweepCase& c) {
  // Appended piece by piece: GCC 12 at -O2 warns (-Werror=restrict) on
  // const char* + std::string chains.
  std::string name;
  const std::pair<const char*, int> parts[] = {
      {"p", c.gains.p}, {"_i", c.gains.i}, {"_d", c.gains.d}, {"_t", c.targetDeg}};
  for (const auto& [label, value] : parts) {
    name += label;
    name += std::to_string(value);
  }
  if (c.robot > 0) {
    name += "_r";
    name += std::to_string(c.robot + 1);
  }
  return name;
}

std::string DialogueAnswers(const LegJoint& joint, const SweepCase& c,
                            const std::string& fileName) {
  // The order is that of the prompts: menu index 2, gains 16, 4, 1 and target 30 give y, 2, 16, 4,
  // 1, 30, the file name, n.
  std::string answers = "y\n";
  for (int value : {joint.menuIndex, c.gains.p, c.gains.i, c.gains.d, c.targetDeg}) {
    answers += std::to_string(value) + "\n";
  }
  return answers + fileName + "\nn\n";
}

std::vector<SweepCase> CrossCases(const std::vector<long>& p, const std::vector<long>& i,
                                  const std::vector<long>& d, const std::vector<long>& targets) {
  std::vector<SweepCase> cases;
  for (long pv : p)
    for (long iv : i)
      for (long dv : d)
        for (long t : targets) {
          // `robot` stays 0 here. An empty list among the four yields no cases.
          cases.push_back({{static_cast<int>(pv), static_cast<int>(iv), static_cast<int>(dv)},
                           static_cast<int>(t)});
        }
  return cases;
}

}  // namespace tools
