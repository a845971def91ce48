/*
 * Serves the requests that set the motor power flag and those that can end the session. Each
 * handler decodes and judges its record and returns a status, and OnMessage sends that status
 * back, so an unknown selector is answered by the same route. Start must have stored the kernel
 * before the first message, since replies and the shutdown go through it.
 */
#include "host/services/power_manager.h"

#include <string>

#include "host/services/record_decoding.h"
#include "host/services/status_reply.h"
#include "wire/robot_requests.h"

namespace platform {

void PowerManager::Start(KernelPort& kernel, OID self) {
  (void)self;
  kernel_ = &kernel;
}

void PowerManager::OnMessage(const IncomingMessage& message) {
  switch (message.selector) {
    case robot_wire::kMotorPowerSelector:
      ReplyStatus(*kernel_, message.call, HandleMotorPower(message));
      return;
    case robot_wire::kPowerRequestSelector: {
      // Answered before the shutdown starts, should the sender wait.
      bool powerOff = false;
      const OStatus status = HandlePowerRequest(message, &powerOff);
      ReplyStatus(*kernel_, message.call, status);
      // A repeated power-off still gets its status, but the flag keeps it from asking for a second
      // shutdown.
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
  MotorPowerRequest record{};
  // A refused record returns before the assignment, so the motor power stays as it was.
  if (!DecodeRecord(message, &record) || record.type != robot_wire::kMotorPowerType) {
    return kPowerBadRecord;
  }
  motorPowerOn_ = record.value != 0;
  return kernel::kOK;
}

// `powerOff` is written only when the record is accepted, so the caller must set it to false
// beforehand.
OStatus PowerManager::HandlePowerRequest(const IncomingMessage& message, bool* powerOff) {
  PowerRequestRecord record{};
  if (!DecodeRecord(message, &record) || record.type != robot_wire::kPowerRequestType) {
    return kPowerBadRecord;
  }
  *powerOff = record.code == robot_wire::kPowerCodeOff;
  return kernel::kOK;
}

}  // namespace platform
