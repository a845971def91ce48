// The tuning object's construction, initialisation, command regions and entries.

#include <cstring>

#include "app/channel_stubs.h"
#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "shm/rc_region.h"
#include "tests/app/trainer_fixture.h"

namespace {

using LifecycleTest = TrainerTest;

// Follows the tuning object from construction through Init to teardown and checks how the module's
// entry stubs pass kernel messages to it. A scripted kernel and robot record the messages, replies
// and ended entries, and the tests read these back beside the object's own fields. Most tests call
// Init() first, since it opens the joints, creates both command regions and registers the two
// services named here. The stub tests then deliver raw messages by selector, some with altered
// bytes, and look at how the object's state moves.
const char* const kSubjectService = "LimbTrainer.Effector.OCommandVectorData.S";
const char* const kObserverService = "LimbTrainer.Sensor.OSensorFrameVectorData.O";

OCommandVectorData* VectorOf(RCRegion* region) {
  return static_cast<OCommandVectorData*>(region->GetBase());
}

TEST_F(LifecycleTest, ConstructionLeavesNoJointOpenAndTheFirstLegJointSelected) {
  EXPECT_EQ(sut.state, 0);
  EXPECT_EQ(sut.jointIndex, 3);
  EXPECT_EQ(sut.pgain, 0);
  EXPECT_EQ(sut.igain, 0);
  EXPECT_EQ(sut.dgain, 0);
  EXPECT_EQ(sut.desiredValue, 0);
  EXPECT_EQ(sut.commandFrames, 0);
  EXPECT_EQ(sut.sensorFrames, 0);
  EXPECT_FALSE(sut.sensorIndexReady);
  for (int j = 0; j < limb::kJointCount; ++j) {
    // -1 marks a joint that is not open and a sensor slot that is not known yet, so 0 stays usable
    // as a real slot index.
    EXPECT_EQ(sut.jointRefs[j], -1) << j;
    EXPECT_EQ(sut.sensorIndex[j], -1) << j;
  }
  EXPECT_EQ(sut.region[0], nullptr);
  EXPECT_EQ(sut.region[1], nullptr);
  EXPECT_EQ(sut.oid, kernel->ModuleOid());
}

TEST_F(LifecycleTest, InitRegistersBothServicesAndSetsTheChannelEntries) {
  Init();
  const auto registrations = kernel->MessagesTo(robot->services, 4);
  ASSERT_EQ(registrations.size(), 2u);
  // A registration carries the object's ID at byte 4, the selector at byte 8 and the service name
  // from byte 12. The subject registers selector 4, its control entry, and the observer selector
  // 6, its connect entry.
  EXPECT_EQ(fake::GetU32(registrations[0].bytes, 4), kernel->ModuleOid());
  EXPECT_EQ(fake::GetI32(registrations[0].bytes, 8), 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(registrations[0].bytes.data() + 12), kSubjectService);
  EXPECT_EQ(fake::GetI32(registrations[1].bytes, 8), 6);
  EXPECT_STREQ(reinterpret_cast<const char*>(registrations[1].bytes.data() + 12), kObserverService);
  ASSERT_NE(sut.subject[0], nullptr);
  ASSERT_NE(sut.observer[0], nullptr);
  EXPECT_EQ(sut.subject[0]->GetReadyEntry().oid, kernel->ModuleOid());
  // Selectors 5 and 7 are the ready and notify entries, where the robot's answers and sensor
  // vectors come in.
  EXPECT_EQ(sut.subject[0]->GetReadyEntry().selector, 5);
  EXPECT_EQ(sut.observer[0]->GetNotifyEntry().selector, 7);
  // The Init reply: {2, 0}.
  ASSERT_FALSE(kernel->Replies().empty());
  EXPECT_EQ(kernel->Replies().back(), fake::Words({2, 0}));
}

TEST_F(LifecycleTest, InitOpensEveryJointAndLaysOutBothCommandVectors) {
  Init();
  for (int j = 0; j < limb::kJointCount; ++j) EXPECT_EQ(sut.jointRefs[j], RobotScript::RefOf(j));
  for (RCRegion* region : sut.region) {
    ASSERT_NE(region, nullptr);
    // A count of 1 means that the object is the only holder, which is what makes a region idle and
    // ready for a command.
    EXPECT_EQ(region->GetReferenceCount(), 1);
    EXPECT_EQ(region->GetSize(), 4096u);
    OCommandVectorData* vector = VectorOf(region);
    EXPECT_EQ(region->GetRegionID(), vector->vectorInfo.regionID);
    EXPECT_EQ(vector->vectorInfo.dataCount, 17u);
    for (uint32_t j = 0; j < 17; ++j) {
      EXPECT_EQ(vector->GetInfo(j)->type, 0x103u);
      EXPECT_EQ(vector->GetInfo(j)->primitive, RobotScript::RefOf(static_cast<int>(j)));
      EXPECT_EQ(vector->GetInfo(j)->frameCount, 16u);
    }
  }
  // Two separate regions let one command be filled while the robot still holds the other.
  EXPECT_NE(sut.region[0]->GetRegionID(), sut.region[1]->GetRegionID());
  EXPECT_NE(sut.sensorLog, nullptr);
}

TEST_F(LifecycleTest, InitSwitchesMotorPowerOn) {
  Init();
  const auto power = kernel->MessagesTo(robot->power, 7);
  ASSERT_EQ(power.size(), 1u);
  EXPECT_EQ(fake::GetU32(power[0].bytes, 0), 0x407u);
  EXPECT_EQ(power[0].bytes[4], 1);
}

TEST_F(LifecycleTest, AJointThatFailsToOpenIsLoggedOnceAndTheRestStillOpen) {
  // Joint 5 fails with status 9, the number that ends the log line. Its reference stays at -1,
  // while joints 6 and up still open.
  robot->FailOpen(5, 9);
  Init();
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "LimbTrainer::DoInit() : KINETA::OpenPrimitive() FAILED 9");
  EXPECT_EQ(sut.jointRefs[5], -1);
  for (int j = 6; j < limb::kJointCount; ++j) EXPECT_EQ(sut.jointRefs[j], RobotScript::RefOf(j));
  // One open message for each of the 17 joints: the failed one is neither repeated nor a reason to
  // stop.
  EXPECT_EQ(kernel->MessagesTo(robot->robot, 4).size(), 17u);
}

