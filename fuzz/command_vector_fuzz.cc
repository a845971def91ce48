// The virtual robot's reader of command vectors: the bytes come from a
// module's region. Whatever they hold, the parsed vector never names more than
// 16 frames for a joint, and reading twice gives the same vector.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sim/command_vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const robot::CommandVector vector = robot::ParseCommandVector(data, size);
  for (const uint8_t count : vector.frameCount) {
    if (count > robot::kMaxFramesPerSlot) std::abort();
  }
  if (vector.Length() < 0 || vector.Length() > robot::kMaxFramesPerSlot) std::abort();
  const robot::CommandVector again = robot::ParseCommandVector(data, size);
  if (again.frameCount != vector.frameCount || again.frames != vector.frames) std::abort();
  return 0;
}
