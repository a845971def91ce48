#pragma once
// The files each object has open on the medium. Handles are per object, 0 to
// 31 (the client keeps a name for each of 32), so an object can reach only the
// files it opened itself, whatever number it sends.
// The table lives in the loop; a file is shared with the work the file service
// does off the loop (see file_service.h), which holds it while a request on
// it is in flight, so neither a close nor the end of its object pulls it away
// under that work.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/services/staged_replacement.h"
#include "host/services/unique_fd.h"
#include "host/services/written_content.h"
#include "kernel/kernel_types.h"

namespace platform {

struct OpenFile {
  UniqueFd fd;
  // Set when `fd` is a temporary file that becomes the named one at close;
  // a file dropped without that close (its object gone) leaves no trace.
  StagedReplacement staged;
  WrittenContent content;  // kept for a file written afresh (see written_content.h)
  int writeErrno = 0;      // the first failed write's errno: the file is not saved
  RegionID region = 0;     // the client's shared buffer named at open
  uint32_t bufferSize = 0;
  bool writable = false;
  std::string robotPath;
  std::string hostPath;
  std::string keptEarlierAs;  // the name the file it replaced was kept under, or ""
  // In the loop only: a request on the file is being served off the loop, so
  // another one (which a well-behaved client never sends meanwhile) is refused.
  bool busy = false;
};

using SharedFile = std::shared_ptr<OpenFile>;

class OpenFileTable {
 public:
  static constexpr int32_t kHandlesPerObject = 32;

  bool IsFull(OID owner) const;
  // The lowest free handle of `owner`, or -1 when all are in use.
  int32_t Add(OID owner, SharedFile file);
  // nullptr unless `owner` has `handle` open.
  SharedFile Find(OID owner, int32_t handle);
  // Takes the file out of the table; nullptr when there is none.
  SharedFile Remove(OID owner, int32_t handle);
  // Takes every file of `owner` out of the table.
  std::vector<SharedFile> RemoveAllOf(OID owner);

 private:
  std::map<OID, std::array<SharedFile, kHandlesPerObject>> files_;
};

}  // namespace platform
