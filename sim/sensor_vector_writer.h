#pragma once
// Lays out one sensor frame vector in a region of the robot's own: the vector
// info, one slot per joint (its primitive as opened) and, in each slot's data
// area, the joint's four readings of the last 32 ms.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/joint_table.h"
#include "wire/vector_records.h"

namespace robot {

inline constexpr int32_t kFramesPerSensorVector = 4;
// Slot type of a joint reading slot; nobody on the system side reads it.
inline constexpr uint32_t kJointReadingSlot = 0x203;
// Vector type code of a sensor frame vector.
inline constexpr uint32_t kSensorVectorType = 0x401;

using SensorFrames = std::array<std::array<JointReading, kFramesPerSensorVector>, kJointCount>;

constexpr uint32_t SensorDataOffset(uint32_t slot) {
  return vector_layout::kVectorInfoSize + vector_layout::kSlotInfoSize * kJointCount +
         vector_layout::kJointReadingSize * kFramesPerSensorVector * slot;
}
inline constexpr uint32_t kSensorVectorBytes = SensorDataOffset(kJointCount);

// Writes the whole vector at `base`, which has room for kSensorVectorBytes.
void WriteSensorVector(uint8_t* base, RegionID region, uint32_t regionSize,
                       const SensorFrames& frames);

}  // namespace robot
