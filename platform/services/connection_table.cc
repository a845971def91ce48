/*
 * Builds the list of subject and observer service pairs, either the two built-in ones or those of
 * a text with one pair per line. Load reads a whole file and passes it to Parse, which strips
 * comments, splits words and checks them. The caller's table is replaced only after every line has
 * passed, so a failure leaves it as it was and sets the error text.
 */
#include "platform/services/connection_table.h"

#include <fstream>
#include <sstream>

#include "platform/services/robot_service_names.h"
#include "platform/services/service_wire_records.h"

namespace platform {

namespace {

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
  table.pairs_.push_back({kTrainerEffectorSubjectService, kRobotCommandObserverService});
  table.pairs_.push_back({kRobotSensorSubjectService, kTrainerSensorObserverService});
  return table;
}

bool ConnectionTable::Parse(const std::string& text, const std::string& origin,
                            ConnectionTable* out, std::string* error) {
  ConnectionTable table;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::vector<std::string> words = Words(WithoutComment(line));
    // Blank and comment-only lines are skipped but still counted, so the number in an error
    // matches the file.
    if (words.empty()) continue;
    const std::string where = origin + ":" + std::to_string(number) + ": ";
    if (words.size() != 2) {
      *error = where + "expected SUBJECT-SERVICE OBSERVER-SERVICE";
      return false;
    }
    for (const std::string& name : words) {
      // A name must stay at least one byte shorter than kServiceNameSize.
      if (name.size() >= wire::kServiceNameSize) {
        *error = where + "service name longer than " + std::to_string(wire::kServiceNameSize - 1) +
                 " characters";
        return false;
      }
    }
    table.pairs_.push_back({words[0], words[1]});
  }
  *out = std::move(table);
  return true;
}

bool ConnectionTable::Load(const std::string& path, ConnectionTable* out, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = path + ": cannot read the connection table";
    return false;
  }
  std::ostringstream text;
  // An empty file yields empty text, hence an empty table and no error.
  text << file.rdbuf();
  return Parse(text.str(), path, out, error);
}

}  // namespace platform
