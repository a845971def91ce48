// A module built on the system's own channel ends and robot API, the far side
// of both robot channels: its OSubject sends a continuing ramp for one joint,
// one command vector per ready message (one of them hostile), and its OObserver
// checks every sensor vector against the primitives it opened. It reports to
// the in-kernel "OProbe".

#include <cstring>

#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/pending_call.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/object.h"
#include "framework/object_manager_proxy.h"
#include "framework/robot_api.h"
#include "framework/service_manager_proxy.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "tests/host/runtime/channel_stubs.h"
#include "tests/host/runtime/counter_report.h"
#include "tests/sim/peer_protocol.h"
#include "wire/channel_messages.h"

namespace {

using namespace robot_peer;

// Ready messages drive the sending side and notifications the receiving side. Each Ready call
// sends at most one vector from one of two reused regions, and each Notify reports what arrived
// and then asks for the next. DoInit must run first, since it creates both channel ends that the
// other methods use unchecked.
class RobotPeer : public OObject {
 public:
  OStatus DoInit(const OLifecycleEvent&) override {
    subject = new OSubject();
    // The selectors given here and below must match the rows of entryTable: 5 leads to Ready and 7
    // to Notify, while 4 and 6 are the entries registered under the service names.
    observer = new OObserver();
    (void)subject->SetReadyEntry(ServiceEntry{oid, 5});
    (void)observer->SetNotify(ServiceEntry{oid, 7});
    (void)RegisterServiceEntry(ServiceEntry{oid, 4}, kSubjectService);
    (void)RegisterServiceEntry(ServiceEntry{oid, 6}, kObserverService);
    uint32_t opened = 0;
    for (uint32_t joint = 0; joint < kJoints; ++joint) {
      if (KINETA::OpenPrimitive(kLocators[joint], &primitives[joint]) == 0) ++opened;
    }
    for (RCRegion*& region : regions) {
      RegionID id = 0;
      OCommandVectorData* vector = nullptr;
      // A region that could not be made stays null, and Ready passes over it.
      if (KINETA::NewCommandVectorData(kJoints, &id, &vector) != 0) continue;
      region = new RCRegion(id, 0, vector, vector->vectorInfo.totalSize);
    }
    counter::Report(kOpened, opened, 0, 0);
    return 0;
  }

  // This first ready message starts the sensor stream; after it, Notify sends one for each vector
  // it has handled.
  OStatus DoLaunch(const OLifecycleEvent&) override { return observer->SendReady(ReadyOn); }

  void Ready() {
    if (subject->ReadyObserverCount() == 0 || sent == kVectors) return;
    RCRegion* free = nullptr;
    for (RCRegion* region : regions) {
      // A count of 1 means that only this module still holds the region. With a higher count a
      // receiver may still be reading it, so it must not be rewritten.
      if (region != nullptr && region->GetReferenceCount() == 1) free = region;
    }
    if (free == nullptr) {
      counter::Report(kNoFreeRegion, sent, 0, 0);
      return;
    }
    auto* vector = static_cast<OCommandVectorData*>(free->GetBase());
    // `sent` is still the index of the vector being written, so the value 5 picks the sixth one.
    // It is incremented before the report, which therefore counts from 1 to 12.
    if (sent == kHostileVector) {
      WriteHostile(*vector);
    } else {
      WriteRamp(*vector);
    }
    ++sent;
    (void)subject->SetData(free);
    // NotifyAll is evaluated as an argument, so the vector goes out before the report is made and
    // its result becomes the report's status. SetData has to come before it.
    counter::Report(kSentVector, sent, free->GetRegionID(), 0, subject->NotifyAll());
  }

  void Notify(const NotifyInfo& info) {
    const auto* vector = static_cast<const OSensorFrameVectorData*>(info.Data(0));
    RCRegion* region = info.Region(0);
    if (vector != nullptr && region != nullptr) ReportSensor(*vector, region->GetSize());
    (void)observer->SendReady(ReadyOn);
  }

  OSubject* subject = nullptr;
  OObserver* observer = nullptr;

