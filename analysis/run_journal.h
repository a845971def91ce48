#pragma once
// The run journal: kept by kineta beside the storage folder (DIR.journal), one
// line per data file written on the medium, with the joint, gains and target
// that were in effect. The data file itself stays exactly as the tool writes it;
// analyze and plot look each file up here to label it.
//
// Format: tab-separated text, '#' lines are comments, columns
//   time robot_path path sha256 joint name locator p i d p4 p5 p6 requested_deg target_deg
//   robot robot_sha256 seed physics version [holding_nm peak_nm tilt_deg]
// `path` is relative to the journal's folder, so the storage folder and its
// journal can move together; `sha256` finds a file that was copied or moved
// on its own. joint -1 and empty fields when the robot saw no step test
// before the file. The last five say where the run came from: the robot
// description (its file's absolute path and the SHA-256 of its bytes, or
// "built-in" and no digest), the seed, the physics backend and kineta's
// version. A run on the body (physics body or rig) adds the loads of the joint
// it tested, as the body measured them: its holding and peak torque (N·m) and
// the torso's largest tilt (degrees) over the test. Lines of the earlier formats (12 columns, an
// absolute path and no digest, name or requested target; 15 columns, no origin) are still read, and
// so are lines with more columns than these, whatever a later kineta adds.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct RunContext {
  int joint = -1;       // the robot's joint index of the last step command, -1 if none
  std::string name;     // the name an operator knows it by ("RFLEG_J1"), "" if none
  std::string locator;  // that joint's locator
  bool hasGains = false;
  std::array<int, 6> gains{};  // the six gain words in effect for it
  bool hasTarget = false;
  double requestedDeg = 0;  // what the tool commanded
  double targetDeg = 0;     // what the robot steps to: the request clamped to the joint's range
  // The body's loads of the tested joint (body and rig runs only).
  bool hasLoads = false;
  double holdingNm = 0;  // the mean torque holding it at the end of the test
  double peakNm = 0;     // the largest torque magnitude over the test
  double tiltDeg = 0;    // the torso's largest tilt over the test
};

// Where a run came from: what it takes to repeat it, and to tell two runs of
// different robots apart. Empty in lines written before it was kept.
struct RunOrigin {
  std::string robot;        // the description file's absolute path, or "built-in"
  std::string robotDigest;  // SHA-256 of that file's bytes; "" for the built-in robot
  bool hasSeed = false;
  uint64_t seed = 0;    // the encoder noise (and servo spread) seed
  std::string physics;  // the physics backend, "servo_model"
  std::string version;  // kineta's version
  bool Known() const { return !robot.empty(); }
  bool operator==(const RunOrigin&) const = default;
};

inline constexpr char kBuiltInRobot[] = "built-in";

struct JournalEntry {
  std::string time;  // UTC, ISO 8601
  std::string robotPath;
  std::string path;    // relative to the journal's folder (absolute in old lines)
  std::string digest;  // SHA-256 of the file's bytes, "" in old lines
  RunContext context;
  RunOrigin origin;
};

// "storage" -> "storage.journal" (trailing slashes ignored).
std::string JournalPathFor(const std::string& storageDir);

// `hostPath` (the file as written) is stored relative to the journal's folder.
[[nodiscard]] bool AppendJournalEntry(const std::string& journalPath, JournalEntry entry,
                                      const std::string& hostPath, std::string* error);

// Appends to one journal for as long as a session runs, writing what
// AppendJournalEntry writes: the journal's folder and each data file's folder
// are resolved once, not for every line.
class JournalWriter {
 public:
  explicit JournalWriter(std::string journalPath) : journalPath_(std::move(journalPath)) {}

  // `content` is the file's bytes when the caller has them (they are digested
  // instead of the file being read back), else nullptr. The line is on the
  // medium when Append returns true.
  [[nodiscard]] bool Append(JournalEntry entry, const std::string& hostPath,
                            const std::string* content, std::string* error);
  // The same for a save not yet in place: its bytes, when `content` is
  // nullptr, are read from `bytesAt` rather than from `hostPath`.
  [[nodiscard]] bool Append(JournalEntry entry, const std::string& hostPath,
                            const std::string* content, const std::string& bytesAt,
                            std::string* error);

 private:
  // `hostPath` relative to the journal's folder, as stored in the `path` column.
  std::string StoredPath(const std::string& hostPath);
  // The canonical form of the data file, its folder looked up in `folders_`.
  [[nodiscard]] bool CanonicalFile(const std::string& hostPath, std::string* out);
  [[nodiscard]] bool Write(const std::string& line, std::string* error) const;

  std::string journalPath_;
  std::string journalFolder_;                   // canonical; "" until resolved
  std::map<std::string, std::string> folders_;  // a data folder -> its canonical form
};

// Some 200 bytes a line: a journal of over 300 000 runs is something else.
inline constexpr size_t kMaxJournalBytes = size_t{64} << 20;

// Malformed lines are skipped; a missing journal is an empty one, and so is
// one that is not a regular file of at most kMaxJournalBytes (a fifo in its
// place cannot stall the reader).
std::vector<JournalEntry> LoadJournal(const std::string& journalPath);
// The same for a journal at `relative` inside `folder`, reaching nothing
// outside it: one that is a symlink out of the folder is an empty journal.
std::vector<JournalEntry> LoadJournalInside(const std::string& folder, const std::string& relative);

// The entries of a journal's text (the part of LoadJournal that needs no file).
std::vector<JournalEntry> ParseJournal(const std::string& text);

// The latest entry for a data file: by its path, else by its content's digest;
// null if none.
const JournalEntry* FindLatestEntry(const std::vector<JournalEntry>& journal,
                                    const std::string& journalPath, const std::string& dataFile);

// "RFLEG_J1 P16 I4 D1 -> 30.0 deg", or "" without context.
std::string DescribeRun(const RunContext& context);

// "heavy.toml (sha256 1a2b3c4d), seed 7" or "built-in robot, seed 1": the
// robot and seed of a run, for telling runs of different robots apart; ""
// when the journal line predates them.
std::string DescribeOrigin(const RunOrigin& origin);

// The joint as a label: its menu name, else "joint N", else "".
std::string JointLabel(const RunContext& context);

// The journal of the storage folder a data file lies in, if the path has the
// medium's layout ".../KINETA/MW/DATA/P/name"; else "".
std::string JournalPathOfDataFile(const std::string& dataFile);

}  // namespace tools
