#pragma once
// OPowerManagerProxy: the module's proxy to the power manager ("OPowerManager").
// A successful lookup fills all 25 rows with the power manager's ID and each
// row's fixed selector; the system uses row 3 (motor power) and row 22 (power
// request).

#include <cstdint>

#include "framework/service_entry.h"
#include "framework/system_object_proxy.h"
#include "kernel/kernel_types.h"
#include "wire/robot_requests.h"

class OPowerManagerProxy : public OSystemObjectProxy {
 public:
  static constexpr int kRowCount = 25;
  static constexpr int kMotorPowerRow = 3;
  static constexpr int kPowerRequestRow = 22;
  static constexpr Selector kRowSelectors[kRowCount] = {
      4, 5, 6, 7, 8, 9, 30, 10, 11, 12, 13, 14, 31, 15, 20, 21, 16, 17, 22, 23, 18, 19, 24, 25, 34};

  constexpr OPowerManagerProxy() = default;
  OPowerManagerProxy(const OPowerManagerProxy&) = default;
  OPowerManagerProxy& operator=(const OPowerManagerProxy&) = default;

  [[nodiscard]] OStatus Lookup() override;

  // Row 3, answered: the power manager's status.
  [[nodiscard]] OStatus SwitchMotorPower(uint8_t value);
  // Row 22, not answered: 0 once the request is queued.
  [[nodiscard]] OStatus SendPowerRequest(const PowerRequest& request);

  ServiceEntry entries[kRowCount] = {};
};

// The module's proxy, used by the robot API; found on its first use.
extern OPowerManagerProxy powerManagerProxy;
