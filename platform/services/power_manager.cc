/*
 * Answers motor power and power-off requests and keeps the motor power state. OnMessage picks a
 * handler by selector, and the handler's status becomes the reply; an unknown selector is answered
 * with an error status. Start must run first, because the replies go through the kernel port it
 * stores.
 */
#include "platform/services/power_manager.h"

#include <string>

#include "platform/services/record_decoding.h"
#include "platform/services/service_wire_records.h"
#include "platform/services/status_reply.h"

namespace platform {

void PowerManager::Start(KernelPort& kernel, OID self) {
  (void)self;
  kernel_ = &kernel;
}

void PowerManager::OnMessage(const IncomingMessage& message) {
  switch (message.selector) {
    case wire::kMotorPowerSelector:
      ReplyStatus(*kernel_, message.call, HandleMotorPower(message));
      return;
    case wire::kPowerRequestSelector: {
      // Answered before the shutdown starts, should the sender wait.
      bool powerOff = false;
      const OStatus status = HandlePowerRequest(message, &powerOff);
      ReplyStatus(*kernel_, message.call, status);
      // A repeated power-off request is still answered, but only the first one reaches the kernel.
      if (powerOff && !shutdownRequested_) {
        shutdownRequested_ = true;
        motorPowerOn_ = false;
        kernel_->RequestShutdown(0,
                                 "power off requested by object " + std::to_string(message.from));
      }
      return;
    }
    default:
      ReplyStatus(*kernel_, message.call, kPowerUnknownRequest);
      return;
  }
}

OStatus PowerManager::HandleMotorPower(const IncomingMessage& message) {
  wire::MotorPowerRecord record{};
  if (!DecodeRecord(message, &record) || record.type != wire::kMotorPowerType) {
    return kPowerBadRecord;
  }
  // Any non-zero value switches the power on.
  motorPowerOn_ = record.value != 0;
  return kernel::kOK;
}

OStatus PowerManager::HandlePowerRequest(const IncomingMessage& message, bool* powerOff) {
  wire::PowerRequestRecord record{};
  // A bad record returns before powerOff is written, so the caller's false stands and nothing
  // shuts down.
  if (!DecodeRecord(message, &record) || record.type != wire::kPowerRequestType) {
    return kPowerBadRecord;
  }
  *powerOff = record.code == wire::kPowerCodeOff;
  return kernel::kOK;
}

}  // namespace platform
