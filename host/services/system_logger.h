#pragma once
// "OSystemLogger": log records (256 bytes, type 12, selector 4) from every
// object. Console prints (level -2) go to stdout exactly as formatted, level -1
// with a line feed, so the operator's dialogue stays clean; every other level
// is a log line on stderr, "[oid:%08x,prio:%ld] %s\n", naming the object that
// really sent it. The text is never trusted to be terminated: it ends at its
// first NUL or after 243 characters.

#include <string>

#include "host/kernel/system_object.h"

namespace platform {

inline constexpr OStatus kLoggerBadRecord = 3;       // wrong size or type code
inline constexpr OStatus kLoggerUnknownRequest = 9;  // no request at that selector

class SystemLogger final : public SystemObject {
 public:
  const char* Name() const override { return "OSystemLogger"; }
  void Start(KernelPort& kernel, OID self) override;
  void OnMessage(const IncomingMessage& message) override;

  // The text of a log line of `level` from `sender`, without the stream choice.
  static std::string FormatLogLine(OID sender, int32_t level, const std::string& text);

 private:
  [[nodiscard]] OStatus HandleLogRecord(const IncomingMessage& message);

  KernelPort* kernel_ = nullptr;
};

}  // namespace platform