 private:
  // The regions are reused, so every slot is rewritten each time; otherwise the bad primitive and
  // offset of the hostile vector could survive into a later ramp vector.
  void ResetSlots(OCommandVectorData& vector) {
    for (uint32_t slot = 0; slot < kJoints; ++slot) {
      SlotInfo& info = *vector.GetInfo(slot);
      info.type = vector_layout::kJointAngleCommand;
      info.primitive = primitives[slot];
      info.frameCount = 0;
      info.frameSize = vector_layout::kCommandFrameSize;
      info.dataOffset = vector_layout::CommandDataOffset(kJoints, slot);
    }
  }

  void WriteRamp(OCommandVectorData& vector) {
    ResetSlots(vector);
    vector.vectorInfo.dataCount = 1;
    SlotInfo& info = *vector.GetInfo(0);
    // Slot 0 is the only one in use, and it is redirected from joint 0 to the ramp joint: the
    // primitive decides the joint, not the slot's position.
    info.primitive = primitives[kRampJoint];
    info.frameCount = vector_layout::kCommandFramesPerSlot;
    for (uint32_t frame = 0; frame < info.frameCount; ++frame) {
      vector.GetFrame(0, frame)->angle = nextValue;
      // `nextValue` carries over between vectors, so the first ends at 115000 and the next begins
      // at 116000. WriteHostile leaves it alone, so the ramp goes on across the hostile vector
      // without a jump.
      nextValue += kRampStep;
    }
  }

  // Too many frames, a primitive nobody issued, frames far outside the region.
  void WriteHostile(OCommandVectorData& vector) {
    ResetSlots(vector);
    vector.vectorInfo.dataCount = 3;
    vector.GetInfo(0)->primitive = primitives[kRampJoint];
    // One more than the 16 frames a slot holds. The other two slots keep a permitted frame count,
    // so each slot is wrong in a way of its own.
    vector.GetInfo(0)->frameCount = 17;
    vector.GetInfo(1)->primitive = 4242;
    vector.GetInfo(1)->frameCount = 16;
    vector.GetInfo(2)->primitive = primitives[kRampJoint];
    vector.GetInfo(2)->frameCount = 4;
    vector.GetInfo(2)->dataOffset = 0xFFFF0000u;
  }

  void ReportSensor(const OSensorFrameVectorData& vector, uint64_t available) {
    uint32_t matching = 0;
    for (uint32_t slot = 0; slot < kJoints; ++slot) {
      const SlotInfo* info = vector.GetInfo(slot, available);
      // The primitive must sit in the slot of its own joint, so a full match of 17 also shows that
      // the slots are in joint order, which the use of kRampJoint as a slot index below relies on.
      if (info != nullptr && info->primitive == primitives[slot]) ++matching;
    }
    probe::Report report{};
    report.op = kSensorVector;
    report.value = matching;
    const JointReading* frames = vector.GetFrames(kRampJoint, 4, available);
    if (frames != nullptr) {
      for (uint32_t frame = 0; frame < 4; ++frame) {
        // Packs four 4-byte references into the first 16 bytes, one per frame. Without frames they
        // stay 0, which lies below the ramp's start and is passed over by the test.
        std::memcpy(report.bytes + 4 * frame, &frames[frame].secondAngle, sizeof(int32_t));
      }
      report.size = 4;
    }
    OID probeOid = kNoObject;
    if (kernel::FindObjectByName(probe::kProbeName, &probeOid) != 0) return;
    (void)kernel::Send(probeOid, probe::kReportEntry, &report, sizeof report);
  }

  PrimitiveRef primitives[kJoints] = {};
  RCRegion* regions[2] = {};
  uint32_t sent = 0;
  int32_t nextValue = kRampStart;
};

}  // namespace

OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
RobotPeer robotPeer;

OObject& ModuleObject() {
  return robotPeer;
}

// The rows tie selectors to handlers and must stay in step with the numbers used in DoInit.
EntryRow entryTable[] = {
    {0, InitStub},
    {1, LaunchStub},
    {2, HaltStub},
    {3, TeardownStub},
    {4, channel_stubs::Control<robotPeer>},
    {5, channel_stubs::Ready<robotPeer>},
    {6, channel_stubs::Connect<robotPeer>},
    {7, channel_stubs::Notify<robotPeer>},
    {kNoSelector, kernel::ModuleStart},
};
