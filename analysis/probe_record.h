#pragma once
// A frequency-response probe's data file: CSV with the header
// "t_s,reference_deg,angle_deg,duty", one row per 8 ms frame, each row's
// reference being the one in force when that row's angle was sampled (the
// probe module has already taken out the frame delays between sending a
// reference and reading the angle), so a phase read from the two columns is
// the joint's own.

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct ProbeFrame {
  double timeS = 0;         // seconds from the first frame of the test
  double referenceDeg = 0;  // the reference in force at this frame's sample
  double angleDeg = 0;      // the measured angle
  double duty = 0;          // the servo's duty, as the module wrote it
};

struct ProbeRecord {
  std::string path;
  std::vector<ProbeFrame> frames;
  double frameS = 0;     // the frames' spacing, from their times
  int filledFrames = 0;  // rows missing from the file, filled in between their neighbours
};

inline constexpr char kProbeHeader[] = "t_s,reference_deg,angle_deg,duty";

// A long chirp at 8 ms frames is some thousands of rows of some 40 bytes; a
// file far larger is not a probe's, and is refused before it is read.
inline constexpr size_t kMaxProbeFileBytes = size_t{16} << 20;

// Whether `text` starts as a probe file does (its header line), so analyze
// and plot can tell a probe's file from a step test's.
bool LooksLikeProbeFile(const std::string& text);

// Parses a probe file's text. Refused with one reason: no header, a row that
// is not four finite numbers, times that do not step by whole frames (a
// tenth of a frame off) or leave out more than 8 frames at once, fewer than
// 8 frames. Rows left out (lost or late frames) are filled in linearly
// between their neighbours and counted in `filledFrames`.
[[nodiscard]] bool ParseProbeRecord(const std::string& text, ProbeRecord* record,
                                    std::string* error);

// The same for a file: only a regular file of at most kMaxProbeFileBytes.
[[nodiscard]] bool LoadProbeRecord(const std::string& path, ProbeRecord* record,
                                   std::string* error);

}  // namespace tools
