#pragma once
// The run journal: kept by kineta beside the storage folder (DIR.journal), one
// line per data file written on the medium, with the joint, gains and target
// that were in effect. The data file itself stays exactly as the tool writes it;
// analyze and plot look each file up here to label it.
//
// Format: tab-separated text, '#' lines are comments, columns
//   time robot_path host_path joint locator p i d p4 p5 p6 target_deg
// joint -1 and empty gains when the robot saw no step test before the file.

#include <array>
#include <string>
#include <vector>

namespace tools {

struct RunContext {
  int joint = -1;       // joint index of the last step command, -1 if none
  std::string locator;  // that joint's locator
  bool hasGains = false;
  std::array<int, 6> gains{};  // the six gain words in effect for it
  bool hasTarget = false;
  double targetDeg = 0;
};

struct JournalEntry {
  std::string time;  // UTC, ISO 8601
  std::string robotPath;
  std::string hostPath;  // absolute
  RunContext context;
};

// "storage" -> "storage.journal" (trailing slashes ignored).
std::string JournalPathFor(const std::string& storageDir);

[[nodiscard]] bool AppendJournalEntry(const std::string& journalPath, const JournalEntry& entry,
                                      std::string* error);

// Malformed lines are skipped; a missing journal is an empty one.
std::vector<JournalEntry> LoadJournal(const std::string& journalPath);

// The latest entry for a data file, compared by canonical path; null if none.
const JournalEntry* FindLatestEntry(const std::vector<JournalEntry>& journal,
                                    const std::string& dataFile);

// "joint 3 P16 I4 D1 -> 30.0 deg", or "" without context.
std::string DescribeRun(const RunContext& context);

// The journal of the storage folder a data file lies in, if the path has the
// medium's layout ".../KINETA/MW/DATA/P/name"; else "".
std::string JournalPathOfDataFile(const std::string& dataFile);

}  // namespace tools
