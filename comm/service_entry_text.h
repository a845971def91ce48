#pragma once
// The text form in which the channel ends print an entry:
// "(OID:0x1234 ,Sel:5)", the object ID in pointer-style hexadecimal and the
// selector in unsigned decimal.

#include "comm/messages.h"
#include "kernel/kernel_types.h"

struct ServiceEntryText {
  // "(OID:0x" + 8 digits + " ,Sel:" + 10 digits + ")" + NUL
  char text[40];

  const char* c_str() const { return text; }
};

ServiceEntryText EntryText(OID oid, Selector selector);
inline ServiceEntryText EntryText(const WireEntry& entry) {
  return EntryText(entry.oid, entry.selector);
}
