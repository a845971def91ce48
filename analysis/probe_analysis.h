#pragma once
// A probe file analysed: its test (probe_test_shape.h), its frequency
// response (a sine fit per dwell, or the chirp's spectra), the summary, and
// for a relay test the oscillation and the gains two rules suggest. `kineta
// probe`, `kineta analyze` and `kineta plot` all analyse here, so a figure
// means the same wherever it appears.

#include <array>
#include <string>
#include <vector>

#include "analysis/frequency_summary.h"
#include "analysis/probe_record.h"
#include "analysis/probe_test_shape.h"
#include "analysis/relay_oscillation.h"
#include "analysis/suggested_gains.h"

namespace tools {

// What is known of the test besides the file: from the command that ran it,
// or from the run journal.
struct ProbeContext {
  std::string joint;  // "RFLEG_J1"; "" when not known
  bool hasGains = false;
  std::array<int, 3> gains{};  // P, I, D words during the test
  bool hasScale = false;       // the joint's calibration, for suggested words
  ServoScale scale;
  std::vector<double> sineHz;  // the frequencies asked for: a dwell near one takes its value
  double chirpFromHz = 0;      // the sweep asked for (0: read the band from the reference)
  double chirpToHz = 0;
};

struct ProbeAnalysis {
  std::string file;
  double frameS = 0.008;  // the record's frame spacing
  int filledFrames = 0;   // rows the file left out, filled in (probe_record.h)
  ProbeContext context;
  ProbeShape shape;
  std::vector<FrequencyPoint> points;  // sorted by frequency, phases unwrapped
  FrequencySummary summary;
  bool hasRelay = false;
  RelayOscillation relay;
  std::vector<SuggestedGains> suggestions;  // when the gains and calibration are known
};

// The highest frequency the probe drives: four frames a period at 8 ms.
inline constexpr double kHighestProbeHz = 15.0;

// False with one reason when the file holds no test that can be analysed.
[[nodiscard]] bool AnalyzeProbe(const ProbeRecord& record, const ProbeContext& context,
                                ProbeAnalysis* analysis, std::string* error);

}  // namespace tools
