/*
 * Reads a recording from tab-separated text into StepFrames. Both loaders fetch the file through a
 * reader given the kMaxDataFileBytes limit, then hand the text to ParseStepRecord, which stops at
 * the first malformed line.
 */
#include "analysis/step_record.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "analysis/printable_text.h"
#include "host/files/bounded_file.h"

namespace tools {
namespace {

bool ParseLine(const std::string& line, StepFrame* frame) {
  const char* p = line.c_str();
  char* end = nullptr;
  // The conversions set errno on a range error and never clear it, so one reset serves all three.
  errno = 0;
  frame->measured = std::strtod(p, &end);
  // strtod also accepts "nan" and "inf", which the isfinite test turns away.
  if (end == p || *end != '\t' || errno != 0 || !std::isfinite(frame->measured)) return false;
  p = end + 1;
  frame->reference = std::strtod(p, &end);
  if (end == p || *end != '\t' || errno != 0 || !std::isfinite(frame->reference)) return false;
  p = end + 1;
  const long pwm = std::strtol(p, &end, 10);
  // The duty must fit a signed 16-bit value.
  if (end == p || errno != 0 || pwm < -32768 || pwm > 32767) return false;
  while (*end == ' ' || *end == '\r') ++end;
  if (*end != '\0') return false;
  frame->pwm = static_cast<int>(pwm);
  return true;
}

}  // namespace

bool ParseStepRecord(const std::string& text, std::vector<StepFrame>* frames, std::string* error) {
  frames->clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Empty lines are counted though skipped, so the number in an error matches the file.
    ++number;
    if (line.empty()) continue;
    StepFrame frame;
    if (!ParseLine(line, &frame)) {
      *error = "line " + std::to_string(number) +
               ": expected \"measured<TAB>reference<TAB>pwm\", got \"" +
               PrintableText(line.substr(0, 60)) + "\"";
      // Frames read before the bad line stay in the vector, so callers must heed the result.
      return false;
    }
    frames->push_back(frame);
  }
  if (frames->size() < 2) {
    *error = "no frames (a data file holds one line per 8 ms frame)";
    return false;
  }
  return true;
}

bool LoadStepRecord(const std::string& path, StepRecord* record, std::string* error) {
  std::string text;
  if (!platform::ReadBoundedFile(path, kMaxDataFileBytes, &text, error)) return false;
  // Set before parsing, so the record carries its path even when the text is rejected.
  record->path = path;
  return ParseStepRecord(text, &record->frames, error);
}

bool LoadStepRecordInside(const std::string& folder, const std::string& relative,
                          StepRecord* record, std::string* error) {
  std::string text;
  if (!platform::ReadBoundedFileInside(folder, relative, kMaxDataFileBytes, &text, error)) {
    return false;
  }
  record->path = folder + "/" + relative;
  return ParseStepRecord(text, &record->frames, error);
}

}  // namespace tools
