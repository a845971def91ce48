#pragma once
// The framework's status vocabulary. Every operation of the object base, the
// system object proxies, the robot API, the system log and OList returns one of
// these; 0 is success everywhere. Kernel statuses (kernel/kernel_status.h) are
// passed through unchanged where a caller reports them, and a system object's own
// status travels back unchanged in its reply. One value can carry several
// meanings depending on where it arises; each meaning has its own name.

#include "kernel/kernel_types.h"
#include "wire/status_reply.h"

namespace framework {

inline constexpr OStatus kOK = 0;

// ---- replies from system objects ----
// The system object answered without writing a status: the reply's preset.
inline constexpr OStatus kNoStatusWritten = StatusReply::kNotWritten;

// ---- kernel calls ----
// The kernel call Call (or Send) to a system object failed.
inline constexpr OStatus kCallFailed = 2;

// ---- system object lookup ----
// The object manager or the service manager is not registered with the kernel.
inline constexpr OStatus kManagerNotFound = 29;
// The virtual robot or the power manager is not registered with the kernel.
inline constexpr OStatus kRobotObjectNotFound = 6;

// ---- service manager requests ----
// The service name is missing or longer than 127 characters; nothing was sent.
inline constexpr OStatus kBadServiceName = 30;

// ---- system log ----
// The log record did not reach the system logger (none registered, or Call
// failed); without a logger it was printed instead.
inline constexpr OStatus kLogNotDelivered = 2;

// ---- OList ----
inline constexpr OStatus kListFull = 1;       // PushBack on a list at capacity
inline constexpr OStatus kListEmpty = 2;      // PopFront, PopBack or Erase on an empty list
inline constexpr OStatus kIteratorAtEnd = 3;  // Erase at the end position

// ---- robot API ----
// No locator was given to OpenPrimitive; the output holds kNoPrimitive.
inline constexpr OStatus kNoLocator = 4;
// The kernel refused to create or share a command vector's region.
inline constexpr OStatus kRegionRefused = 5;
// No request ID is free.
inline constexpr OStatus kNoRequestID = 10;
// The request ID being released is not in use.
inline constexpr OStatus kRequestIDNotFound = 4104;
// A locator over 127 characters, data over 192 bytes or more than 8 records:
// refused whole, nothing sent, because a cut request would act on the wrong
// joint or data.
inline constexpr OStatus kRequestTooLong = 31;

}  // namespace framework
