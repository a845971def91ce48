#include "analysis/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "analysis/content_digest.h"
#include "host/files/bounded_file.h"
#include "host/services/medium_sync.h"
#include "host/services/unique_fd.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFirstFormatColumns = 12;
constexpr size_t kSecondFormatColumns = 15;
constexpr size_t kColumns = 20;

// A field may hold no byte that ends a column or a line for some reader of
// the journal: no control character (tab, line feed, carriage return, vertical
// tab, form feed, the C0 separators ...), and none of the line separators of
// Unicode (NEL, LS, PS) at which line splitters beyond the C library's break.
bool IsPlainField(const std::string& field) {
  for (const char ch : field) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  for (const char* separator : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
    if (field.find(separator) != std::string::npos) return false;
  }
  return true;
}

// The first field of `e` that is not plain, by its column's name; nullptr if none.
const char* FirstUnplainField(const JournalEntry& e) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"time", &e.time},
      {"robot path", &e.robotPath},
      {"path", &e.path},
      {"joint name", &e.context.name},
      {"locator", &e.context.locator},
      {"robot", &e.origin.robot},
      {"robot digest", &e.origin.robotDigest},
      {"physics", &e.origin.physics},
      {"version", &e.origin.version}};
  for (const auto& [column, text] : fields) {
    if (!IsPlainField(*text)) return column;
  }
  return nullptr;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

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

constexpr char kHeader[] =
    "# kineta run journal: one line per data file written on the medium\n"
    "# time\trobot_path\tpath\tsha256\tjoint\tname\tlocator\tp\ti\td\tp4\tp5\tp6"
    "\trequested_deg\ttarget_deg\trobot\trobot_sha256\tseed\tphysics\tversion\n";

// The weakly canonical form of an absolute `path`; false if it cannot be had.
bool Resolve(const std::string& path, std::string* out) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return false;
  *out = resolved.string();
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Flushes the folder that holds `path`.
bool SyncFolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  const platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && platform::SyncFolder(fd.Get());
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

fs::path FolderOf(const std::string& journalPath) {
  return fs::path(Canonical(journalPath)).parent_path();
}

std::string RelativeTo(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  const fs::path relative = fs::relative(Canonical(path), folder, ec);
  return ec || relative.empty() ? Canonical(path) : relative.string();
}

// p i d p4 p5 p6, from `first` on.
bool ParseGains(const std::vector<std::string>& f, size_t first, RunContext* c) {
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
  return ParseGains(f, 5, &entry->context) && ParseTargets(f[11], f[11], &entry->context);
}

