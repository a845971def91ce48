/*
 * Turns log records from other objects into console output, with the record's level choosing the
 * stream and the form of the line. OnMessage writes the line first and hands the kernel a callback
 * that sends the status once the console has caught up, so the reply paces the sender.
 */
#include "host/services/system_logger.h"

#include <cstdio>

#include "host/services/record_decoding.h"
#include "host/services/status_reply.h"
#include "wire/log_record.h"

namespace platform {

void SystemLogger::Start(KernelPort& kernel, OID self) {
  (void)self;
  kernel_ = &kernel;
}

void SystemLogger::OnMessage(const IncomingMessage& message) {
  const OStatus status = message.selector == LogRecord::kLoggerSelector ? HandleLogRecord(message)
                                                                        : kLoggerUnknownRequest;
  // A module that logs while nobody reads the terminal waits for its answer,
  // instead of kineta's memory growing with its lines.
  KernelPort* kernel = kernel_;
  const CallToken call = message.call;
  // The callback may run after this method has returned, so it captures the call and status by
  // value and not the message.
  kernel_->WhenConsoleCaughtUp([kernel, call, status]() { ReplyStatus(*kernel, call, status); });
}

std::string SystemLogger::FormatLogLine(OID sender, int32_t level, const std::string& text) {
  char prefix[48];
  // The longest prefix is 32 characters (5 + 8 hex digits + 6 + 11 for -2147483648 + 2), so it
  // fits the buffer and `length` never exceeds it. Sender 0x1a at level 3 gives
  // "[oid:0000001a,prio:3] ".
  const int length = std::snprintf(prefix, sizeof(prefix), "[oid:%08x,prio:%ld] ",
                                   static_cast<unsigned>(sender), static_cast<long>(level));
  return std::string(prefix, static_cast<size_t>(length)) + text + "\n";
}

OStatus SystemLogger::HandleLogRecord(const IncomingMessage& message) {
  LogRecord record{};
  if (!DecodeRecord(message, &record) || record.type != LogRecord::kType) {
    return kLoggerBadRecord;
  }
  // Text without a terminator is cut, not refused, so the line still appears.
  const std::string text = BoundedText(record.text);
  if (record.level == kLogConsole) {
    // No newline is added at this level, so a sender can build one line from several records.
    kernel_->WriteStdout(text.data(), text.size());
  } else if (record.level == kLogPlain) {
    const std::string line = text + "\n";
    kernel_->WriteStdout(line.data(), line.size());
  } else if (record.level == kLogNote) {
    const std::string line = "kineta: " + text + "\n";
    kernel_->WriteNote(line.data(), line.size());
  } else {
    // The record's own ID field is the sender's claim; the kernel's is the truth.
    const std::string line = FormatLogLine(message.from, record.level, text);
    kernel_->WriteStderr(line.data(), line.size());
  }
  return kernel::kOK;
}

}  // namespace platform
