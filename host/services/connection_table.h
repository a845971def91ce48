#pragma once
// Which channel ends the service manager joins at boot: one pair a line,
// "SUBJECT-SERVICE OBSERVER-SERVICE", '#' starting a comment. The subject
// service names a subject's control entry, the observer service an observer's
// connect entry.
//
// One side of a pair may be a pattern, "*" and a suffix: it stands for every
// service registered under a name that ends in the suffix, so a module of one's
// own meets the robot without a table of its own when its names follow the
// tuning module's ("NAME.Sensor.OSensorFrameVectorData.O"). A pattern that
// matches nothing asks for nothing and is not reported.

#include <string>
#include <vector>

#include "host/services/service_registry.h"

namespace platform {

struct ConnectionPair {
  std::string subject;
  std::string observer;
};

class ConnectionTable {
 public:
  // The virtual robot's two channels joined to every module's of the tuning
  // module's form: "*.Effector.OCommandVectorData.S" to its command observer,
  // its sensor subject to "*.Sensor.OSensorFrameVectorData.O".
  [[nodiscard]] static ConnectionTable BuiltIn();
  // false, with one line naming `origin` and the line number, for a line that is
  // not two names or a name longer than a service name can be.
  [[nodiscard]] static bool Parse(const std::string& text, const std::string& origin,
                                  ConnectionTable* out, std::string* error);
  [[nodiscard]] static bool Load(const std::string& path, ConnectionTable* out, std::string* error);
  // The text of a table file: only a regular file of at most kMaxFileBytes is
  // read (ReadBoundedFile), so a folder is not taken for an empty table and a
  // device or fifo can neither stall nor fill the memory. false with one line
  // saying why.
  [[nodiscard]] static bool ReadFile(const std::string& path, std::string* text,
                                     std::string* error);
  static constexpr size_t kMaxFileBytes = 1 << 20;

  const std::vector<ConnectionPair>& Pairs() const { return pairs_; }

  // The pairs with each pattern replaced by the names that match it in
  // `registry`, in table order; pairs without a pattern as they are.
  std::vector<ConnectionPair> PairsFor(const ServiceRegistry& registry) const;

  static bool IsPattern(const std::string& name) { return !name.empty() && name[0] == '*'; }

 private:
  std::vector<ConnectionPair> pairs_;
};

}  // namespace platform
