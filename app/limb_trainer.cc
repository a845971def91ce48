// Construction, initialisation and the command regions of the tuning object.

#include "app/limb_trainer.h"

#include <cstdlib>
#include <new>

#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/robot_api.h"
#include "framework/system_log.h"
#include "kernel/kernel_status.h"
#include "shm/rc_region.h"

namespace {

constexpr const char* kSubjectService = "LimbTrainer.Effector.OCommandVectorData.S";
constexpr const char* kObserverService = "LimbTrainer.Sensor.OSensorFrameVectorData.O";

}  // namespace

// Acquires nothing: channel ends, joints, command vectors and the log wait for DoInit. The joint
// index starts at 3, the first joint the menu offers.
LimbTrainer::LimbTrainer()
    : subject{nullptr},
      observer{nullptr},
      state(kIdle),
      jointIndex(limb::kMenuJointOffset),
      pgain(0),
      igain(0),
      dgain(0),
      desiredValue(0),
      commandFrames(0),
      sensorFrames(0),
      region{nullptr, nullptr},
      sensorLog(nullptr),
      sensorIndexReady(false) {
  // Both values mean "not found yet": BuildSensorIndex passes over a joint without a primitive,
  // and RecordFrames ends the test when the slot is negative.
  for (int j = 0; j < limb::kJointCount; ++j) {
    jointRefs[j] = kNoPrimitive;
    sensorIndex[j] = -1;
  }
}

// Channel ends, regions and the log live until the module ends.
LimbTrainer::~LimbTrainer() = default;

// Only missing channel ends make initialisation fail; a joint, command vector or log that can't be
// had is logged and start-up goes on. Joints must be opened before the vectors are created, since
// laying out a slot copies the joint's reference into it.
OStatus LimbTrainer::DoInit(const OLifecycleEvent& /*event*/) {
  if (!CreateChannelEnds()) return kernel::kErrorNoMemory;
  OpenPrimitives();
  CreateCommandVectors();
  (void)KINETA::SwitchMotorPower(1);
  AllocateSensorLog();
  return 0;
}

OStatus LimbTrainer::DoTeardown(const OLifecycleEvent& /*event*/) {
  return 0;
}

bool LimbTrainer::CreateChannelEnds() {
  subject[0] = new (std::nothrow) OSubject();
  observer[0] = new (std::nothrow) OObserver();
  // Both ends or neither: the entries skip an object whose ends are null.
  if (!HasChannelEnds()) {
    // Deleting a null pointer does nothing, so this releases whichever end was created.
    delete subject[0];
    delete observer[0];
    subject[0] = nullptr;
    observer[0] = nullptr;
    (void)SystemLog(1, "%s : %s", "LimbTrainer::DoInit()", "new OSubject/OObserver FAILED");
    return false;
  }
  (void)RegisterServiceEntry(ServiceEntry{oid, kControlSelector}, kSubjectService);
  (void)RegisterServiceEntry(ServiceEntry{oid, kConnectSelector}, kObserverService);
  (void)subject[0]->SetReadyEntry(ServiceEntry{oid, kReadySelector});
  (void)observer[0]->SetNotify(ServiceEntry{oid, kNotifySelector});
  return true;
}

void LimbTrainer::OpenPrimitives() {
  for (int j = 0; j < limb::kJointCount; ++j) {
    const OStatus result = KINETA::OpenPrimitive(limb::kJointLocators[j], &jointRefs[j]);
    if (result != 0) {
      (void)SystemLog(1, "%s : %s %d", "LimbTrainer::DoInit()", "KINETA::OpenPrimitive() FAILED",
                      result);
    }
  }
}

void LimbTrainer::CreateCommandVectors() {
  for (int i = 0; i < limb::kCommandRegionCount; ++i) {
    RegionID id = 0;
    OCommandVectorData* vector = nullptr;
    const OStatus result = KINETA::NewCommandVectorData(limb::kJointCount, &id, &vector);
    // The region pointer then stays null, which both idle checks skip, so the object can still
    // work with the other vector.
    if (result != 0 || vector == nullptr) {
      (void)SystemLog(1, "%s : %s %d", "LimbTrainer::NewCommandVectorData()",
                      "KINETA::NewCommandVectorData() FAILED", result);
      continue;
    }
    const VectorInfo& info = vector->vectorInfo;
    region[i] = new RCRegion(info.regionID, info.offset, vector, info.totalSize);
    if (region[i] != nullptr) LayOutCommandVector(i);
  }
}

// Binds slot j to joint j with room for 16 frames. The null values make WriteSlot fill in the slot
// header only, leaving the frame data alone.
void LimbTrainer::LayOutCommandVector(int index) {
  SetDataCount(region[index], limb::kJointCount);
  for (int j = 0; j < limb::kJointCount; ++j) {
    (void)WriteSlot(region[index], j, j, kRampFrames, nullptr);
  }
}

void LimbTrainer::AllocateSensorLog() {
  // 256 frames of 16 bytes, 4096 in all, filled by 64 notifications of four frames each. Without
  // it a test ends unrecorded and SaveData returns at once.
  sensorLog = static_cast<uint8_t*>(std::malloc(kLogSize));
  if (sensorLog == nullptr) (void)SystemLog(1, "LimbTrainer::DoInit() : malloc() failed.");
}

// A count of 1 means this object is the sole holder, so the vector can be rewritten without
// changing a command still in use. On null the senders send nothing, and the move counters stay
// where they are.
RCRegion* LimbTrainer::PickIdleRegion() const {
  for (RCRegion* candidate : region) {
    if (candidate != nullptr && candidate->GetReferenceCount() == 1) return candidate;
  }
  return nullptr;
}

// Tells one idle vector from two, which PickIdleRegion can't; the opening call of
// MoveToFirstPosture tries to fill two.
int LimbTrainer::CountIdleRegions() const {
  int idle = 0;
  for (const RCRegion* candidate : region) {
    if (candidate != nullptr && candidate->GetReferenceCount() == 1) ++idle;
  }
  return idle;
}
