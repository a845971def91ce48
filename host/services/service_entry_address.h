#pragma once
// One entry of one object, as the service manager records and names it.

#include "kernel/kernel_types.h"

namespace platform {

struct ServiceEntryAddress {
  OID oid = kNoObject;
  Selector selector = kNoSelector;

  bool operator==(const ServiceEntryAddress&) const = default;
};

}  // namespace platform
