#include "analysis/probe_record.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/printable_text.h"
#include "host/files/bounded_file.h"

namespace tools {
namespace {

// Fewer frames than this carry no period of anything the probe can drive.
constexpr size_t kFewestFrames = 8;
// A frame spacing further than this share from the mean is a gap or a jump
// in the times: the analysis assumes evenly spaced frames.
constexpr double kSpacingTolerance = 0.1;

// Reads one number ending at `stop` ('\0' for the last field); advances `p`.
bool ReadField(const char** p, char stop, double* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(*p, &end);
  if (end == *p || errno != 0 || !std::isfinite(*value)) return false;
  if (stop != '\0') {
    if (*end != stop) return false;
    *p = end + 1;
    return true;
  }
  while (*end == ' ' || *end == '\r') ++end;
  return *end == '\0';
}

bool ParseRow(const std::string& line, ProbeFrame* frame) {
  // strtod skips leading blanks and reads hex and "inf": only decimal text
  // is a number here.
  for (char ch : line) {
    if (std::strchr("0123456789+-.eE, \r", ch) == nullptr) return false;
  }
  const char* p = line.c_str();
  return ReadField(&p, ',', &frame->timeS) && ReadField(&p, ',', &frame->referenceDeg) &&
         ReadField(&p, ',', &frame->angleDeg) && ReadField(&p, '\0', &frame->duty);
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool CheckSpacing(ProbeRecord* record, std::string* error) {
  const std::vector<ProbeFrame>& f = record->frames;
  const double mean = (f.back().timeS - f.front().timeS) / static_cast<double>(f.size() - 1);
  if (!(mean > 0)) {
    *error = "the times do not increase";
    return false;
  }
  for (size_t n = 1; n < f.size(); ++n) {
    const double step = f[n].timeS - f[n - 1].timeS;
    if (std::fabs(step - mean) > kSpacingTolerance * mean) {
      *error = "row " + std::to_string(n + 2) + ": the frames are not evenly spaced (" +
               std::to_string(step * 1000) + " ms after the row before, " +
               std::to_string(mean * 1000) + " ms on average)";
      return false;
    }
  }
  record->frameS = mean;
  return true;
}

}  // namespace

bool LooksLikeProbeFile(const std::string& text) {
  return FirstLine(text) == kProbeHeader;
}

bool ParseProbeRecord(const std::string& text, ProbeRecord* record, std::string* error) {
  record->frames.clear();
  if (!LooksLikeProbeFile(text)) {
    *error = std::string("the first line is not the header \"") + kProbeHeader + "\"";
    return false;
  }
  size_t start = text.find('\n');
  size_t row = 1;
  while (start != std::string::npos && start + 1 < text.size()) {
    const size_t end = text.find('\n', start + 1);
    const std::string line =
        text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    start = end;
    ++row;
    if (line.empty() || line == "\r") continue;
    ProbeFrame frame;
    if (!ParseRow(line, &frame)) {
      *error = "row " + std::to_string(row) + ": expected four numbers \"" + kProbeHeader +
               "\", got \"" + PrintableText(line.substr(0, 60)) + "\"";
      return false;
    }
    record->frames.push_back(frame);
  }
  if (record->frames.size() < kFewestFrames) {
    *error = std::to_string(record->frames.size()) + " frames; a probe's file holds at least " +
             std::to_string(kFewestFrames);
    return false;
  }
  return CheckSpacing(record, error);
}

bool LoadProbeRecord(const std::string& path, ProbeRecord* record, std::string* error) {
  std::string text;
  if (!platform::ReadBoundedFile(path, kMaxProbeFileBytes, &text, error)) return false;
  record->path = path;
  return ParseProbeRecord(text, record, error);
}

}  // namespace tools
