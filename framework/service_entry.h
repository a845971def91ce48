#pragma once
// ServiceEntry: the address of one entry of one object. Channel ends are named by
// it (an observer by its notify entry, a subject by its ready entry), and the
// service manager registers entries under service names. Copied into messages as
// 8 bytes: object ID, then selector.

#include <cstddef>

#include "kernel/kernel_types.h"

struct ServiceEntry {
  OID oid = kNoObject;
  Selector selector = kNoSelector;
};
static_assert(sizeof(ServiceEntry) == 8);
static_assert(offsetof(ServiceEntry, oid) == 0);
static_assert(offsetof(ServiceEntry, selector) == 4);

inline constexpr ServiceEntry kNoServiceEntry{kNoObject, kNoSelector};
