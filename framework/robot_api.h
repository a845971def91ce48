#pragma once
// The robot API: how an object works the robot's hardware. Each function is a
// thin front for one request of the virtual robot proxy or the power manager
// proxy, which finds its system object on first use; status values are those
// of framework/status.h (6 when the system object is not registered: nothing
// sent, outputs untouched; 2 when the kernel call fails). None of them logs,
// except NewCommandVectorData.

#include <cstdint>

#include "kernel/kernel_types.h"
#include "wire/robot_requests.h"
#include "wire/vector_records.h"

namespace KINETA {

// Opens the joint named by `locator` (at most 127 characters) and stores its
// primitive, or kNoPrimitive when there is none (no locator: 4; too long: 31).
[[nodiscard]] OStatus OpenPrimitive(const char* locator, PrimitiveRef* primitive);

// Creates a command vector of `capacity` slots at the start of a new shared
// region of whole pages, shared with other objects, and writes its creation
// values. Stores the region's ID and the vector's address. 5 (logged) when the
// kernel refuses the region.
[[nodiscard]] OStatus NewCommandVectorData(uint32_t capacity, RegionID* regionID,
                                           OCommandVectorData** vector);

[[nodiscard]] OStatus SwitchJointGainOn(PrimitiveRef primitive);
[[nodiscard]] OStatus SwitchJointGainOff(PrimitiveRef primitive);
[[nodiscard]] OStatus ApplyJointGains(PrimitiveRef primitive, uint16_t pgain, uint16_t igain,
                                      uint16_t dgain, uint16_t param4, uint16_t param5,
                                      uint16_t param6);
// A failure leaves `reading` as the caller initialised it.
[[nodiscard]] OStatus ReadJointState(PrimitiveRef primitive, JointReading* reading);

[[nodiscard]] OStatus SwitchMotorPower(uint8_t value);
// 0 as soon as the request is queued; no answer is awaited.
[[nodiscard]] OStatus SendPowerRequest(const PowerRequest& request);

}  // namespace KINETA
