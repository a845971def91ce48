#pragma once
// The frames of one slot of a sensor vector the robot sent. The vector comes
// from another object, so every read is checked against the bytes the
// receiver may see, and a slot never yields more than kMostFramesPerSlot.

#include <cstdint>

#include "wire/vector_records.h"

namespace probe {

// The robot's sensor slots carry four frames; 16 is the most a slot's data
// area holds.
inline constexpr uint32_t kMostFramesPerSlot = 16;

// Copies the frames of `slot` of the vector at `base` (`available` bytes may
// be read from it) into `frames`, which has room for kMostFramesPerSlot, and
// returns how many; 0 when the slot or its frames lie outside.
uint32_t CopySlotFrames(const OSensorFrameVectorData* vector, uint64_t available, uint32_t slot,
                        JointReading* frames);

}  // namespace probe
