/*
 * Fills a region with one complete sensor vector: the vector info first, then a slot info for each
 * joint, then the readings of all joints. The whole vector is rewritten on each call, so nothing
 * from the region's earlier use has to be right.
 */
#include "sim/sensor_vector_writer.h"

#include <cstring>

namespace robot {

namespace {

VectorInfo SensorVectorInfo(RegionID region, uint32_t regionSize) {
  VectorInfo info{};
  info.regionID = region;
  info.offset = 0;
  // The size of the whole region, rounded up to pages, not the bytes the vector fills.
  info.totalSize = regionSize;
  info.type = kSensorVectorType;
  info.infoOffset = vector_layout::kVectorInfoSize;
  info.infoSize = vector_layout::kSlotInfoSize;
  info.capacity = kJointCount;
  info.dataCount = kJointCount;
  info.reserved36 = -1;
  return info;
}

SlotInfo SensorSlotInfo(uint32_t slot) {
  SlotInfo info{};
  info.type = kJointReadingSlot;
  info.primitive = PrimitiveOf(static_cast<int32_t>(slot));
  info.reserved8 = -1;
  info.frameCount = kFramesPerSensorVector;
  info.frameSize = vector_layout::kJointReadingSize;
  info.dataOffset = SensorDataOffset(slot);
  info.dataSize = vector_layout::kJointReadingSize * kFramesPerSensorVector;
  return info;
}

}  // namespace

void WriteSensorVector(uint8_t* base, RegionID region, uint32_t regionSize,
                       const SensorFrames& frames) {
  const VectorInfo info = SensorVectorInfo(region, regionSize);
  std::memcpy(base, &info, sizeof(info));
  for (uint32_t slot = 0; slot < kJointCount; ++slot) {
    const SlotInfo slotInfo = SensorSlotInfo(slot);
    std::memcpy(base + vector_layout::SlotInfoOffset(slot), &slotInfo, sizeof(slotInfo));
    // dataSize covers the joint's four readings, and the last joint's data ends exactly at
    // kSensorVectorBytes.
    std::memcpy(base + slotInfo.dataOffset, frames[slot].data(), slotInfo.dataSize);
  }
}

}  // namespace robot
