/*
 * Copies one slot's frames out of a sensor vector, giving 0 as soon as a bounds check fails.
 */
#include "probe/sensor_frames.h"

#include <cstring>

namespace probe {

uint32_t CopySlotFrames(const OSensorFrameVectorData* vector, uint64_t available, uint32_t slot,
                        JointReading* frames) {
  if (vector == nullptr || available < sizeof(OSensorFrameVectorData)) return 0;
  const SlotInfo* info = vector->GetInfo(slot, available);
  if (info == nullptr) return 0;
  const uint32_t declared = info->frameCount;  // read once: the sender may write it
  // A slot declaring 20 frames yields 16, all that the caller's array holds; the bounds check and
  // the copy share this count.
  const uint32_t count = declared < kMostFramesPerSlot ? declared : kMostFramesPerSlot;
  const JointReading* first = vector->GetFrames(slot, count, available);
  if (first == nullptr) return 0;
  std::memcpy(frames, first, sizeof(JointReading) * count);
  return count;
}

}  // namespace probe
