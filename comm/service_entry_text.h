#pragma once
// The text form in which the channel ends print an entry:
// "(OID:0x1234 ,Sel:5)", the object ID in pointer-style hexadecimal and the
// selector in unsigned decimal. Also the conversions between a ServiceEntry and
// its 8 bytes in a message.

#include "framework/service_entry.h"
#include "kernel/kernel_types.h"
#include "wire/channel_messages.h"

struct ServiceEntryText {
  // "(OID:0x" + 8 digits + " ,Sel:" + 10 digits + ")" + NUL
  char text[40];

  const char* c_str() const { return text; }
};

ServiceEntryText EntryText(OID oid, Selector selector);
inline ServiceEntryText EntryText(const WireEntry& entry) {
  return EntryText(entry.oid, entry.selector);
}
inline ServiceEntryText EntryText(const ServiceEntry& entry) {
  return EntryText(entry.oid, entry.selector);
}

inline WireEntry ToWire(const ServiceEntry& entry) {
  return WireEntry{entry.oid, entry.selector};
}
inline ServiceEntry FromWire(const WireEntry& entry) {
  return ServiceEntry{entry.oid, entry.selector};
}
// Entries are equal when both the object ID and the selector are.
inline bool SameEntry(const ServiceEntry& a, const ServiceEntry& b) {
  return a.oid == b.oid && a.selector == b.selector;
}
