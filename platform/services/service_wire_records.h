/*
 * Gathers the selectors, type codes, flags and record types of several wire headers under
 * platform::wire, so that code can name them from one place. Most constants are aliases and follow
 * their source header by themselves. The logger's selector and levels and some power manager
 * values are written as literals, so they have to be kept equal to what the services compare
 * against.
 */
#pragma once
// The request and reply records the system services read and write: the
// modules' own wire-record headers, plus the selectors and codes by which the
// services dispatch them.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"
#include "wire/file_service_records.h"
#include "wire/log_record.h"
#include "wire/robot_requests.h"
#include "wire/service_manager_records.h"
#include "wire/status_reply.h"

namespace platform::wire {

// ---- service manager ----
inline constexpr Selector kRegisterServiceSelector = service_manager::kRegisterServiceEntrySelector;
// One such request drops all of the sender's entries; there is no selector here for dropping a
// single name.
inline constexpr Selector kCleanUpServicesSelector =
    service_manager::kCleanUpServiceEntriesOfSelector;
inline constexpr Selector kConnectSelector = service_manager::kConnectSelector;
// Connect and disconnect carry the same record layout, so the selector alone tells them apart.
inline constexpr Selector kDisconnectSelector = service_manager::kDisconnectSelector;
// Counts the terminating NUL: the registry refuses a name whose length reaches this value, so the
// longest name is one character shorter.
inline constexpr size_t kServiceNameSize = service_manager::kServiceNameSize;

using RegisterServiceRecord = service_manager::RegisterServiceEntryRequest;
using CleanUpServicesRecord = service_manager::CleanUpServiceEntriesOfRequest;
using ServiceManagerWordRecord = service_manager::ConnectRequest;  // also Disconnect
// Taken from the record's own kType, so the code and the layout cannot drift apart.
inline constexpr int32_t kRegisterServiceType = RegisterServiceRecord::kType;
inline constexpr int32_t kCleanUpServicesType = CleanUpServicesRecord::kType;

// ---- system logger ----
inline constexpr Selector kLogSelector = 4;
using LogRecord = ::LogRecord;
inline constexpr int32_t kLogRecordType = LogRecord::kType;
// SystemLogger treats this level and the next as console text for stdout; any other level becomes
// a prefixed line on stderr.
inline constexpr int32_t kLogLevelConsole = -2;  // exactly as formatted
inline constexpr int32_t kLogLevelLine = -1;     // the text and a line feed

// ---- power manager ----
inline constexpr Selector kMotorPowerSelector = 7;     // proxy row 3
// PowerManager dispatches on the robot_wire selectors, not on these two literals, so a change
// there must be repeated here.
inline constexpr Selector kPowerRequestSelector = 24;  // proxy row 22
using MotorPowerRecord = ::MotorPowerRequest;
using PowerRequestRecord = ::PowerRequestRecord;
inline constexpr uint32_t kMotorPowerType = robot_wire::kMotorPowerType;
inline constexpr uint32_t kPowerRequestType = robot_wire::kPowerRequestType;
// Also a literal, while PowerManager compares the record's code with robot_wire::kPowerCodeOff.
inline constexpr uint16_t kPowerCodeOff = 4;

// ---- file service ----
inline constexpr Selector kFileOpenSelector = file_wire::kOpenSelector;
// This group adds no values of its own; each constant renames one from file_wire.
inline constexpr Selector kFileCloseSelector = file_wire::kCloseSelector;
inline constexpr Selector kFileReadSelector = file_wire::kReadSelector;
inline constexpr Selector kFileWriteSelector = file_wire::kWriteSelector;
inline constexpr Selector kFileAttributesSelector = file_wire::kAttributesSelector;
inline constexpr Selector kFileSeekSelector = file_wire::kSeekSelector;
inline constexpr size_t kFileNameSize = file_wire::kNameSize;

inline constexpr uint32_t kFileAccessMask = file_wire::kAccessMask;
inline constexpr uint32_t kFileAccessRead = file_wire::kReadOnly;
inline constexpr uint32_t kFileAccessWrite = file_wire::kWriteOnly;
inline constexpr uint32_t kFileAccessReadWrite = file_wire::kReadWrite;
inline constexpr uint32_t kFileAppend = file_wire::kAppend;
inline constexpr uint32_t kFileCreate = file_wire::kCreate;
inline constexpr uint32_t kFileTruncate = file_wire::kTruncate;
inline constexpr uint32_t kFileExclusive = file_wire::kExclusive;

using FileOpenRequest = ::FileOpenRequest;
using FileOpenReply = ::FileOpenReply;
using FileCloseRequest = ::FileCloseRequest;
using FileCloseReply = ::FileCloseReply;
using FileTransferRequest = ::FileTransferRequest;  // read and write
using FileTransferReply = ::FileTransferReply;
using FileAttributesRequest = ::FileAttributesRequest;
using FileAttributesReply = ::FileAttributesReply;
using FileSeekRequest = ::FileSeekRequest;
using FileSeekReply = ::FileSeekReply;

}  // namespace platform::wire
