#pragma once
// "OPowerManager": the robot's motor power and its power requests.
//   7   motor power (8 bytes, type 0x407): value 0 off, anything else on;
//       answered with {2, status}.
//   24  power request (20 bytes, type 0x40e), usually sent without waiting:
//       code 4 powers the robot off (Halt, Teardown, exit 0); other codes are
//       taken and do nothing.
// Every other selector gets {2, kPowerUnknownRequest} when its sender waits.

#include "host/kernel/system_object.h"

namespace platform {

inline constexpr OStatus kPowerBadRecord = 3;       // wrong size or type code
inline constexpr OStatus kPowerUnknownRequest = 9;  // no request at that selector

class PowerManager final : public SystemObject {
 public:
  const char* Name() const override { return "OPowerManager"; }
  void Start(KernelPort& kernel, OID self) override;
  void OnMessage(const IncomingMessage& message) override;

  // Off at boot; the virtual robot's joints go limp while it is off.
  bool MotorPowerOn() const { return motorPowerOn_; }

 private:
  [[nodiscard]] OStatus HandleMotorPower(const IncomingMessage& message);
  [[nodiscard]] OStatus HandlePowerRequest(const IncomingMessage& message, bool* powerOff);

  KernelPort* kernel_ = nullptr;
  bool motorPowerOn_ = false;
  bool shutdownRequested_ = false;
};

}  // namespace platform
