#pragma once
// The service names objects have registered, each naming one entry. A name
// belongs to the first object that registers it until that object cleans up or
// goes away, so no module can take over another object's channel end.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/services/service_entry_address.h"

namespace platform {

class ServiceRegistry {
 public:
  // kServiceOK, kServiceBadName or kServiceNameTaken. The owner may register a
  // name again, for another of its entries.
  [[nodiscard]] OStatus Register(const std::string& name, ServiceEntryAddress entry);
  std::optional<ServiceEntryAddress> Find(const std::string& name) const;
  void RemoveAllOf(OID oid);
  // Every registered name that ends in `suffix` and is longer than it, in order.
  std::vector<std::string> NamesEndingIn(const std::string& suffix) const;

  // A service name is 1 to 127 printable characters without blanks, so it can
  // be written in the connection table and printed in one line.
  static bool IsValidName(const std::string& name);

 private:
  std::map<std::string, ServiceEntryAddress> services_;
};

}  // namespace platform
