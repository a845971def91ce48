#pragma once
// The files each object has open on the medium. Handles are per object, 0 to
// 31 (the client keeps a name for each of 32), so an object can reach only the
// files it opened itself, whatever number it sends.

#include <array>
#include <cstdint>
#include <map>
#include <string>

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
};

class OpenFileTable {
 public:
  static constexpr int32_t kHandlesPerObject = 32;

  bool IsFull(OID owner) const;
  // The lowest free handle of `owner`, or -1 when all are in use.
  int32_t Add(OID owner, OpenFile file);
  // nullptr unless `owner` has `handle` open.
  OpenFile* Find(OID owner, int32_t handle);
  // Takes the file out of the table; false when there is none.
  [[nodiscard]] bool Remove(OID owner, int32_t handle, OpenFile* out);
  // Closes every file of `owner`.
  void CloseAllOf(OID owner);

 private:
  std::map<OID, std::array<OpenFile, kHandlesPerObject>> files_;
};

}  // namespace platform
