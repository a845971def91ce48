// Construction, initialisation, the command regions and the joint commands of
// the probe.

#include "probe/joint_probe.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/robot_api.h"
#include "framework/system_log.h"
#include "kernel/kernel_status.h"
#include "probe/probe_angles.h"
#include "shm/rc_region.h"

namespace {

constexpr const char* kSubjectService = "JointProbe.Effector.OCommandVectorData.S";
constexpr const char* kObserverService = "JointProbe.Sensor.OSensorFrameVectorData.O";

OCommandVectorData* VectorOf(RCRegion* region) {
  return static_cast<OCommandVectorData*>(region->GetBase());
}

}  // namespace

JointProbe::JointProbe()
    : subject{nullptr},
      observer{nullptr},
      state(kIdle),
      region{nullptr, nullptr},
      sensorIndexReady(false),
      recording(nullptr) {
  // Until DoInit and the first sensor data fill them, the joints have no primitive and -1 marks an
  // unknown sensor index.
  for (int j = 0; j < probe::kJointCount; ++j) {
    jointRefs[j] = kNoPrimitive;
    sensorIndex[j] = -1;
  }
}

// Channel ends, regions and the recording live until the module ends.
JointProbe::~JointProbe() = default;

// Only missing channel ends make this fail; later failures are logged and start-up goes on. The
// primitives are opened before the command vectors are made, because WriteSlot copies jointRefs
// into every slot.
OStatus JointProbe::DoInit(const OLifecycleEvent& /*event*/) {
  if (!CreateChannelEnds()) return kernel::kErrorNoMemory;
  OpenPrimitives();
  CreateCommandVectors();
  (void)KINETA::SwitchMotorPower(1);
  AllocateRecording();
  return 0;
}

OStatus JointProbe::DoTeardown(const OLifecycleEvent& /*event*/) {
  return 0;
}

bool JointProbe::CreateChannelEnds() {
  subject[0] = new (std::nothrow) OSubject();
  observer[0] = new (std::nothrow) OObserver();
  // Both ends or neither: if one allocation fails, the other end is deleted and both pointers
  // return to null, which is what the channel stubs test for. Deleting a null pointer does
  // nothing.
  if (!HasChannelEnds()) {
    delete subject[0];
    delete observer[0];
    subject[0] = nullptr;
    observer[0] = nullptr;
    (void)SystemLog(kLogError, "%s : %s", "JointProbe::DoInit()", "new OSubject/OObserver FAILED");
    return false;
  }
  (void)RegisterServiceEntry(ServiceEntry{oid, kControlSelector}, kSubjectService);
  (void)RegisterServiceEntry(ServiceEntry{oid, kConnectSelector}, kObserverService);
  (void)subject[0]->SetReadyEntry(ServiceEntry{oid, kReadySelector});
  (void)observer[0]->SetNotify(ServiceEntry{oid, kNotifySelector});
  return true;
}

void JointProbe::OpenPrimitives() {
  for (int j = 0; j < probe::kJointCount; ++j) {
    const OStatus result = KINETA::OpenPrimitive(probe::kJointLocators[j], &jointRefs[j]);
    // A joint that fails to open is logged and the loop goes on with the next one.
    if (result != 0) {
      (void)SystemLog(kLogError, "%s : %s %d", "JointProbe::DoInit()",
                      "KINETA::OpenPrimitive() FAILED", result);
    }
  }
}

void JointProbe::CreateCommandVectors() {
  for (int i = 0; i < probe::kCommandRegionCount; ++i) {
    RegionID id = 0;
    OCommandVectorData* vector = nullptr;
    const OStatus result = KINETA::NewCommandVectorData(probe::kJointCount, &id, &vector);
    if (result != 0 || vector == nullptr) {
      (void)SystemLog(kLogError, "%s : %s %d", "JointProbe::NewCommandVectorData()",
                      "KINETA::NewCommandVectorData() FAILED", result);
      // The entry in region stays null. PickIdleRegion passes over it, so the probe works with
      // fewer regions.
      continue;
    }
    const VectorInfo& info = vector->vectorInfo;
    region[i] = new RCRegion(info.regionID, info.offset, vector, info.totalSize);
    if (region[i] == nullptr) continue;
    vector->vectorInfo.dataCount = probe::kJointCount;
    // Prepares each slot's type, primitive and frame count; with null values no frame data is
    // written yet.
    for (int j = 0; j < probe::kJointCount; ++j)
      (void)WriteSlot(region[i], j, kRampFrames, nullptr);
  }
}

