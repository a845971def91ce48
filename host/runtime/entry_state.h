#pragma once
// What the runtime knows of the module's entries: the table the start routine
// registered, and whether an entry runs now. Plain data, constant initialised.

#include <cstdint>

#include "kernel/kernel_types.h"

namespace runtime {

struct EntryState {
  const EntryRow* table = nullptr;  // registered rows (selector -1 ends them)
  int32_t rows = 0;
  bool inEntry = false;
  int32_t exitCalls = 0;  // ExitEntry calls in the running entry
  bool replyDue = false;  // the running entry's sender waits for one Reply
};

extern constinit EntryState entryState;

}  // namespace runtime