TEST_F(LifecycleTest, AFailedCommandVectorIsLoggedAndItsRegionStaysEmpty) {
  // Only the first region creation fails, so index 0 stays null while index 1 is created normally.
  kernel->Fail(fake::Slot::NewSharedMemoryRegion, kernel::kErrorNoMemory, 1);
  Init();
  EXPECT_EQ(sut.region[0], nullptr);
  ASSERT_NE(sut.region[1], nullptr);
  // The search has to step over the null entry; the object can still send commands with the one
  // region left.
  EXPECT_EQ(sut.PickIdleRegion(), sut.region[1]);
  bool logged = false;
  for (const std::string& line : LogLines()) {
    // rfind with position 0 tests only for a prefix, so the log line may carry more text after the
    // status.
    logged = logged || line.rfind(
                           "LimbTrainer::NewCommandVectorData() : "
                           "KINETA::NewCommandVectorData() FAILED 5",
                           0) == 0;
  }
  EXPECT_TRUE(logged);
}

TEST_F(LifecycleTest, PickIdleRegionSkipsRegionsSomeoneElseHolds) {
  Init();
  // The lowest idle index wins. As the counts change, the answer goes from 0 to 1, then to null
  // with both held, and back to 0 as soon as that region is released.
  EXPECT_EQ(sut.PickIdleRegion(), sut.region[0]);
  sut.region[0]->IncRef();
  EXPECT_EQ(sut.PickIdleRegion(), sut.region[1]);
  sut.region[1]->IncRef();
  EXPECT_EQ(sut.PickIdleRegion(), nullptr);
  sut.region[0]->DecRef();
  EXPECT_EQ(sut.PickIdleRegion(), sut.region[0]);
  sut.region[1]->DecRef();
}

TEST_F(LifecycleTest, TeardownRemovesTheServiceEntriesAndAnswersZero) {
  Init();
  // Selector 3 is the teardown entry. It must send one clean-up message with the object's own ID
  // to the service manager before it answers.
  ASSERT_TRUE(kernel->Deliver(3, fake::Words({0, 0, 0}), kNoObject));
  const auto cleanUps = kernel->MessagesTo(robot->services, 5);
  ASSERT_EQ(cleanUps.size(), 1u);
  EXPECT_EQ(fake::GetU32(cleanUps[0].bytes, 4), kernel->ModuleOid());
  EXPECT_EQ(kernel->Replies().back(), fake::Words({2, 0}));
}

TEST(ModuleEntryTable, FindsTheChannelStubsBySelector) {
  // The lookup compares function addresses, so a row pointing at another stub fails even if that
  // stub has the same signature. Selectors outside the table, above or below, give null.
  EXPECT_EQ(FindEntry(0), &InitStub);
  EXPECT_EQ(FindEntry(4), &ControlStub);
  EXPECT_EQ(FindEntry(5), &ReadyStub);
  EXPECT_EQ(FindEntry(6), &ConnectStub);
  EXPECT_EQ(FindEntry(7), &NotifyStub);
  EXPECT_EQ(FindEntry(8), nullptr);
  EXPECT_EQ(FindEntry(-1), nullptr);
  EXPECT_EQ(kernel::CountEntryRows(entryTable), 8);
}

