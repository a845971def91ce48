#pragma once
// Statuses the kernel itself returns from calls and trap services. The system
// prints them ("sError = ...") but never branches on a particular value, except
// that 0 is success.

#include "kernel/kernel_types.h"

namespace kernel {

inline constexpr OStatus kOK = 0;
inline constexpr OStatus kErrorNoSuchObject = 101;  // target object unknown or gone
inline constexpr OStatus kErrorNoSuchEntry = 102;   // target has no row for the selector
inline constexpr OStatus kErrorNoReply = 103;       // target ended its entry without replying
inline constexpr OStatus kErrorBadArgument = 104;   // null pointer, bad size or mode
inline constexpr OStatus kErrorNoMessage = 105;     // Reply with no caller waiting
inline constexpr OStatus kErrorNotAllowed = 106;    // region not allowed to be attached, or a
                                                    // lifecycle message not sent by the kernel
inline constexpr OStatus kErrorNoRegion = 107;      // unknown region ID
inline constexpr OStatus kErrorPeerDied = 108;      // the other side ended while we waited
inline constexpr OStatus kErrorNoMemory = 109;      // region or heap could not be made
inline constexpr OStatus kErrorTooLarge = 110;      // message larger than kMaxMessageSize
inline constexpr OStatus kErrorNotFound = 111;      // FindObjectByName found no such name
inline constexpr OStatus kErrorNoHandle = 112;      // ReceiveReply for an unknown handle

// The largest message the kernel carries. Every message reaches its entry in a
// buffer of this size, zero-filled past the bytes received.
inline constexpr size_t kMaxMessageSize = 4096;

}  // namespace kernel
