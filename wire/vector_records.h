#pragma once
// Shared memory layouts of the joint command vector that an object sends to the
// virtual robot and of the sensor frame vector that the virtual robot sends back,
// and the per-joint reading carried as sensor frames. Wire format, little-endian.
// Both vectors start with a 192-byte vector info, followed by n 32-byte slot
// infos and then the slots' data areas.

#include <cstdint>

#include "kernel/kernel_types.h"

// Identifier of an opened primitive (a joint), issued by the virtual robot.
using PrimitiveRef = int32_t;
inline constexpr PrimitiveRef kNoPrimitive = -1;

namespace vector_layout {

inline constexpr uint32_t kVectorInfoSize = 192;
inline constexpr uint32_t kSlotInfoSize = 32;
inline constexpr uint32_t kCommandDataSize = 128;
inline constexpr uint32_t kCommandFrameSize = 8;
inline constexpr uint32_t kCommandFramesPerSlot = kCommandDataSize / kCommandFrameSize;  // 16
inline constexpr uint32_t kJointReadingSize = 16;

inline constexpr uint32_t kCommandVectorType = 0x400;
inline constexpr uint32_t kJointAngleCommand = 0x103;  // command type of a joint angle slot

// Bytes a command vector of `capacity` slots needs before page rounding.
constexpr uint64_t CommandVectorBytes(uint32_t capacity) {
  return uint64_t{kSlotInfoSize + kCommandDataSize} * capacity + kVectorInfoSize;
}
constexpr uint32_t SlotInfoOffset(uint32_t slot) {
  return kVectorInfoSize + kSlotInfoSize * slot;
}
constexpr uint32_t CommandDataOffset(uint32_t capacity, uint32_t slot) {
  return kVectorInfoSize + kSlotInfoSize * capacity + kCommandDataSize * slot;
}

}  // namespace vector_layout

// One joint's sensor frame. On the virtual robot `angle` is the measured angle,
// `value` the PWM duty and `secondAngle` the reference angle.
struct JointReading {
  int32_t angle;       // micro-radians
  uint16_t reserved4;  // not read by the system
  int16_t value;
  int32_t secondAngle;  // micro-radians
  uint32_t reserved12;  // not read by the system
};
static_assert(sizeof(JointReading) == vector_layout::kJointReadingSize);
static_assert(offsetof(JointReading, angle) == 0);
static_assert(offsetof(JointReading, value) == 6);
static_assert(offsetof(JointReading, secondAngle) == 8);

// The vector info at the start of every command and sensor vector.
struct VectorInfo {
  RegionID regionID;        // region holding the vector
  uint32_t reserved4;       // 0
  uint32_t offset;          // of the vector within its region
  uint32_t totalSize;       // of the region, bytes
  uint32_t type;            // vector type code
  uint32_t infoOffset;      // of the first slot info, from the vector's start
  uint32_t infoSize;        // of one slot info
  uint32_t capacity;        // number of slot infos
  uint32_t dataCount;       // slots in use; the sender sets it before each send
  int32_t reserved36;       // -1
  uint32_t reserved40[3];   // 0
  uint8_t reserved52[140];  // never written
};
static_assert(sizeof(VectorInfo) == vector_layout::kVectorInfoSize);
static_assert(offsetof(VectorInfo, regionID) == 0);
static_assert(offsetof(VectorInfo, reserved4) == 4);
static_assert(offsetof(VectorInfo, offset) == 8);
static_assert(offsetof(VectorInfo, totalSize) == 12);
static_assert(offsetof(VectorInfo, type) == 16);
static_assert(offsetof(VectorInfo, infoOffset) == 20);
static_assert(offsetof(VectorInfo, infoSize) == 24);
static_assert(offsetof(VectorInfo, capacity) == 28);
static_assert(offsetof(VectorInfo, dataCount) == 32);
static_assert(offsetof(VectorInfo, reserved36) == 36);
static_assert(offsetof(VectorInfo, reserved40) == 40);
static_assert(offsetof(VectorInfo, reserved52) == 52);

