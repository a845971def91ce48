#pragma once
// A test module's way to end a kineta run: the power-off request the robot API
// sends. A test kernel without a power manager ignores it.

#include "kernel/kernel_calls.h"
#include "wire/robot_requests.h"

namespace test_module {

inline void PowerOff() {
  constexpr Selector kPowerRequestEntry = 24;
  OID power = kNoObject;
  if (kernel::FindObjectByName("OPowerManager", &power) != 0) return;
  PowerRequestRecord request{};
  request.type = robot_wire::kPowerRequestType;
  request.code = robot_wire::kPowerCodeOff;
  (void)kernel::Send(power, kPowerRequestEntry, &request, sizeof request);
}

}  // namespace test_module
