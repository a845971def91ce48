#pragma once
// A recorded step response: the tuning tool's data file, one line per sensor
// frame, "%f\t%f\t%d\n" = measured angle [deg], reference angle [deg], PWM duty.

#include <cstddef>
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

// A recording is 256 lines of some 25 bytes; a file far larger is not one,
// and is refused before it is read.
inline constexpr size_t kMaxDataFileBytes = size_t{16} << 20;

// Reads a data file: only a regular file of at most kMaxDataFileBytes. On
// failure returns false and says why ("is a fifo, not a file", or the line
// number of a line that is not a frame).
[[nodiscard]] bool LoadStepRecord(const std::string& path, StepRecord* record, std::string* error);
// The same for `relative` inside `folder`, reaching nothing outside it (a
// symlink out is refused unread, so no line of it is ever quoted).
[[nodiscard]] bool LoadStepRecordInside(const std::string& folder, const std::string& relative,
                                        StepRecord* record, std::string* error);

// Parses the text of a data file (the part of LoadStepRecord that needs no file).
[[nodiscard]] bool ParseStepRecord(const std::string& text, std::vector<StepFrame>* frames,
                                   std::string* error);

}  // namespace tools
