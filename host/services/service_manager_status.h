#pragma once
// Statuses the service manager answers with, beside 0 for success. They avoid
// the values the proxies produce themselves (1 unset, 2 call failed, 29 no
// service manager), so a module can tell the service manager's refusal apart.

#include "kernel/kernel_types.h"

namespace platform {

inline constexpr OStatus kServiceOK = 0;
inline constexpr OStatus kServiceBadRecord = 3;       // wrong size, type code or selector value
inline constexpr OStatus kServiceNotOwnEntry = 4;     // the record names another object's entry
inline constexpr OStatus kServiceBadName = 5;         // empty, unterminated or unprintable name
inline constexpr OStatus kServiceNameTaken = 8;       // the name belongs to another object
inline constexpr OStatus kServiceUnknownRequest = 9;  // no request at that selector

}  // namespace platform
