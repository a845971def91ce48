#pragma once
// One probe test as `kineta probe` asks the probe module for it: the answers
// to its dialogue, checked first as the module checks them, so a request the
// module would refuse is refused before any session starts (a scripted
// session cannot answer a refusal's repeated prompt).

#include <string>
#include <vector>

#include "analysis/probe_test_shape.h"

namespace tools {

struct ProbeRequest {
  std::string joint;  // "RFLEG_J1"
  int jointIndex = -1;
  int p = 0, i = 0, d = 0;
  ProbeKind kind = ProbeKind::kSine;
  double amplitudeDeg = 5;  // the relay's height d
  std::vector<double> sineHz;
  double fromHz = 0.5;
  double toHz = 10;
  double durationS = 20;
};

// The module's limits.
inline constexpr double kProbeMaxHz = 15.0;
inline constexpr int kProbeMaxFrequencies = 16;
inline constexpr double kProbeMaxTestS = 120.0;
inline constexpr double kProbeMinAmplitudeDeg = 0.5;

// The angle the probe holds a joint at and tests it about: its standing
// posture, the second posture of the tuning tool.
double ProbeHeldDeg(int jointIndex);

// How long the module's sine dwells take: each frequency settles for whole
// periods of at least one period and 0.5 s, then is measured for whole
// periods of at least four and 2 s.
double SineDwellsSeconds(const std::vector<double>& hz);

// False with one line when the module would refuse the request; `minDeg`
// and `maxDeg` are the joint's range.
[[nodiscard]] bool CheckProbeRequest(const ProbeRequest& request, double minDeg, double maxDeg,
                                     std::string* error);

// The dialogue's answers for one test saved as `fileName`, then "n".
std::string ProbeDialogueAnswers(const ProbeRequest& request, const std::string& fileName);

}  // namespace tools
