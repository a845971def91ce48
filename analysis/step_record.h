#pragma once
// A recorded step response: the tuning tool's data file, one line per sensor
// frame, "%f\t%f\t%d\n" = measured angle [deg], reference angle [deg], PWM duty.

#include <string>
#include <vector>

namespace tools {

// Sensor frames are 8 ms apart.
inline constexpr double kFrameMs = 8.0;

struct StepFrame {
  double measured = 0;   // degrees
  double reference = 0;  // degrees
  int pwm = 0;           // signed 16-bit duty, full scale 32767
};

struct StepRecord {
  std::string path;
  std::vector<StepFrame> frames;
};

// Reads a data file. On failure returns false and says why (with the line number).
[[nodiscard]] bool LoadStepRecord(const std::string& path, StepRecord* record, std::string* error);

// Parses the text of a data file (the part of LoadStepRecord that needs no file).
[[nodiscard]] bool ParseStepRecord(const std::string& text, std::vector<StepFrame>* frames,
                                   std::string* error);

}  // namespace tools