// One slot's info: which joint the slot concerns and where its frames lie.
struct SlotInfo {
  uint32_t type;           // command type code (0x103 joint angle); 0 at creation
  PrimitiveRef primitive;  // the joint the slot drives or reports
  int32_t reserved8;       // -1
  uint32_t frameCount;     // frames in use
  uint32_t frameSize;      // bytes of one frame
  uint32_t dataOffset;     // of the slot's data area, from the vector's start
  uint32_t dataSize;       // bytes of the slot's data area
  uint32_t reserved28;     // never written
};
static_assert(sizeof(SlotInfo) == vector_layout::kSlotInfoSize);
static_assert(offsetof(SlotInfo, type) == 0);
static_assert(offsetof(SlotInfo, primitive) == 4);
static_assert(offsetof(SlotInfo, reserved8) == 8);
static_assert(offsetof(SlotInfo, frameCount) == 12);
static_assert(offsetof(SlotInfo, frameSize) == 16);
static_assert(offsetof(SlotInfo, dataOffset) == 20);
static_assert(offsetof(SlotInfo, dataSize) == 24);
static_assert(offsetof(SlotInfo, reserved28) == 28);
using CommandInfo = SlotInfo;  // a slot info of a command vector

// A joint angle command frame.
struct CommandFrame {
  int32_t angle;       // target, micro-radians
  uint32_t reserved4;  // never written
};
static_assert(sizeof(CommandFrame) == vector_layout::kCommandFrameSize);

// A command vector, at the start of a region of its own, with `capacity` slots.
// The sender made it, so its layout is trusted and reached without checks.
struct OCommandVectorData {
  VectorInfo vectorInfo;

  SlotInfo* GetInfo(uint32_t slot) {
    return reinterpret_cast<SlotInfo*>(Bytes() + vector_layout::SlotInfoOffset(slot));
  }
  // Frame `frame` of `slot`, at the data offset that the slot's info holds.
  CommandFrame* GetFrame(uint32_t slot, uint32_t frame) {
    return reinterpret_cast<CommandFrame*>(Bytes() + GetInfo(slot)->dataOffset +
                                           size_t{vector_layout::kCommandFrameSize} * frame);
  }

 private:
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
};
static_assert(sizeof(OCommandVectorData) == vector_layout::kVectorInfoSize);

// A sensor vector received from the virtual robot. Its contents come from
// another object, so every slot and frame is reached through a check against
// the number of bytes the receiver can see (`available`, from the vector's start).
struct OSensorFrameVectorData {
  VectorInfo vectorInfo;

  // The info of `slot`, or null when it lies beyond the data count or `available`.
  const SlotInfo* GetInfo(uint32_t slot, uint64_t available) const {
    if (slot >= vectorInfo.dataCount) return nullptr;
    const uint64_t end = uint64_t{vector_layout::SlotInfoOffset(0)} +
                         uint64_t{vector_layout::kSlotInfoSize} * (uint64_t{slot} + 1);
    if (end > available) return nullptr;
    return reinterpret_cast<const SlotInfo*>(Bytes() + end - vector_layout::kSlotInfoSize);
  }
  // The first of `count` consecutive frames of `slot`, or null when they do not
  // all lie within `available`.
  const JointReading* GetFrames(uint32_t slot, uint32_t count, uint64_t available) const {
    const SlotInfo* info = GetInfo(slot, available);
    if (info == nullptr) return nullptr;
    const uint64_t end =
        uint64_t{info->dataOffset} + uint64_t{vector_layout::kJointReadingSize} * count;
    if (info->dataOffset < vector_layout::kVectorInfoSize || info->dataOffset % 4 != 0 ||
        end > available) {
      return nullptr;
    }
    return reinterpret_cast<const JointReading*>(Bytes() + info->dataOffset);
  }

 private:
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(OSensorFrameVectorData) == vector_layout::kVectorInfoSize);
