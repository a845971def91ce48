// The probe object on the fake kernel, with the scripted robot around it:
// what it registers and opens, the posture it moves to, a joint the robot
// reports no frames of, a heap with no room for the recording, and Halt in
// the middle of a test. Messages reach the
// object through its real entry table.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/file_service_client.h"
#include "framework/power_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "framework/stdio_streams.h"
#include "framework/system_log.h"
#include "framework/virtual_robot_proxy.h"
#include "host/testing/fake_kernel.h"
#include "probe/joint_probe.h"
#include "shm/rc_region.h"
#include "tests/app/robot_script.h"
#include "tests/probe/failing_malloc.h"
#include "wire/lifecycle_message.h"

namespace {

fake::Bytes EmptyLifecycleMessage() {
  return fake::Words({0, 0, 0});
}

void AttachConsoleInput() {
  static FILE* input = nullptr;
  if (input != nullptr) (void)std::fclose(input);
  input = OpenClientStream(0, "r");
  ASSERT_NE(input, nullptr);
  std::setvbuf(input, nullptr, _IONBF, 0);
  stdin = input;
}

class ProbeModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    kernel = &fake::FakeKernel::Get();
    kernel->Reset();
    ResetSystemLogState();
    serviceManagerProxy.oid = kNoObject;
    virtualRobotProxy.oid = kNoObject;
    powerManagerProxy = OPowerManagerProxy();
    fileServiceClient.~FileServiceClient();
    new (&fileServiceClient) FileServiceClient();
    AttachConsoleInput();
    jointProbe.~JointProbe();
    new (&jointProbe) JointProbe();
    kernel->UseEntryTable(entryTable);
    robot = std::make_unique<RobotScript>();
  }

  // The object frees nothing by design; the tests give everything back.
  void TearDown() override {
    delete sut.subject[0];
    delete sut.observer[0];
    for (RCRegion*& r : sut.region) {
      if (r != nullptr) r->DecRef();
      r = nullptr;
    }
    std::free(sut.recording);
    sut.subject[0] = nullptr;
    sut.observer[0] = nullptr;
    sut.recording = nullptr;
    robot.reset();
  }

  void Deliver(Selector selector, const fake::Bytes& bytes, OID from) {
    ASSERT_TRUE(kernel->Deliver(selector, bytes, from));
  }
  void Lifecycle(Selector selector) { Deliver(selector, EmptyLifecycleMessage(), kNoObject); }
  void RobotReady() {
    Deliver(JointProbe::kReadySelector, robot->ReadyMessageReturningAll(ReadyOn), robot->robot);
  }
  void SensorNotify(const std::vector<int>& joints) {
    Deliver(JointProbe::kNotifySelector, robot->SensorNotification(joints, 0), robot->robot);
  }
  // Init, both channels joined, Launch, and the robot ready until the
  // posture is reached: the object then waits at the dialogue.
  void UpToTheDialogue(const std::vector<int>& sensorJoints) {
    Lifecycle(lifecycle::kInitSelector);
    Deliver(JointProbe::kControlSelector, robot->AttachMessage(), robot->robot);
    Deliver(JointProbe::kConnectSelector, robot->ConnectMessage(), robot->services);
    RobotReady();
    Lifecycle(lifecycle::kLaunchSelector);
    SensorNotify(sensorJoints);
    for (int i = 0; i < 1 + JointProbe::kMoveVectors && sut.state != JointProbe::kAskTest; ++i) {
      RobotReady();
    }
    ASSERT_EQ(sut.state, JointProbe::kAskTest);
  }
  std::string Output() const { return kernel->ConsoleOutput(); }

  fake::FakeKernel* kernel = nullptr;
  std::unique_ptr<RobotScript> robot;
  JointProbe& sut = jointProbe;
};

std::vector<int> AllJoints() {
  std::vector<int> joints;
  for (int j = 0; j < probe::kJointCount; ++j) joints.push_back(j);
  return joints;
}

TEST_F(ProbeModuleTest, InitRegistersItsTwoChannelEndsAndOpensEveryJoint) {
  Lifecycle(lifecycle::kInitSelector);
  const std::vector<fake::Message> registrations = kernel->MessagesTo(robot->services, 4);
  ASSERT_EQ(registrations.size(), 2u);
  const auto nameOf = [](const fake::Message& m) {
    return std::string(reinterpret_cast<const char*>(m.bytes.data() + 12));
  };
  EXPECT_EQ(nameOf(registrations[0]), "JointProbe.Effector.OCommandVectorData.S");
  EXPECT_EQ(nameOf(registrations[1]), "JointProbe.Sensor.OSensorFrameVectorData.O");
  for (int j = 0; j < probe::kJointCount; ++j) EXPECT_EQ(sut.jointRefs[j], RobotScript::RefOf(j));
  EXPECT_NE(sut.region[0], nullptr);
  EXPECT_NE(sut.region[1], nullptr);
  EXPECT_NE(sut.recording, nullptr);
}

