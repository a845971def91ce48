/*
 * Keeps a tab-separated text journal that ties each data file to the joint, gains and target in
 * effect, and finds the entry for a given file again. Appending stores the file's path relative to
 * the journal's folder together with a digest of its content. Loading accepts two line layouts,
 * told apart by their number of columns. Lookup tries the path first and the digest second, so a
 * file that was moved or renamed can still be matched. Further helpers derive the journal's path
 * and turn an entry's context into a short label.
 */
#include "tools/run_journal.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/content_digest.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFirstFormatColumns = 12;
// The three columns the 12-column layout lacks are the digest, the joint name and the requested
// angle.
constexpr size_t kColumns = 15;

// A tab inside a field would shift the columns after it, and a line break would split the entry in
// two.
bool IsPlainField(const std::string& field) {
  return field.find_first_of("\t\n\r") == std::string::npos;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline yields no field after a final tab, so the empty last one is added here. An entry
  // without a target ends in a tab and would otherwise count 14 fields and be dropped.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// The whole text must be a number, so "12x" fails. The range check also catches strtol's clamped
// overflow and keeps the cast to int lossless.
bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseDegrees(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// weakly_canonical also accepts a path whose last parts do not exist, so a deleted data file can
// still be compared. On an error the path is used as given.
std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

fs::path FolderOf(const std::string& journalPath) {
  return fs::path(Canonical(journalPath)).parent_path();
}

// A relative path stays valid when the journal and the storage folder are moved together;
// FindLatestEntry joins it to the journal's folder again.
std::string RelativeTo(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  const fs::path relative = fs::relative(Canonical(path), folder, ec);
  return ec || relative.empty() ? Canonical(path) : relative.string();
}

// p i d p4 p5 p6, from `first` on.
bool ParseGains(const std::vector<std::string>& f, size_t first, RunContext* c) {
  // The first gain alone decides whether gains are present. If it is empty the other five are not
  // looked at; if it is filled, an empty one among them fails the line.
  c->hasGains = !f[first].empty();
  for (size_t i = 0; i < 6 && c->hasGains; ++i) {
    if (!ParseInt(f[first + i], &c->gains[i])) return false;
  }
  return true;
}

bool ParseTargets(const std::string& requested, const std::string& target, RunContext* c) {
  c->hasTarget = !target.empty();
  if (!c->hasTarget) return true;
  return ParseDegrees(target, &c->targetDeg) && ParseDegrees(requested, &c->requestedDeg);
}

// time robot_path host_path joint locator p i d p4 p5 p6 target_deg
bool ParseFirstFormat(const std::vector<std::string>& f, JournalEntry* entry) {
  entry->time = f[0];
  entry->robotPath = f[1];
  entry->path = f[2];
  if (!ParseInt(f[3], &entry->context.joint)) return false;
  entry->context.locator = f[4];
  // This layout has a single angle, which serves as both the requested and the reached target.
  return ParseGains(f, 5, &entry->context) && ParseTargets(f[11], f[11], &entry->context);
}

bool ParseEntry(const std::vector<std::string>& f, JournalEntry* entry) {
  entry->time = f[0];
  entry->robotPath = f[1];
  entry->path = f[2];
  entry->digest = f[3];
  if (!ParseInt(f[4], &entry->context.joint)) return false;
  entry->context.name = f[5];
  entry->context.locator = f[6];
  return ParseGains(f, 7, &entry->context) && ParseTargets(f[13], f[14], &entry->context);
}

std::string Degrees(bool present, double value) {
  if (!present) return "";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

// The column order must match the indexes in ParseEntry and the heading written by
// AppendJournalEntry.
std::string Line(const JournalEntry& e) {
  const RunContext& c = e.context;
  std::string line = e.time + '\t' + e.robotPath + '\t' + e.path + '\t' + e.digest + '\t' +
                     std::to_string(c.joint) + '\t' + c.name + '\t' + c.locator;
  for (int g : c.gains) {
    // The tab is written even without gains, because ParseJournal recognises the layout by its
    // column count.
    line += '\t';
    if (c.hasGains) line += std::to_string(g);
  }
  line += '\t' + Degrees(c.hasTarget, c.requestedDeg);
  line += '\t' + Degrees(c.hasTarget, c.targetDeg);
  return line + '\n';
}

}  // namespace

std::string JournalPathFor(const std::string& storageDir) {
  std::string dir = storageDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + ".journal";
}

bool AppendJournalEntry(const std::string& journalPath, JournalEntry entry,
                        const std::string& hostPath, std::string* error) {
  // Path and digest are set here, whatever the caller put in them. The digest covers the content
  // at this moment, so a file that changes later can no longer be found by it.
  entry.path = RelativeTo(FolderOf(journalPath), hostPath);
  entry.digest = DigestOfFile(hostPath);
  if (!IsPlainField(entry.robotPath) || !IsPlainField(entry.path) ||
      !IsPlainField(entry.context.locator) || !IsPlainField(entry.context.name) ||
      !IsPlainField(entry.time)) {
    *error = "a path holds a tab or line break";
    return false;
  }
  // Must be asked before the stream is opened, since opening for append creates the file and the
  // heading would never be written.
  const bool fresh = !fs::exists(journalPath);
  std::ofstream out(journalPath, std::ios::app);
  if (!out) {
    *error = "cannot open " + journalPath;
    return false;
  }
  if (fresh) {
    out << "# kineta run journal: one line per data file written on the medium\n"
        << "# time\trobot_path\tpath\tsha256\tjoint\tname\tlocator\tp\ti\td\tp4\tp5\tp6"
           "\trequested_deg\ttarget_deg\n";
  }
  out << Line(entry);
  // Pushes the buffered line out now, so that a full disk shows up in the check below and not
  // after the function has reported success.
  out.flush();
  if (!out) {
    *error = "cannot write " + journalPath;
    return false;
  }
  return true;
}

std::vector<JournalEntry> LoadJournal(const std::string& journalPath) {
  std::ifstream in(journalPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return ParseJournal(text.str());
}

// Each line gets a new entry that is stored only if every field parsed, so a half-filled one never
// reaches the result.
std::vector<JournalEntry> ParseJournal(const std::string& text) {
  std::vector<JournalEntry> journal;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    JournalEntry entry;
    const bool ok = fields.size() == kColumns              ? ParseEntry(fields, &entry)
                    : fields.size() == kFirstFormatColumns ? ParseFirstFormat(fields, &entry)
                                                           : false;
    if (ok) journal.push_back(entry);
  }
  return journal;
}

// Both passes run backwards because new entries are appended at the end. The result points into
// the caller's vector and is valid only while that vector is alive and unchanged.
const JournalEntry* FindLatestEntry(const std::vector<JournalEntry>& journal,
                                    const std::string& journalPath, const std::string& dataFile) {
  const std::string wanted = Canonical(dataFile);
  const fs::path folder = FolderOf(journalPath);
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    const fs::path stored(it->path);
    const std::string path = stored.is_absolute() ? it->path : (folder / stored).string();
    if (Canonical(path) == wanted) return &*it;
  }
  const std::string digest = DigestOfFile(dataFile);
  // An empty digest would match any entry that carries none, such as those from the 12-column
  // layout.
  if (digest.empty()) return nullptr;
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    if (it->digest == digest) return &*it;
  }
  return nullptr;
}

