#include "analysis/probe_record.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "analysis/printable_text.h"
#include "host/files/bounded_file.h"

namespace tools {
namespace {

// Fewer frames than this carry no period of anything the probe can drive.
constexpr size_t kFewestFrames = 8;
// A step between rows further than this share of a frame from a whole number
// of frames is no frame clock's.
constexpr double kSpacingTolerance = 0.1;
// Gaps up to this many frames are filled; a longer one is not a frame or two
// the robot lost, and a filled line across it would be made-up data.
constexpr double kLongestGap = 8;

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

// The frame spacing: the smallest step between rows, which every frame
// that is there keeps. A row missing (a frame the robot lost or played late,
// which the module leaves out) is a step of two or more of it, and is filled
// in between its neighbours, so every analysis sees evenly spaced frames.
bool CheckSpacing(ProbeRecord* record, std::string* error) {
  std::vector<ProbeFrame>& f = record->frames;
  double frame = f[1].timeS - f[0].timeS;
  for (size_t n = 1; n < f.size(); ++n) frame = std::min(frame, f[n].timeS - f[n - 1].timeS);
  if (!(frame > 0)) {
    *error = "the times do not increase";
    return false;
  }
  std::vector<ProbeFrame> even = {f.front()};
  for (size_t n = 1; n < f.size(); ++n) {
    const double step = (f[n].timeS - f[n - 1].timeS) / frame;
    const double whole = std::round(step);
    if (std::fabs(step - whole) > kSpacingTolerance || whole > kLongestGap) {
      *error = "row " + std::to_string(n + 2) + ": the frames are not evenly spaced (" +
               std::to_string((f[n].timeS - f[n - 1].timeS) * 1000) + " ms after the row before, " +
               std::to_string(frame * 1000) + " ms a frame)";
      return false;
    }
    for (int k = 1; k < static_cast<int>(whole); ++k) {
      const double share = k / whole;
      auto between = [&](double ProbeFrame::*field) {
        return f[n - 1].*field + share * (f[n].*field - f[n - 1].*field);
      };
      even.push_back({between(&ProbeFrame::timeS), between(&ProbeFrame::referenceDeg),
                      between(&ProbeFrame::angleDeg), between(&ProbeFrame::duty)});
      ++record->filledFrames;
    }
    even.push_back(f[n]);
  }
  f = std::move(even);
  record->frameS = frame;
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
