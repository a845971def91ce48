#pragma once
// A saved response as the operator gets it: 256 lines of
// "%f\t%f\t%d\n" (measured angle, reference angle, PWM duty).

#include <string>
#include <vector>

namespace e2e {

struct ResponseRow {
  double measured = 0;
  double reference = 0;
  int duty = 0;
};

struct ResponseFile {
  std::vector<ResponseRow> rows;
  // Empty when every line reads back to exactly its own bytes.
  std::string formatError;
};

ResponseFile ParseResponseFile(const std::string& content);

// The reference column for a target of `degrees`: degrees to micro-radians
// truncated toward zero, back to degrees, printed with "%f".
std::string ReferenceText(int degrees);

std::string PrintedAngle(double degrees);

}  // namespace e2e
