#pragma once
// The hidden name a file being saved has until it is complete:
// ".NAME.PID-N.partial" beside NAME, where PID is the kineta process that
// writes it and N counts its saves. Whoever lists the medium's files skips
// these names (they are not runs), and at start kineta finishes or removes the
// ones a process that is gone left behind.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

std::string UnfinishedSaveName(const std::string& target, pid_t writer, uint64_t serial);

struct UnfinishedSave {
  std::string target;  // the name the file is saved under
  pid_t writer = 0;    // the process that wrote it
};

// False when `name` is not the name of an unfinished save.
[[nodiscard]] bool ParseUnfinishedSaveName(const std::string& name, UnfinishedSave* out);

inline bool IsUnfinishedSaveName(const std::string& name) {
  UnfinishedSave ignored;
  return ParseUnfinishedSaveName(name, &ignored);
}

}  // namespace platform