// One block for the longest test there is, so a test never runs out of room
// and never asks the heap for more while it records.
void JointProbe::AllocateRecording() {
  recording = static_cast<probe::RecordedRow*>(
      std::malloc(sizeof(probe::RecordedRow) * static_cast<size_t>(probe::kMaxTestFrames)));
  if (recording == nullptr) (void)SystemLog(kLogError, "JointProbe::DoInit() : malloc() failed.");
  recorder_.Attach(recording, probe::kMaxTestFrames);
}

// A count of 1 means that only this object holds the region. While another holder remains, writing
// new frames would alter commands still in use. On null, the senders return false and send
// nothing.
RCRegion* JointProbe::PickIdleRegion() const {
  for (RCRegion* candidate : region) {
    if (candidate != nullptr && candidate->GetReferenceCount() == 1) return candidate;
  }
  return nullptr;
}

// Uses the same test as PickIdleRegion, so the two must change together.
int JointProbe::CountIdleRegions() const {
  int idle = 0;
  for (const RCRegion* candidate : region) {
    if (candidate != nullptr && candidate->GetReferenceCount() == 1) ++idle;
  }
  return idle;
}

// ---- commands

// Slot `joint` of the vector gets `frames` frames of `values` (none: only the
// slot's info). The vector lies in a region the robot sees too, so its offsets
// are checked against the region before anything is written through them.
bool JointProbe::WriteSlot(RCRegion* target, int joint, int32_t frames, const int32_t* values) {
  // The upper limit matches the callers' values arrays, which hold kRampFrames entries.
  if (joint < 0 || joint >= probe::kJointCount || frames < 0 || frames > kRampFrames) return false;
  OCommandVectorData* vector = VectorOf(target);
  const uint64_t size = target->GetSize();
  const auto slot = static_cast<uint32_t>(joint);
  // The end offsets are summed in 64 bits. In 32 bits, a data offset close to the top of the range
  // could wrap to a small number and pass the size check.
  const uint64_t infoEnd =
      uint64_t{vector_layout::SlotInfoOffset(slot)} + vector_layout::kSlotInfoSize;
  // This must come before GetInfo, since the slot's info may only be touched once it is known to
  // lie inside the region.
  if (slot >= vector->vectorInfo.capacity || infoEnd > size) return false;
  SlotInfo* info = vector->GetInfo(slot);
  const uint32_t dataOffset = info->dataOffset;  // read once: the robot may write it
  const uint64_t dataEnd =
      uint64_t{dataOffset} + uint64_t{vector_layout::kCommandFrameSize} * uint64_t(frames);
  // The lower bound keeps frame data from overwriting the vector's own header.
  if (dataOffset < vector_layout::kVectorInfoSize || dataEnd > size) return false;
  info->type = vector_layout::kJointAngleCommand;
  info->primitive = jointRefs[joint];
  info->frameCount = static_cast<uint32_t>(frames);
  if (values == nullptr) return true;
  auto* data = static_cast<uint8_t*>(target->GetBase()) + dataOffset;
  for (int32_t k = 0; k < frames; ++k) {
    // Frames lie kCommandFrameSize bytes apart, and only the leading 32-bit value of each is
    // written. The copy works at any alignment, which matters because the offset is not checked
    // for it.
    std::memcpy(data + size_t{vector_layout::kCommandFrameSize} * static_cast<size_t>(k),
                &values[k], sizeof(int32_t));
  }
  return true;
}

void JointProbe::SendRegion(RCRegion* target) {
  // The count has to be in place before SetData passes the region on.
  VectorOf(target)->vectorInfo.dataCount = probe::kJointCount;
  (void)subject[0]->SetData(target);
  (void)subject[0]->NotifyAll();
}

void JointProbe::SetDefaultGains() {
  for (int j = 0; j < probe::kJointCount; ++j) {
    const probe::GainRow& gains = probe::kDefaultGains[j];
    // A joint marked as off gets its gain switched off and no gain values.
    if (!gains.switchedOn) {
      (void)KINETA::SwitchJointGainOff(jointRefs[j]);
      continue;
    }
    (void)KINETA::SwitchJointGainOn(jointRefs[j]);
    (void)KINETA::ApplyJointGains(jointRefs[j], gains.pgain, gains.igain, gains.dgain, gains.param4,
                                  gains.param5, gains.param6);
  }
}

void JointProbe::ApplyTestGains() {
  // The joint starts out as -1 in Answers, so this may run only after a joint has been chosen.
  const int joint = answers_.joint;
  (void)KINETA::SwitchJointGainOn(jointRefs[joint]);
  (void)KINETA::ApplyJointGains(jointRefs[joint], answers_.pgain, answers_.igain, answers_.dgain,
                                probe::kGainParam4, probe::kGainParam5, probe::kGainParam6);
}

