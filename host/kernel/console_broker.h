#pragma once
// Modules' console reads. A module that reads the console blocks inside its
// entry, keeping the baton, until the console hands it a line: the broker
// starts that read, turns the line into the module's wake, and remembers
// whether the module's last input ended a line, since the end of input
// finishes a begun line but leaves a module waiting for a new one blocked
// (and reports it). It owns the outstanding reads only; it sends nothing on
// the link and ends no module, and console output goes straight to the console.

#include <cstddef>
#include <cstdint>
#include <map>

#include "host/kernel/console.h"
#include "host/kernel/kernel_events.h"
#include "host/kernel/module.h"
#include "host/kernel/object_table.h"
#include "host/kernel/router.h"

namespace platform {

class ConsoleBroker {
 public:
  ConsoleBroker(Console& console, ObjectTable& objects, Router& router, const KernelEvents& events)
      : console_(console), objects_(objects), router_(router), events_(events) {}

  // `module`, already waiting on the console, reads up to `capacity` bytes.
  // `duringShutdown`: inside the Halt or Teardown entry the kernel sent,
  // which tells nobody that a read began.
  void Read(Module& module, size_t capacity, bool duringShutdown);
  // `module` is gone: its read is forgotten unanswered.
  void Forget(const Module& module);

 private:
  struct Reader {
    uint64_t read = 0;         // the console's id of the outstanding read, 0 if none
    bool partialLine = false;  // its last input did not end a line
  };

  void Done(OID oid, OStatus status, const std::string& bytes);

  Console& console_;
  ObjectTable& objects_;
  Router& router_;
  const KernelEvents& events_;
  std::map<OID, Reader> readers_;
};

}  // namespace platform
