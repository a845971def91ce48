#pragma once
// What an observer keeps per attached subject.

#include <cstdint>

#include "framework/service_entry.h"

struct SubjectRecord {
  ServiceEntry subject;  // the subject's ready entry, as its ControlReplyMessage gave it
  int32_t protocol;      // kProtocol22 or kProtocolV10
  // The control entry the service manager named; a disconnect request names it.
  ServiceEntry control;
  // A notification was refused for holding too much unreturned data; reported
  // once until one is taken again.
  bool floodReported = false;
};