std::string JointLabel(const RunContext& c) {
  if (!c.name.empty()) return c.name;
  return c.joint >= 0 ? "joint " + std::to_string(c.joint) : "";
}

// Each part adds a leading space only if text precedes it, so gains without a joint give "P16 I4
// D1".
std::string DescribeRun(const RunContext& c) {
  std::string text = JointLabel(c);
  char buffer[96];
  if (c.hasGains) {
    std::snprintf(buffer, sizeof buffer, "%sP%d I%d D%d", text.empty() ? "" : " ", c.gains[0],
                  c.gains[1], c.gains[2]);
    text += buffer;
  }
  if (c.hasTarget) {
    std::snprintf(buffer, sizeof buffer, "%s-> %.1f deg", text.empty() ? "" : " ", c.targetDeg);
    text += buffer;
  }
  return text;
}

std::string JournalPathOfDataFile(const std::string& dataFile) {
  const fs::path p = fs::path(Canonical(dataFile));
  // .../DIR/KINETA/MW/DATA/P/name
  fs::path dir = p.parent_path();
  // Checked from the innermost folder outwards: /a/store/KINETA/MW/DATA/P/x climbs to /a/store and
  // gives /a/store.journal.
  const char* layout[] = {"P", "DATA", "MW", "KINETA"};
  for (const char* part : layout) {
    if (dir.filename() != part) return "";
    dir = dir.parent_path();
  }
  return JournalPathFor(dir.string());
}

}  // namespace tools
