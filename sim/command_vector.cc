/*
 * Turns untyped bytes into a CommandVector by walking the slot infos and copying out the frames of
 * the usable slots. Each offset is checked against the size before it is read through.
 */
#include "sim/command_vector.h"

#include <algorithm>

#include "sim/record_reading.h"
#include "wire/vector_records.h"

namespace robot {

namespace {

bool Fits(uint64_t offset, uint64_t length, size_t size) {
  // Subtracting after the first test avoids offset + length, which could wrap and seem to fit.
  return offset <= size && length <= size - offset;
}

void ReadSlot(const uint8_t* bytes, size_t size, const SlotInfo& info, CommandVector& vector) {
  if (info.type != vector_layout::kJointAngleCommand) return;
  const std::optional<int32_t> joint = JointOfPrimitive(info.primitive);
  if (!joint) return;
  // Checked before the count is narrowed to uint8_t and used to index frames.
  if (info.frameCount > static_cast<uint32_t>(kMaxFramesPerSlot)) return;
  if (info.frameSize < sizeof(int32_t)) return;
  const uint64_t span = uint64_t{info.frameSize} * info.frameCount;
  if (!Fits(info.dataOffset, span, size)) return;
  const auto index = static_cast<size_t>(*joint);
  vector.frameCount[index] = static_cast<uint8_t>(info.frameCount);
  for (uint32_t frame = 0; frame < info.frameCount; ++frame) {
    // The sender's frameSize is the stride: with dataOffset 100 and frameSize 8, frame 2 is read
    // at 116.
    const uint64_t at = uint64_t{info.dataOffset} + uint64_t{info.frameSize} * frame;
    vector.frames[index][frame] = ReadAt<int32_t>(bytes, at);
  }
}

}  // namespace

int32_t CommandVector::Length() const {
  return *std::max_element(frameCount.begin(), frameCount.end());
}

CommandVector ParseCommandVector(const uint8_t* bytes, size_t size) {
  CommandVector vector;
  if (size < sizeof(VectorInfo)) return vector;
  const auto info = ReadAt<VectorInfo>(bytes, 0);
  // Infos larger than SlotInfo are accepted; infoSize then serves as the stride.
  if (info.infoSize < sizeof(SlotInfo) || info.dataCount > info.capacity) return vector;
  if (!Fits(info.infoOffset, uint64_t{info.infoSize} * info.dataCount, size)) return vector;
  for (uint32_t slot = 0; slot < info.dataCount; ++slot) {
    const uint64_t at = uint64_t{info.infoOffset} + uint64_t{info.infoSize} * slot;
    ReadSlot(bytes, size, ReadAt<SlotInfo>(bytes, at), vector);
  }
  return vector;
}

}  // namespace robot
