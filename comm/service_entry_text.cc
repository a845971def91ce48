/*
 * Prints an entry into a fixed buffer returned by value, so nothing needs freeing.
 */
#include "comm/service_entry_text.h"

#include <cstdio>

ServiceEntryText EntryText(OID oid, Selector selector) {
  ServiceEntryText result{};
  std::snprintf(result.text, sizeof result.text, "(OID:0x%x ,Sel:%u)", oid,
                static_cast<uint32_t>(selector));
  return result;
}
