/*
 * Keeps a sorted map from service name to the one entry it stands for, and checks names and
 * ownership before storing. Lookups hand out copies, so callers hold nothing that a later removal
 * could invalidate.
 */
#include "host/services/service_registry.h"

#include "host/services/service_manager_status.h"
#include "wire/service_manager_records.h"

namespace platform {

OStatus ServiceRegistry::Register(const std::string& name, ServiceEntryAddress entry) {
  if (!IsValidName(name)) return kServiceBadName;
  const auto found = services_.find(name);
  // If object 5 holds a name at selector 2, it may register it again at 3 and the entry is
  // overwritten; object 6 is refused.
  if (found != services_.end() && found->second.oid != entry.oid) return kServiceNameTaken;
  services_[name] = entry;
  return kServiceOK;
}

std::optional<ServiceEntryAddress> ServiceRegistry::Find(const std::string& name) const {
  const auto found = services_.find(name);
  if (found == services_.end()) return std::nullopt;
  return found->second;
}

void ServiceRegistry::RemoveAllOf(OID oid) {
  std::erase_if(services_, [oid](const auto& service) { return service.second.oid == oid; });
}

std::vector<std::string> ServiceRegistry::NamesEndingIn(const std::string& suffix) const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : services_) {
    // For the suffix ".S", "A.S" is taken but ".S" itself is not, so the part before the suffix is
    // never empty.
    if (name.size() > suffix.size() && name.ends_with(suffix)) names.push_back(name);
  }
  return names;
}

bool ServiceRegistry::IsValidName(const std::string& name) {
  if (name.empty() || name.size() >= service_manager::kServiceNameSize) return false;
  for (const char c : name) {
    // Bytes above 127 fail too: as negative values where char is signed, as values past '~' where
    // it is not.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

}  // namespace platform