// Plain decimal digits, 0 to 2^64 - 1.
bool ParseSeed(const std::string& text, uint64_t* seed) {
  if (text.empty() || text.size() > 20 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  *seed = value;
  return true;
}

// holding_nm peak_nm tilt_deg, from `first` on, when the line has them.
bool ParseLoads(const std::vector<std::string>& f, size_t first, RunContext* c) {
  if (f.size() < first + 3 || f[first].empty()) return true;
  c->hasLoads = ParseDegrees(f[first], &c->holdingNm) && ParseDegrees(f[first + 1], &c->peakNm) &&
                ParseDegrees(f[first + 2], &c->tiltDeg);
  return true;  // columns a later kineta writes there are no reason to drop the line
}

// robot robot_sha256 seed physics version, from `first` on.
bool ParseOrigin(const std::vector<std::string>& f, size_t first, RunOrigin* o) {
  o->robot = f[first];
  o->robotDigest = f[first + 1];
  o->hasSeed = !f[first + 2].empty();
  if (o->hasSeed && !ParseSeed(f[first + 2], &o->seed)) return false;
  o->physics = f[first + 3];
  o->version = f[first + 4];
  return true;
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

std::string Line(const JournalEntry& e) {
  const RunContext& c = e.context;
  std::string line = e.time + '\t' + e.robotPath + '\t' + e.path + '\t' + e.digest + '\t' +
                     std::to_string(c.joint) + '\t' + c.name + '\t' + c.locator;
  for (int g : c.gains) {
    line += '\t';
    if (c.hasGains) line += std::to_string(g);
  }
  line += '\t' + Degrees(c.hasTarget, c.requestedDeg);
  line += '\t' + Degrees(c.hasTarget, c.targetDeg);
  const RunOrigin& o = e.origin;
  line += '\t' + o.robot + '\t' + o.robotDigest + '\t' +
          (o.hasSeed ? std::to_string(o.seed) : std::string()) + '\t' + o.physics + '\t' +
          o.version;
  if (c.hasLoads) {
    line += '\t' + Degrees(true, c.holdingNm) + '\t' + Degrees(true, c.peakNm) + '\t' +
            Degrees(true, c.tiltDeg);
  }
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
  return JournalWriter(journalPath).Append(std::move(entry), hostPath, nullptr, error);
}

bool JournalWriter::Append(JournalEntry entry, const std::string& hostPath,
                           const std::string* content, std::string* error) {
  return Append(std::move(entry), hostPath, content, hostPath, error);
}

bool JournalWriter::Append(JournalEntry entry, const std::string& hostPath,
                           const std::string* content, const std::string& bytesAt,
                           std::string* error) {
  entry.path = StoredPath(hostPath);
  entry.digest = content != nullptr ? DigestOf(*content) : DigestOfFile(bytesAt);
  if (const char* column = FirstUnplainField(entry)) {
    *error = std::string("its ") + column +
             " holds a tab, a line break or another control character, which would split the "
             "journal's columns or lines";
    return false;
  }
  return Write(Line(entry), error);
}

std::string JournalWriter::StoredPath(const std::string& hostPath) {
  if (journalFolder_.empty()) {
    std::string journal;
    if (Resolve(journalPath_, &journal)) journalFolder_ = fs::path(journal).parent_path().string();
  }
  std::string file;
  if (journalFolder_.empty() || !CanonicalFile(hostPath, &file)) {
    return RelativeTo(FolderOf(journalPath_), hostPath);  // resolved afresh, as it must be
  }
  // Both are canonical already: no further look at the file system is needed.
  const fs::path relative = fs::path(file).lexically_relative(journalFolder_);
  return relative.empty() ? file : relative.string();
}

bool JournalWriter::CanonicalFile(const std::string& hostPath, std::string* out) {
  std::error_code ec;
  const fs::path file = fs::absolute(hostPath, ec);
  if (ec) return false;
  // The folder's canonical form joined with the name is the file's own only
  // for a plain name that is no symlink.
  const fs::path name = file.filename();
  if (name.empty() || name == "." || name == ".." || fs::is_symlink(fs::symlink_status(file, ec))) {
    return false;
  }
  const std::string folder = file.parent_path().string();
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    std::string canonical;
    if (!Resolve(folder, &canonical)) return false;
    found = folders_.emplace(folder, std::move(canonical)).first;
  }
  *out = (fs::path(found->second) / name).string();
  return true;
}

bool JournalWriter::Write(const std::string& line, std::string* error) const {
  // Opened without O_CREAT first: a journal that exists, the usual case, needs
  // no look beforehand to know it has its header already.
  bool fresh = false;
  int fd = ::open(journalPath_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(journalPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    fresh = true;
  }
  if (fd < 0) {
    *error = "cannot open " + journalPath_;
    return false;
  }
  const std::string text = fresh ? std::string(kHeader) + line : line;
  // On the medium before the save it records takes its name: a save is never
  // in place without its line, whenever kineta or the machine stops.
  const bool written = WriteAll(fd, text) && platform::SyncToMedium(fd);
  (void)::close(fd);
  if (!written) {
    *error = "cannot write " + journalPath_;
    return false;
  }
  // A new journal's name is an entry of its folder, lost in a crash until the
  // folder is on the medium too; later lines change only the file.
  if (fresh && !SyncFolderOf(journalPath_)) {
    *error = "cannot flush the folder of " + journalPath_;
    return false;
  }
  return true;
}

std::vector<JournalEntry> LoadJournal(const std::string& journalPath) {
  std::string text;
  std::string reason;
  if (!platform::ReadBoundedFile(journalPath, kMaxJournalBytes, &text, &reason)) return {};
  return ParseJournal(text);
}

std::vector<JournalEntry> LoadJournalInside(const std::string& folder,
                                            const std::string& relative) {
  std::string text;
  std::string reason;
  if (!platform::ReadBoundedFileInside(folder, relative, kMaxJournalBytes, &text, &reason)) {
    return {};
  }
  return ParseJournal(text);
}

std::vector<JournalEntry> ParseJournal(const std::string& text) {
  std::vector<JournalEntry> journal;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    JournalEntry entry;
    const size_t n = fields.size();
    const bool ok = n >= kColumns ? ParseEntry(fields, &entry) &&
                                        ParseOrigin(fields, kSecondFormatColumns, &entry.origin) &&
                                        ParseLoads(fields, kColumns, &entry.context)
                    : n == kSecondFormatColumns ? ParseEntry(fields, &entry)
                    : n == kFirstFormatColumns  ? ParseFirstFormat(fields, &entry)
                                                : false;
    if (ok) journal.push_back(entry);
  }
  return journal;
}

const JournalEntry* FindLatestEntry(const std::vector<JournalEntry>& journal,
                                    const std::string& journalPath, const std::string& dataFile) {
  const std::string wanted = Canonical(dataFile);
  const fs::path folder = FolderOf(journalPath);
  const std::string digest = DigestOfFile(dataFile);
  // An entry of the name whose bytes are not the file's is a save that did
  // not take the name (its line is written first), or the file was changed
  // since: an entry with the file's own bytes comes first, the name's latest
  // entry only when no entry holds them.
  const JournalEntry* latestOfTheName = nullptr;
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    const fs::path stored(it->path);
    const std::string path = stored.is_absolute() ? it->path : (folder / stored).string();
    if (Canonical(path) != wanted) continue;
    if (digest.empty() || it->digest.empty() || it->digest == digest) return &*it;
    if (latestOfTheName == nullptr) latestOfTheName = &*it;
  }
  if (!digest.empty()) {
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
      if (it->digest == digest) return &*it;
    }
  }
  return latestOfTheName;
}

std::string DescribeOrigin(const RunOrigin& o) {
  if (!o.Known()) return "";
  std::string text;
  if (o.robot == kBuiltInRobot) {
    text = "built-in robot";
  } else {
    text = fs::path(o.robot).filename().string();
    // Eight hex digits tell two files of one name apart.
    if (!o.robotDigest.empty()) text += " (sha256 " + o.robotDigest.substr(0, 8) + ")";
  }
  if (o.hasSeed) text += ", seed " + std::to_string(o.seed);
  return text;
}

std::string JointLabel(const RunContext& c) {
  if (!c.name.empty()) return c.name;
  return c.joint >= 0 ? "joint " + std::to_string(c.joint) : "";
}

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
  const char* layout[] = {"P", "DATA", "MW", "KINETA"};
  for (const char* part : layout) {
    if (dir.filename() != part) return "";
    dir = dir.parent_path();
  }
  return JournalPathFor(dir.string());
}

}  // namespace tools
