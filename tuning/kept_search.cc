/*
 * Turns the record of a gain search into one line of JSON in its folder, and back. Writing formats
 * the whole text, replaces the file atomically and then syncs the folder. Reading bounds the size,
 * parses, and checks the fields in the order head, best, sets, because the sets are matched
 * against the best gains already read. The first check that fails puts its reason in the caller's
 * error string and ends the read.
 */
#include "tuning/kept_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/files/bounded_file.h"
#include "host/services/medium_sync.h"
#include "tuning/batch_manifest.h"

namespace tools {
namespace {

using nlohmann::json;

constexpr size_t kMaxRobots = 1000;

// Takes JSON integers only: 40 passes, while 40.0 is a floating-point number to the parser and is
// refused. `out` is written only on success.
bool WholeNumber(const json& value, int* out) {
  if (!value.is_number_integer()) return false;
  const auto number = value.get<json::number_integer_t>();
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    return false;
  }
  *out = static_cast<int>(number);
  return true;
}

bool ReadGains(const json& value, Gains* gains) {
  // Each contains() comes before its value[...], since operator[] on a const json object has
  // undefined behaviour for a missing key.
  return value.is_object() && value.contains("p") && value.contains("i") && value.contains("d") &&
         WholeNumber(value["p"], &gains->p) && WholeNumber(value["i"], &gains->i) &&
         WholeNumber(value["d"], &gains->d);
}

json GainsJson(const Gains& gains) {
  return {{"p", gains.p}, {"i", gains.i}, {"d", gains.d}};
}

bool Refuse(const std::string& why, std::string* error) {
  *error = why;
  return false;
}

bool ReadHead(const json& root, KeptSearch* search, std::string* error) {
  if (!root.contains("joint") || !root["joint"].is_string()) {
    return Refuse("no \"joint\" name", error);
  }
  search->joint = root["joint"].get<std::string>();
  if (!root.contains("objective") || !root["objective"].is_string() ||
      !ParseObjective(root["objective"].get<std::string>(), &search->objective)) {
    return Refuse("no \"objective\" of itae, settling or iae", error);
  }
  if (!root.contains("targets") || !root["targets"].is_array()) {
    return Refuse("no \"targets\" list", error);
  }
  for (const json& t : root["targets"]) {
    int target = 0;
    if (!WholeNumber(t, &target)) return Refuse("a target that is not a whole number", error);
    // Appends, so it relies on ParseKeptSearch having emptied the list first.
    search->targets.push_back(target);
  }
  int robots = 0;
  if (!root.contains("robots") || !WholeNumber(root["robots"], &robots) || robots < 1 ||
      static_cast<size_t>(robots) > kMaxRobots) {
    return Refuse("no \"robots\" count from 1", error);
  }
  search->robots = static_cast<size_t>(robots);
  return true;
}

}  // namespace

std::string FormatKeptSearch(const KeptSearch& search) {
  json sets = json::array();
  for (const KeptSet& set : search.sets) {
    json entry = GainsJson(set.gains);
    // The gains and "met" share one flat object, which is why ReadGains can take the whole entry
    // when reading back.
    entry["met"] = set.met;
    sets.push_back(entry);
  }
  const json root = {
      {"joint", search.joint},          {"objective", ObjectiveName(search.objective)},
      {"targets", search.targets},      {"robots", search.robots},
      {"best", GainsJson(search.best)}, {"sets", sets}};
  return root.dump() + "\n";
}

// On false, `search` holds whatever was read before the refusal, so only a true result makes it
// usable.
bool ParseKeptSearch(const std::string& text, KeptSearch* search, std::string* error) {
  *search = KeptSearch{};
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return Refuse("not a JSON object", error);
  if (!ReadHead(root, search, error)) return false;
  if (!root.contains("best") || !ReadGains(root["best"], &search->best)) {
    return Refuse("no \"best\" gains", error);
  }
  if (!root.contains("sets") || !root["sets"].is_array()) return Refuse("no \"sets\" list", error);
  bool bestIsASet = false;
  for (const json& entry : root["sets"]) {
    KeptSet set;
    if (!ReadGains(entry, &set.gains) || !entry.contains("met") || !entry["met"].is_boolean()) {
      return Refuse("a set without its p, i, d and met", error);
    }
    set.met = entry["met"].get<bool>();
    bestIsASet = bestIsASet || set.gains == search->best;
    search->sets.push_back(set);
  }
  // An empty list is refused here too, as nothing in it can equal the best gains.
  if (!bestIsASet) return Refuse("its \"best\" gains are none of its sets", error);
  return true;
}

std::string KeptSearchPath(const std::string& folder) {
  return folder + "/" + kKeptSearchFile;
}

bool WriteKeptSearch(const std::string& folder, const KeptSearch& search, std::string* error) {
  if (!WriteFileAtomically(KeptSearchPath(folder), FormatKeptSearch(search), error)) return false;
  // Its name too, as each kept run's.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // If this fails, the new file is already in place, yet the caller gets false because its
  // directory entry may not survive a power loss.
  const bool synced = fd >= 0 && platform::SyncFolder(fd);
  // Saved before close(), which may overwrite errno.
  const int why = errno;
  if (fd >= 0) (void)::close(fd);
  if (!synced) *error = "cannot flush the folder " + folder + ": " + std::strerror(why);
  return synced;
}

bool ReadKeptSearch(const std::string& folder, KeptSearch* search, std::string* error) {
  std::string text;
  if (!platform::ReadBoundedFile(KeptSearchPath(folder), kMaxKeptSearchBytes, &text, error)) {
    return false;
  }
  return ParseKeptSearch(text, search, error);
}

}  // namespace tools