// A failed read leaves no defined angle, so the joint is taken to be where this
// object last commanded it.
double JointProbe::CurrentAngleOf(int joint) {
  JointReading reading{};
  if (KINETA::ReadJointState(jointRefs[joint], &reading) != 0) return holdDeg_[joint];
  return probe::DegreesOf(reading.angle);
}

// Takes the measured angles as the new hold angles and sends them as a constant vector. Without an
// idle region it returns before touching holdDeg_ or hold_, so the call can simply be repeated.
bool JointProbe::HoldCurrentPosture() {
  RCRegion* target = PickIdleRegion();
  if (target == nullptr) return false;
  for (int j = 0; j < probe::kJointCount; ++j) {
    holdDeg_[j] = CurrentAngleOf(j);
    hold_[j] = probe::FrameValueOf(holdDeg_[j]);
    int32_t values[kRampFrames];
    for (int32_t& value : values) value = hold_[j];
    (void)WriteSlot(target, j, kRampFrames, values);
  }
  SendRegion(target);
  return true;
}

// Must run before the first SendMoveStep of a move: it fixes the start angles and resets the
// vector count.
void JointProbe::StartMove() {
  for (int j = 0; j < probe::kJointCount; ++j) moveStart_[j] = CurrentAngleOf(j);
  moveSent_ = 0;
}

// One vector of the straight move from the start angles to the posture: the
// frames of all kMoveVectors vectors make one ramp that ends on the posture.
bool JointProbe::SendMoveStep() {
  RCRegion* target = PickIdleRegion();
  if (target == nullptr) return false;
  constexpr double kMoveFrames = double{kRampFrames} * kMoveVectors;
  for (int j = 0; j < probe::kJointCount; ++j) {
    const double start = moveStart_[j];
    const double span = probe::kStandPosture[j] - start;
    int32_t values[kRampFrames];
    for (int32_t k = 0; k < kRampFrames; ++k) {
      // The ramp has 16 * 16 = 256 frames. The first frame of vector 0 is at 1/256 of the way, its
      // last at 16/256, and the last frame of vector 15 at (240 + 15 + 1) / 256 = 1, exactly the
      // posture. A further call without StartMove would go beyond 1.
      const double done = (moveSent_ * kRampFrames + k + 1) / kMoveFrames;
      values[k] = probe::FrameValueOf(start + span * done);
    }
    (void)WriteSlot(target, j, kRampFrames, values);
  }
  SendRegion(target);
  // The hold angles change to the posture only once the last vector is sent.
  if (++moveSent_ == kMoveVectors) {
    for (int j = 0; j < probe::kJointCount; ++j) {
      holdDeg_[j] = probe::kStandPosture[j];
      hold_[j] = probe::FrameValueOf(holdDeg_[j]);
    }
  }
  // False means either that vectors remain or, from the early return above, that no region was
  // idle. In both cases the move is continued by calling again.
  return moveSent_ == kMoveVectors;
}

// Every joint holds; the probed one plays the test's next frames.
bool JointProbe::SendTestVector() {
  RCRegion* target = PickIdleRegion();
  if (target == nullptr) return false;
  const bool relay = answers_.plan.kind == probe::TestKind::kRelay;
  const int32_t frames = relay ? kRelayFrames : kShapedFrames;
  for (int j = 0; j < probe::kJointCount; ++j) {
    int32_t values[kRampFrames];
    // Only the first `frames` entries are set, and WriteSlot reads no more than that.
    for (int32_t k = 0; k < frames; ++k) {
      values[k] = j == answers_.joint ? recorder_.CommandFor(nextFrame_ + k) : hold_[j];
    }
    (void)WriteSlot(target, j, frames, values);
  }
  SendRegion(target);
  // Advances only after a send, so a call that finds no idle region loses no test frames. With
  // nextFrame_ at 8, a sine or chirp vector carries frames 8 to 11 and the next starts at 12; a
  // relay vector moves on by one.
  nextFrame_ += frames;
  return true;
}

// Repeats the stored hold_ values without reading the joints, unlike HoldCurrentPosture, so a
// joint that sags does not drag its reference along.
bool JointProbe::SendHold() {
  RCRegion* target = PickIdleRegion();
  if (target == nullptr) return false;
  for (int j = 0; j < probe::kJointCount; ++j) {
    int32_t values[kRampFrames];
    for (int32_t& value : values) value = hold_[j];
    (void)WriteSlot(target, j, kRampFrames, values);
  }
  SendRegion(target);
  return true;
}
