// The probe's recording: the sensor slot table, the probed joint's frames and
// the data file.

#include <cstdio>
#include <cstring>

#include "comm/observer.h"
#include "framework/system_log.h"
#include "probe/joint_probe.h"
#include "probe/probe_angles.h"
#include "probe/sensor_frames.h"
#include "shm/rc_region.h"

namespace {

constexpr int kPathBufferSize = 128;
constexpr const char* kPathFormat = "/RM/KINETA/MW/DATA/P/%s";
using Outcome = probe::ResponseRecorder::Outcome;

// Bytes of the sensor vector this object may read. The older notify form does
// not carry a size; the vector's own total size is then the only bound there is.
uint64_t ReadableBytes(const RCRegion* sensor) {
  if (sensor->GetSize() != 0) return sensor->GetSize();
  const auto* vector = static_cast<const OSensorFrameVectorData*>(sensor->GetBase());
  return vector->vectorInfo.totalSize;
}

const RCRegion* SensorVectorOf(const NotifyInfo& info) {
  const RCRegion* sensor = info.Region(0);
  if (sensor == nullptr || sensor->GetBase() == nullptr) return nullptr;
  if (sensor->GetSize() != 0 && sensor->GetSize() < sizeof(OSensorFrameVectorData)) return nullptr;
  return sensor;
}

const char* TestWords(probe::TestKind kind) {
  switch (kind) {
    case probe::TestKind::kChirp:
      return "chirp";
    case probe::TestKind::kRelay:
      return "relay";
    case probe::TestKind::kSine:
    default:
      return "sine";
  }
}

}  // namespace

// The frames are taken before any ready message goes out: a ready message may
// hand the event's sensor vector back to the robot.
void JointProbe::Notify(const NotifyInfo& info) {
  if (info.index != 0 || observer[0] == nullptr) return;
  const bool firstVector = !sensorIndexReady && SensorVectorOf(info) != nullptr;
  if (firstVector) {
    BuildSensorIndex(info);
    sensorIndexReady = true;
  }
  if (state == kTestRunning && outcome_ == Outcome::kRecording) {
    outcome_ = RecordFrames(info);
    (void)observer[0]->SendReady(outcome_ == Outcome::kRecording ? ReadyOn : ReadyOff);
    return;
  }
  // Between tests the flow stops.
  if (firstVector) (void)observer[0]->SendReady(ReadyOff);
}

void JointProbe::BuildSensorIndex(const NotifyInfo& info) {
  const RCRegion* sensor = SensorVectorOf(info);
  if (sensor == nullptr) return;
  const auto* vector = static_cast<const OSensorFrameVectorData*>(sensor->GetBase());
  const uint64_t available = ReadableBytes(sensor);
  for (int j = 0; j < probe::kJointCount; ++j) {
    if (jointRefs[j] == kNoPrimitive) continue;
    for (uint32_t slot = 0;; ++slot) {
      const SlotInfo* slotInfo = vector->GetInfo(slot, available);
      if (slotInfo == nullptr) break;
      if (slotInfo->primitive == jointRefs[j]) {
        sensorIndex[j] = static_cast<int32_t>(slot);
        break;
      }
    }
  }
}

// Every frame of the probed joint's slot, in the order the robot read them.
// A vector without the slot's frames records nothing and waits for the next.
Outcome JointProbe::RecordFrames(const NotifyInfo& info) {
  const RCRegion* sensor = SensorVectorOf(info);
  const int32_t slot = sensorIndex[answers_.joint];
  if (sensor == nullptr || slot < 0) return Outcome::kRecording;
  JointReading frames[probe::kMostFramesPerSlot];
  const uint32_t count =
      probe::CopySlotFrames(static_cast<const OSensorFrameVectorData*>(sensor->GetBase()),
                            ReadableBytes(sensor), static_cast<uint32_t>(slot), frames);
  for (uint32_t k = 0; k < count; ++k) {
    const Outcome outcome = recorder_.Take(frames[k]);
    if (outcome != Outcome::kRecording) return outcome;
  }
  return Outcome::kRecording;
}

void JointProbe::NoteTestStart() const {
  const probe::TestPlan& plan = answers_.plan;
  char what[160];
  switch (plan.kind) {
    case probe::TestKind::kSine: {
      char list[96];
      probe::FormatFrequencies(plan, list, sizeof list);
      std::snprintf(what, sizeof what, "%g deg at %s Hz, %.3f s", plan.amplitudeDeg, list,
                    probe::FrameCount(plan) * probe::kFrameSeconds);
      break;
    }
    case probe::TestKind::kChirp:
      std::snprintf(what, sizeof what, "%g deg from %g to %g Hz, %.3f s", plan.amplitudeDeg,
                    plan.fromHz, plan.toHz, probe::FrameCount(plan) * probe::kFrameSeconds);
      break;
    case probe::TestKind::kRelay:
    default:
      std::snprintf(what, sizeof what, "+-%g deg, until its %dth switch or %g s", plan.amplitudeDeg,
                    probe::kRelaySwitches, probe::kRelayMaxSeconds);
      break;
  }
  (void)SystemLog(kLogNote, "probing %s: P %u I %u D %u (shifts %u %u %u), %s about %.1f deg, %s",
                  probe::kJointNames[answers_.joint], static_cast<unsigned>(answers_.pgain),
                  static_cast<unsigned>(answers_.igain), static_cast<unsigned>(answers_.dgain),
                  static_cast<unsigned>(probe::kGainParam4),
                  static_cast<unsigned>(probe::kGainParam5),
                  static_cast<unsigned>(probe::kGainParam6), TestWords(plan.kind),
                  holdDeg_[answers_.joint], what);
}

// Written only now, after the test: the file service's calls may take as
// long as the medium needs, and no frame may be lost to them.
void JointProbe::SaveRecording() {
  if (recorder_.LateFrames() > 0 || recorder_.LostFrames() > 0) {
    (void)SystemLog(kLogNote,
                    "the robot played %d frames of the test late and lost %d: their rows are "
                    "left out",
                    static_cast<int>(recorder_.LateFrames()),
                    static_cast<int>(recorder_.LostFrames()));
  }
  char name[kFileNameMax + 1];
  std::snprintf(name, sizeof name, "%s", answers_.fileName);
  for (;;) {
    char path[kPathBufferSize];
    std::snprintf(path, sizeof path, kPathFormat, name);
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
      (void)SystemLog(kLogError, "fopen() : can't open %s", path);
    } else {
      // The file service puts the file in place only at a close after which
      // every write succeeded, so a failure leaves nothing half written and
      // the recording, still in memory, can be saved again.
      const bool written = recorder_.WriteCsv(file);
      const bool closed = std::fclose(file) == 0;
      if (written && closed) return;
      (void)SystemLog(kLogError,
                      written ? "fclose() : can't close %s" : "fprintf() : can't write %s", path);
    }
    if (!AskFileName(name, name)) {
      (void)SystemLog(kLogError, "JointProbe::SaveRecording() : console input ended, not saved.");
      return;
    }
  }
}