// The move ends on the posture: the last frame of every slot of the last
// move vector is the posture's angle.
TEST_F(ProbeModuleTest, MovesEveryJointToTheStandingPostureBeforeItAsks) {
  UpToTheDialogue(AllJoints());
  const std::vector<NotifyMessage> sent = robot->Notifications();
  ASSERT_GE(sent.size(), 1u + JointProbe::kMoveVectors);
  OCommandVectorData* last = robot->VectorOf(sent.back().items[0]);
  ASSERT_NE(last, nullptr);
  for (uint32_t j = 0; j < probe::kJointCount; ++j) {
    const SlotInfo* info = last->GetInfo(j);
    ASSERT_EQ(info->frameCount, static_cast<uint32_t>(JointProbe::kRampFrames));
    const int32_t expected =
        static_cast<int32_t>(probe::kStandPosture[j] * 3.141592653589793 / 180.0 * 1000000.0);
    EXPECT_EQ(last->GetFrame(j, info->frameCount - 1)->angle, expected) << "joint " << j;
  }
}

TEST_F(ProbeModuleTest, AJointTheRobotReportsNoFramesOfIsNotProbed) {
  UpToTheDialogue({0, 1, 2, 4, 5});  // no slot for RFLEG_J1
  kernel->PushConsoleInput("RFLEG_J1\n\n\n\nsine\n5\n8\nx.csv\nn\n");
  RobotReady();
  EXPECT_NE(Output().find("RFLEG_J1 cannot be probed: the robot reports no frames of it; "
                          "nothing is run"),
            std::string::npos)
      << Output();
  EXPECT_NE(Output().find("probe again? (y/n) > "), std::string::npos);
  EXPECT_EQ(robot->PowerRequests(), 1u) << "n powers the robot off";
  EXPECT_EQ(sut.state, JointProbe::kIdle);
  EXPECT_TRUE(robot->writtenFiles.empty());
}

// Init goes on without the recording's block; every test asked for is then
// refused with the reason, again after "probe again", and nothing is written.
TEST_F(ProbeModuleTest, WithNoRoomForARecordingNoTestRunsAndTheDialogueGoesOn) {
  failing_malloc::FailNextOfSize(sizeof(probe::RecordedRow) *
                                 static_cast<size_t>(probe::kMaxTestFrames));
  UpToTheDialogue(AllJoints());
  ASSERT_TRUE(failing_malloc::Failed());
  EXPECT_EQ(sut.recording, nullptr);
  EXPECT_NE(Output().find("JointProbe::DoInit() : malloc() failed."), std::string::npos)
      << Output();
  kernel->PushConsoleInput("RFLEG_J1\n\n\n\nsine\n5\n8\nx.csv\ny\n\n\n\n\nrelay\n\n\nn\n");
  RobotReady();
  const std::string refusal =
      "RFLEG_J1 cannot be probed: the probe has no room for a recording; nothing is run";
  const size_t first = Output().find(refusal);
  ASSERT_NE(first, std::string::npos) << Output();
  EXPECT_NE(Output().find(refusal, first + 1), std::string::npos) << "the relay too";
  EXPECT_EQ(robot->PowerRequests(), 1u) << "n powers the robot off";
  EXPECT_EQ(sut.state, JointProbe::kIdle);
  EXPECT_TRUE(robot->writtenFiles.empty());
}

TEST_F(ProbeModuleTest, HaltInATestStopsTheSensorFlowAndSavesNothing) {
  UpToTheDialogue(AllJoints());
  kernel->PushConsoleInput("RFLEG_J1\n\n\n\nsine\n5\n8\nx.csv\n");
  RobotReady();
  ASSERT_EQ(sut.state, JointProbe::kTestRunning);
  EXPECT_EQ(robot->SensorReadies().back().value, ReadyOn) << "the test asks for frames";
  Lifecycle(lifecycle::kHaltSelector);
  EXPECT_EQ(sut.state, JointProbe::kIdle);
  EXPECT_EQ(robot->SensorReadies().back().value, ReadyOff);
  RobotReady();
  EXPECT_TRUE(robot->writtenFiles.empty());
}

}  // namespace
