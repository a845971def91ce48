/*
 * Formats each message into one record kept for the whole module, then delivers it by a kernel
 * call to the logger object or prints it on the console. SystemLog and ConsolePrint only wrap
 * their arguments and go through SystemLogV. Both object IDs are looked up on first need and kept
 * in the shared state until ResetSystemLogState, while each message overwrites the record's level
 * and text.
 */
#include "framework/system_log.h"

#include <cstdio>
#include <cstring>

#include "framework/status.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "wire/log_record.h"
#include "wire/status_reply.h"

namespace {

constexpr const char* kLoggerName = "OSystemLogger";

// One set per module, used by one entry at a time. The record keeps only the
// sender's ID between calls.
struct LogState {
  OID ownID = kNoObject;
  OID loggerID = kNoObject;
  LogRecord record;
};

LogState& State() {
  static LogState state;
  return state;
}

void FetchOwnID(LogState& state) {
  if (state.ownID != kNoObject) return;
  (void)kernel::GetMyObjectID(&state.ownID);
  state.record.oid = state.ownID;
}

// A failed lookup is not remembered, so a logger registered later is found by a later message.
bool FindLogger(LogState& state) {
  if (state.loggerID != kNoObject) return true;
  OID found = kNoObject;
  if (kernel::FindObjectByName(kLoggerName, &found) != kernel::kOK) return false;
  state.loggerID = found;
  return found != kNoObject;
}

void PrintLogRecord(const LogRecord& record) {
  switch (record.level) {
    case kLogConsole:
      kernel::ConsoleWrite(record.text, std::strlen(record.text));
      break;
    case kLogPlain:
      kernel::ConsolePrintf("%s\n", record.text);
      break;
    default:
      // Level 1 from object 0x1234 with the text "x" prints as "[oid:00001234,prio:1] x".
      kernel::ConsolePrintf("[oid:%08x,prio:%ld] %s\n", record.oid, static_cast<long>(record.level),
                            record.text);
      break;
  }
}

}  // namespace

OStatus SystemLogV(int32_t level, const char* format, va_list args) {
  LogState& state = State();
  FetchOwnID(state);
  LogRecord& record = state.record;
  record.level = level;
  std::vsnprintf(record.text, sizeof record.text, format, args);
  // Keeps the strlen in PrintLogRecord inside the record even if formatting fails.
  record.text[sizeof record.text - 1] = '\0';

  if (!FindLogger(state)) {
    PrintLogRecord(record);
    return framework::kLogNotDelivered;
  }
  // The logger's own messages are printed here, because the call below would be addressed to the
  // caller itself.
  if (state.ownID == state.loggerID) {
    PrintLogRecord(record);
    return framework::kOK;
  }
  StatusReply reply;
  const OStatus called = kernel::Call(state.loggerID, LogRecord::kLoggerSelector, &record,
                                      sizeof record, &reply, sizeof reply);
  // Only delivery counts: the status inside the logger's reply is not looked at.
  return called == kernel::kOK ? framework::kOK : framework::kLogNotDelivered;
}

OStatus SystemLog(int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const OStatus status = SystemLogV(level, format, args);
  va_end(args);
  return status;
}

OStatus ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const OStatus status = SystemLogV(kLogConsole, format, args);
  va_end(args);
  return status;
}

void ResetSystemLogState() {
  State() = LogState{};
}