TEST_F(LifecycleTest, ControlStubEndsTheEntryForAControlMessageFromAnotherObject) {
  Init();
  const int before = kernel->ExitEntryCount();
  AttachRobot();
  EXPECT_EQ(kernel->ExitEntryCount(), before + 1);
  EXPECT_EQ(sut.subject[0]->ObserverCount(), 1u);
}

// A control message carrying the object's own ID that came through the kernel
// is still a remote one: the entry ends.
TEST_F(LifecycleTest, ControlStubJudgesLocalityByDeliveryNotByTheSenderIdInTheMessage) {
  Init();
  fake::Bytes message = robot->AttachMessage();
  // Byte 8 holds the sender's ID. It is overwritten with the module's own ID, while the kernel
  // still delivers the message from the robot.
  fake::PutU32(message, 8, kernel->ModuleOid());
  const int before = kernel->ExitEntryCount();
  ASSERT_TRUE(kernel->Deliver(4, message, robot->robot));
  EXPECT_EQ(kernel->ExitEntryCount(), before + 1);
}

// The object's observer connected to its own subject: the control message runs
// ControlStub through the loop-back, which must return into the connect entry.
TEST_F(LifecycleTest, ControlStubReturnsToTheLoopBackForItsOwnObserver) {
  Init();
  fake::Bytes connect = robot->ConnectMessage();
  // The connect message is redirected to this object: byte 8 names the module as the subject's
  // owner and byte 12 its control selector, 4. The observer then sends its control message to its
  // own object.
  fake::PutU32(connect, 8, kernel->ModuleOid());
  fake::PutU32(connect, 12, 4);
  const int before = kernel->ExitEntryCount();
  ASSERT_TRUE(kernel->Deliver(6, connect, robot->services));
  // Had ControlStub ended the entry as it does for remote messages, the count would rise inside
  // the nested call and the connect work after it would never run.
  EXPECT_EQ(kernel->ExitEntryCount(), before + 1);  // the connect entry's own
  EXPECT_EQ(sut.subject[0]->ObserverCount(), 1u);
  EXPECT_EQ(sut.observer[0]->SubjectCount(), 1u);
}

TEST_F(LifecycleTest, ReadyStubUpdatesTheSubjectBeforeTheTuningCycleSeesTheEvent) {
  Init();
  AttachRobot();
  // Launching without a ready observer leaves the cycle waiting in state 1, so the next ready
  // event is what moves it on.
  Launch();  // the robot is not ready yet: state 1
  ASSERT_EQ(sut.state, 1);
  RobotReady();
  // The subject knew of the ready observer when the cycle ran, so the hold
  // went out at once.
  EXPECT_EQ(robot->Notifications().size(), 1u);
  EXPECT_EQ(sut.state, 2);
}

TEST_F(LifecycleTest, ReadyStubRunsTheCycleEvenWhenTheHandlerRefusesTheMessage) {
  Init();
  Launch();
  ASSERT_EQ(sut.state, 1);
  fake::Bytes stranger = robot->ReadyMessageKeepingAll(ReadyOn);
  // Byte 12 holds the observer's ID. With an unknown one the subject refuses the message, yet the
  // move to state 2 shows that the cycle still ran.
  fake::PutU32(stranger, 12, 99);  // an observer the subject does not know
  ASSERT_TRUE(kernel->Deliver(5, stranger, robot->robot));
  EXPECT_EQ(sut.state, 2);
}

// A refused message hands the object an empty event; the slot table waits for
// the first real sensor vector.
TEST_F(LifecycleTest, NotifyStubPassesARefusedMessageOnWithoutBuildingTheSlotTable) {
  Init();
  ConnectSensor();
  // No region has the ID 999, so the observer cannot turn the message into sensor data. The object
  // must not answer it with a ready message either.
  ASSERT_TRUE(kernel->Deliver(7, fake::Words({999, 0, 0, 0}), robot->robot));
  EXPECT_FALSE(sut.sensorIndexReady);
  EXPECT_TRUE(robot->SensorReadies().empty());
  // A valid vector afterwards fills the table, so the refused message has not used up the one-time
  // set-up.
  SensorNotifyAllJoints();
  EXPECT_TRUE(sut.sensorIndexReady);
  EXPECT_EQ(sut.sensorIndex[16], 16);
}

TEST_F(LifecycleTest, NotifyStubHandsTheFilledEventToTheObject) {
  Init();
  ConnectSensor();
  SensorNotifyAllJoints();
  EXPECT_TRUE(sut.sensorIndexReady);
  // The robot's vector lists the joints in order, so each joint's slot equals its own index.
  for (int j = 0; j < limb::kJointCount; ++j) EXPECT_EQ(sut.sensorIndex[j], j);
  const auto readies = robot->SensorReadies();
  // One accepted vector brings exactly one ready message, and here its value is ReadyOff.
  ASSERT_EQ(readies.size(), 1u);
  EXPECT_EQ(readies[0].value, ReadyOff);
}

}  // namespace
