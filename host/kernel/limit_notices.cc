/*
 * Writes one stderr line for a module's limit and keeps a flag, read through HostRefused, that the
 * host itself refused something.
 */
#include "host/kernel/limit_notices.h"

#include <cstdio>

namespace platform {

void LimitNotices::Reached(OID module, const std::string& name, Limit limit,
                           const std::string& what) {
  if (limit == Limit::kHostRefusal) hostRefused_ = true;
  // insert gives false for a pair already held.
  if (!said_.insert({module, limit}).second) return;
  char oid[16];
  std::snprintf(oid, sizeof oid, "%08x", static_cast<unsigned>(module));
  const std::string line = "kineta: module " + name + " (oid " + oid + ") " + what + "\n";
  console_.EndPromptLine();
  (void)console_.Write(2, line.data(), line.size());
}

}  // namespace platform
