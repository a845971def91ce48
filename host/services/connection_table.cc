/*
 * Turns table text into subject and observer pairs and expands their patterns against a registry.
 * Load passes a file's text to Parse, with the path as the origin for error lines, while BuiltIn
 * needs no file. The table keeps patterns as written; PairsFor resolves them afresh on each call,
 * so its result follows the services registered at that moment.
 */
#include "host/services/connection_table.h"

#include <sstream>

#include "host/files/bounded_file.h"
#include "host/services/robot_service_names.h"
#include "wire/service_manager_records.h"

namespace platform {

namespace {

// Cuts at the first '#', even inside a word: "A#1 B" becomes "A", which Parse refuses as a single
// name.
std::string WithoutComment(const std::string& line) {
  const size_t hash = line.find('#');
  return hash == std::string::npos ? line : line.substr(0, hash);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

}  // namespace

ConnectionTable ConnectionTable::BuiltIn() {
  ConnectionTable table;
  table.pairs_.push_back({kModuleEffectorSubjectPattern, kRobotCommandObserverService});
  table.pairs_.push_back({kRobotSensorSubjectService, kModuleSensorObserverPattern});
  return table;
}

// Fills a local table and moves it to `out` only after the last line, so a failure leaves `out` as
// it was. Text without pairs gives an empty table and true.
bool ConnectionTable::Parse(const std::string& text, const std::string& origin,
                            ConnectionTable* out, std::string* error) {
  ConnectionTable table;
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so the number matches the line in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::vector<std::string> words = Words(WithoutComment(line));
    if (words.empty()) continue;
    const std::string where = origin + ":" + std::to_string(number) + ": ";
    if (words.size() != 2) {
      *error = where + "expected SUBJECT-SERVICE OBSERVER-SERVICE";
      return false;
    }
    for (const std::string& name : words) {
      if (name.size() >= service_manager::kServiceNameSize) {
        *error = where + "service name longer than " +
                 std::to_string(service_manager::kServiceNameSize - 1) + " characters";
        return false;
      }
    }
    // PairsFor expands one side only; with two patterns the observer's would stay in the result as
    // a literal name.
    if (IsPattern(words[0]) && IsPattern(words[1])) {
      *error = where + "only one service of a pair may be a pattern";
      return false;
    }
    // A lone '*' would leave an empty suffix, which every name ends in.
    for (const std::string& name : words) {
      if (IsPattern(name) && name.size() == 1) {
        *error = where + "a pattern needs the end of a name after '*'";
        return false;
      }
    }
    table.pairs_.push_back({words[0], words[1]});
  }
  *out = std::move(table);
  return true;
}

std::vector<ConnectionPair> ConnectionTable::PairsFor(const ServiceRegistry& registry) const {
  std::vector<ConnectionPair> pairs;
  for (const ConnectionPair& pair : pairs_) {
    if (IsPattern(pair.subject)) {
      // substr(1) drops the '*', so "*.Sensor.X" looks for names ending in ".Sensor.X". Two
      // matches make two pairs, none makes none; a name matched by two table lines appears twice.
      for (std::string& name : registry.NamesEndingIn(pair.subject.substr(1)))
        pairs.push_back({std::move(name), pair.observer});
    } else if (IsPattern(pair.observer)) {
      for (std::string& name : registry.NamesEndingIn(pair.observer.substr(1)))
        pairs.push_back({pair.subject, std::move(name)});
    } else {
      // Passed on without a look at the registry, so either service may be unregistered.
      pairs.push_back(pair);
    }
  }
  return pairs;
}

bool ConnectionTable::Load(const std::string& path, ConnectionTable* out, std::string* error) {
  std::string text;
  if (!ReadFile(path, &text, error)) return false;
  return Parse(text, path, out, error);
}

bool ConnectionTable::ReadFile(const std::string& path, std::string* text, std::string* error) {
  std::string reason;
  if (ReadBoundedFile(path, kMaxFileBytes, text, &reason)) return true;
  *error = "cannot read connection table " + path + ": " + reason;
  return false;
}

}  // namespace platform
