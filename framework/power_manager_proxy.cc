/*
 * Finds the power manager once by name and spreads its ID over a table of entries, one selector
 * per row. The two requests each pick their row, make sure the lookup has happened, fill a zeroed
 * record and send it. Motor power waits for an answer through Call, while a power request goes out
 * through Send.
 */
#include "framework/power_manager_proxy.h"

#include "framework/status.h"
#include "kernel/kernel_calls.h"
#include "wire/status_reply.h"

namespace {

constexpr char kPowerManagerName[] = "OPowerManager";

}  // namespace

OStatus OPowerManagerProxy::Lookup() {
  const OID found = FindSystemObject(kPowerManagerName);
  for (int row = 0; row < kRowCount; ++row) {
    // Row 3, for example, becomes {found, 7} and row 22 {found, 24}; a failed lookup resets the
    // whole table.
    entries[row] = found != kNoObject ? ServiceEntry{found, kRowSelectors[row]} : kNoServiceEntry;
  }
  return found != kNoObject ? framework::kOK : framework::kRobotObjectNotFound;
}

OStatus OPowerManagerProxy::SwitchMotorPower(uint8_t value) {
  // This must stay a reference: the first use fills the table during EnsureFound, and a copy taken
  // here would still hold kNoObject.
  const ServiceEntry& row = entries[kMotorPowerRow];
  if (const OStatus found = EnsureFound(row.oid); found != framework::kOK) return found;
  MotorPowerRequest request{};
  request.type = robot_wire::kMotorPowerType;
  request.value = value;
  StatusReply reply;
  if (kernel::Call(row.oid, row.selector, &request, sizeof request, &reply, sizeof reply) !=
      kernel::kOK) {
    return framework::kCallFailed;
  }
  return reply.status;
}

OStatus OPowerManagerProxy::SendPowerRequest(const PowerRequest& power) {
  const ServiceEntry& row = entries[kPowerRequestRow];
  if (const OStatus found = EnsureFound(row.oid); found != framework::kOK) return found;
  PowerRequestRecord request{};
  request.type = robot_wire::kPowerRequestType;
  request.code = power.code;
  request.param1 = power.param1;
  request.param2 = power.param2;
  request.param3 = power.param3;
  if (kernel::Send(row.oid, row.selector, &request, sizeof request) != kernel::kOK) {
    return framework::kCallFailed;
  }
  return framework::kOK;
}
