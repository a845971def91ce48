/*
 * Turns saved response text into rows, accepting a line only if its parsed values print back to
 * the same bytes, and works out the text expected for a reference angle.
 */
#include "tests/e2e/data_file.h"

#include <cstdint>
#include <cstdio>

namespace e2e {
namespace {

constexpr double kPi = 3.141592653589793;

std::string FormatRow(const ResponseRow& row) {
  char line[96];
  std::snprintf(line, sizeof line, "%f\t%f\t%d\n", row.measured, row.reference, row.duty);
  return line;
}

// Reads one line and checks that printing it again gives the same bytes, which
// pins six decimals, single tabs and one line feed.
bool ParseLine(const std::string& line, ResponseRow& row) {
  int consumed = 0;
  // A tab here matches any run of blanks and %lf takes "1.5", so the scan alone is too lax; the
  // reprint rejects both.
  if (std::sscanf(line.c_str(), "%lf\t%lf\t%d%n", &row.measured, &row.reference, &row.duty,
                  &consumed) != 3) {
    return false;
  }
  return FormatRow(row) == line;
}

}  // namespace

// Stops at the first bad line but keeps the rows before it; empty content gives no rows and no
// error.
ResponseFile ParseResponseFile(const std::string& content) {
  ResponseFile file;
  size_t start = 0;
  while (start < content.size()) {
    const size_t end = content.find('\n', start);
    if (end == std::string::npos) {
      file.formatError = "the last line has no line feed";
      return file;
    }
    const std::string line = content.substr(start, end + 1 - start);
    ResponseRow row;
    if (!ParseLine(line, row)) {
      file.formatError =
          "line " + std::to_string(file.rows.size() + 1) + " is not \"%f\\t%f\\t%d\\n\": " + line;
      return file;
    }
    file.rows.push_back(row);
    start = end + 1;
  }
  return file;
}

std::string PrintedAngle(double degrees) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", degrees);
  return text;
}

std::string ReferenceText(int degrees) {
  // 30 degrees gives 523598.77, cut to 523598, which prints as 29.999956, not 30.000000.
  const auto microRadians = static_cast<int32_t>(degrees * kPi / 180.0 * 1000000.0);
  return PrintedAngle(static_cast<double>(microRadians) / 1000000.0 * 180.0 / kPi);
}

}  // namespace e2e
