#pragma once
// Which channel ends the service manager joins at boot: one pair a line,
// "SUBJECT-SERVICE OBSERVER-SERVICE", '#' starting a comment. The subject
// service names a subject's control entry, the observer service an observer's
// connect entry.

#include <string>
#include <vector>

namespace platform {

struct ConnectionPair {
  std::string subject;
  std::string observer;
};

class ConnectionTable {
 public:
  // The tuning module's two channels joined to the virtual robot's.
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

 private:
  std::vector<ConnectionPair> pairs_;
};

}  // namespace platform
