// The probe's reading of the robot's sensor vectors and its recorder: the
// bytes are a sensor vector from another process. Whatever they hold, no
// slot yields more frames than a slot can carry, the recorder never stores
// more rows than its block holds, and every row it keeps belongs to a frame
// of the test.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "probe/probe_plan.h"
#include "probe/response_recorder.h"
#include "probe/sensor_frames.h"

namespace {

probe::TestPlan PlanOf(uint8_t choice) {
  probe::TestPlan plan;
  plan.amplitudeDeg = 0.5 + (choice & 0x0f);
  switch (choice >> 6) {
    case 0:
      plan.kind = probe::TestKind::kSine;
      plan.frequencyCount = 1;
      plan.frequencies[0] = 1.0 + (choice & 0x07);
      break;
    case 1:
      plan.kind = probe::TestKind::kChirp;
      plan.fromHz = 1;
      plan.toHz = 9;
      plan.durationS = 0.05 * (1 + (choice & 0x0f));
      break;
    default:
      plan.kind = probe::TestKind::kRelay;
      break;
  }
  return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const uint32_t slot = data[1] % 20u;
  // The vector as the robot's region holds it: aligned, of the bytes given.
  std::vector<uint64_t> region((size - 2) / sizeof(uint64_t) + 1, 0);
  std::memcpy(region.data(), data + 2, size - 2);
  const auto* vector = reinterpret_cast<const OSensorFrameVectorData*>(region.data());

  JointReading frames[probe::kMostFramesPerSlot];
  const uint32_t count = probe::CopySlotFrames(vector, size - 2, slot, frames);
  if (count > probe::kMostFramesPerSlot) std::abort();

  // The recorder takes what the slot gave, several times over, as one test.
  constexpr int32_t kRows = 64;
  std::vector<probe::RecordedRow> rows(kRows);
  probe::ResponseRecorder recorder;
  recorder.Attach(rows.data(), kRows);
  const probe::TestPlan plan = PlanOf(choice);
  recorder.Start(plan, 10.0);
  for (int round = 0; round < 8; ++round) {
    for (uint32_t k = 0; k < count; ++k) (void)recorder.Take(frames[k]);
  }
  if (recorder.RowCount() < 0 || recorder.RowCount() > kRows) std::abort();
  for (int32_t i = 0; i < recorder.RowCount(); ++i) {
    const int32_t frame = recorder.Row(i).frame;
    if (frame < 0 || frame >= probe::FrameCount(plan)) std::abort();
    if (i > 0 && frame < recorder.Row(i - 1).frame) std::abort();
  }
  return 0;
}
