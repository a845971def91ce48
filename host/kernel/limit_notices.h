#pragma once
// The line kineta writes when a module first reaches one of its limits. A
// module that keeps trying is refused every time (the status tells it), but
// said once per module and limit, so it cannot flood stderr either.

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "host/kernel/console.h"
#include "kernel/kernel_types.h"

namespace platform {

class LimitNotices {
 public:
  enum class Limit {
    kRegionCount,
    kRegionBytes,
    kAttachedRegions,
    kFailedAttaches,
    kQueuedMessages,
    kConsoleOutput,
    kHostRefusal,  // the host itself refused (memory, a file-size limit)
  };

  explicit LimitNotices(Console& console) : console_(console) {}

  // "kineta: module NAME (oid ...) WHAT", the first time only.
  void Reached(OID module, const std::string& name, Limit limit, const std::string& what);
  // Whether any module was refused by the host itself (kHostRefusal).
  bool HostRefused() const { return hostRefused_; }

 private:
  Console& console_;
  std::set<std::pair<OID, Limit>> said_;
  bool hostRefused_ = false;
};

}  // namespace platform
