#include "tools/run_journal.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools {
namespace {

namespace fs = std::filesystem;

bool IsPlainField(const std::string& field) {
  return field.find_first_of("\t\n\r") == std::string::npos;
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

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

bool ParseEntry(const std::string& line, JournalEntry* entry) {
  const std::vector<std::string> f = SplitTabs(line);
  if (f.size() != 12) return false;
  entry->time = f[0];
  entry->robotPath = f[1];
  entry->hostPath = f[2];
  if (!ParseInt(f[3], &entry->context.joint)) return false;
  entry->context.locator = f[4];
  entry->context.hasGains = !f[5].empty();
  for (size_t i = 0; i < 6 && entry->context.hasGains; ++i) {
    if (!ParseInt(f[5 + i], &entry->context.gains[i])) return false;
  }
  entry->context.hasTarget = !f[11].empty();
  if (entry->context.hasTarget) {
    char* end = nullptr;
    entry->context.targetDeg = std::strtod(f[11].c_str(), &end);
    if (*end != '\0') return false;
  }
  return true;
}

}  // namespace

std::string JournalPathFor(const std::string& storageDir) {
  std::string dir = storageDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + ".journal";
}

bool AppendJournalEntry(const std::string& journalPath, const JournalEntry& entry,
                        std::string* error) {
  if (!IsPlainField(entry.robotPath) || !IsPlainField(entry.hostPath) ||
      !IsPlainField(entry.context.locator) || !IsPlainField(entry.time)) {
    *error = "a path holds a tab or line break";
    return false;
  }
  const bool fresh = !fs::exists(journalPath);
  std::ofstream out(journalPath, std::ios::app);
  if (!out) {
    *error = "cannot open " + journalPath;
    return false;
  }
  if (fresh) {
    out << "# kineta run journal: one line per data file written on the medium\n"
        << "# time\trobot_path\thost_path\tjoint\tlocator\tp\ti\td\tp4\tp5\tp6\ttarget_deg\n";
  }
  const RunContext& c = entry.context;
  out << entry.time << '\t' << entry.robotPath << '\t' << entry.hostPath << '\t' << c.joint << '\t'
      << c.locator;
  for (int g : c.gains) {
    out << '\t';
    if (c.hasGains) out << g;
  }
  out << '\t';
  if (c.hasTarget) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", c.targetDeg);
    out << buffer;
  }
  out << '\n';
  out.flush();
  if (!out) {
    *error = "cannot write " + journalPath;
    return false;
  }
  return true;
}

std::vector<JournalEntry> LoadJournal(const std::string& journalPath) {
  std::vector<JournalEntry> journal;
  std::ifstream in(journalPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    JournalEntry entry;
    if (ParseEntry(line, &entry)) journal.push_back(entry);
  }
  return journal;
}

const JournalEntry* FindLatestEntry(const std::vector<JournalEntry>& journal,
                                    const std::string& dataFile) {
  const std::string wanted = Canonical(dataFile);
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    if (it->hostPath == wanted || Canonical(it->hostPath) == wanted) return &*it;
  }
  return nullptr;
}

std::string DescribeRun(const RunContext& c) {
  std::string text;
  char buffer[96];
  if (c.joint >= 0) {
    std::snprintf(buffer, sizeof buffer, "joint %d", c.joint);
    text += buffer;
  }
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
