#pragma once
// "OVirtualRobot": the robot's 17 joint servos, inside the kineta process.
//
// Creating it (the kernel does this through platform::AddRobotObjects, which
// add_robot_objects.cc defines):
//   auto robot = std::make_unique<robot::VirtualRobot>(
//       [power] { return power->MotorPowerOn(); });   // power: the PowerManager
// then register it like every system object; Start does the rest:
//   - creates the sensor regions,
//   - registers its two channel ends with the service manager by sending the
//     140-byte registration record to "OServiceManager" (selector 4), as a
//     module does, under the names of host/services/robot_service_names.h:
//       {self, kCommandConnectSelector} "OVirtualRobot.Command.OCommandVectorData.O"
//       {self, kSensorControlSelector}  "OVirtualRobot.Sensor.OSensorFrameVectorData.S"
//   - starts the 8 ms frame clock (KernelPort::ScheduleAt, absolute deadlines).
//
// Entries (selector: record):
//   4  open a primitive by locator (0x400, 132 bytes) -> primitive record 0x401
//   5  close a primitive (0x401, 12 bytes) -> status reply {2, status}
//   6, 7, 8  record lists (0x402, 148 bytes) -> command reply record 0x403 with
//      status 0 and no data, sent to the reply entry the request names
//   9  command (0x403, 224 bytes) -> command reply record 0x403
//   10 asynchronous command -> its command reply record sent to the reply entry
//   11 command channel: connect entry of the observer (ConnectMessage)
//   12 command channel: notify entry of the observer
//   13 sensor channel: control entry of the subject (ControlMessage)
//   14 sensor channel: ready entry of the subject
// Asynchronous answers go only to an entry of the object that asked.
//
// Each frame (8 ms): every joint takes its next command frame, the leg joints'
// gravity loads follow the legs' posture (robot_joints.h), every joint runs 8
// servo periods (ServoModel) and records one JointReading; every 4th frame the
// readings of the last 32 ms go out as one sensor vector. The robot starts with
// every gain off; with motor power off every joint is limp.
//
// With the environment variable KINETA_ROBOT_REPORT set, the robot says on
// stderr, as shutdown starts, how many frames it ran and how much robot time
// passed (the session benchmark reads it).
//
// The joints are those of a RobotDescription (the built-in robot unless
// `kineta run --robot FILE` names another); the seed (`--seed N`) chooses the
// encoder noise, so the same seed and the same commands give the same run.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/kernel/system_object.h"
#include "sim/command_observer.h"
#include "sim/command_player.h"
#include "sim/joint_commands.h"
#include "sim/load_meter.h"
#include "sim/physics.h"
#include "sim/robot_description.h"
#include "sim/robot_joints.h"
#include "sim/sensor_subject.h"
#include "sim/servo_model.h"

namespace robot {

class RobotBody;

inline constexpr Selector kCommandConnectSelector = 11;
inline constexpr Selector kCommandNotifySelector = 12;
inline constexpr Selector kSensorControlSelector = 13;
inline constexpr Selector kSensorReadySelector = 14;

inline constexpr uint64_t kFrameMicros = 8000;
// The frame timing's draws, apart from the noise and the servos of the same seed.
inline constexpr uint64_t kFrameTimingSalt = 0x7131f7a3e5d2c4b1ull;

class VirtualRobot final : public platform::SystemObject {
 public:
  // `seed` chooses the encoder noise of the run; `physics` what moves the
  // joints (physics.h).
  explicit VirtualRobot(std::function<bool()> motorPowerOn,
                        const RobotDescription& description = DefaultRobotDescription(),
                        uint64_t seed = kDefaultNoiseSeed, Physics physics = Physics::kJoints);
  ~VirtualRobot() override;

  const char* Name() const override { return "OVirtualRobot"; }
  void Start(platform::KernelPort& kernel, OID self) override;
  void OnMessage(const platform::IncomingMessage& message) override;
  void OnObjectGone(OID oid) override;
  // Commands and pacing keep the robot going; only the sensor data it hands a
  // module counts as that module getting somewhere.
  bool MessagesShowProgress() const override { return false; }
  void OnBootStep(platform::BootStep step, std::function<void()> done) override;

  // One 8 ms frame, as the clock runs it. Public for tests and benchmarks that
  // drive the robot without a clock.
  // A body that came apart runs no more frames: the session ends.
  void RunFrame();

  const std::array<ServoModel, kJointCount>& Joints() const { return joints_; }
  const CommandObserver& CommandChannel() const { return commandObserver_; }
  const SensorSubject& SensorChannel() const { return sensorSubject_; }
  const CommandPlayer& Player() const { return player_; }
  const JointCommands& Commands() const { return commands_; }
  Physics PhysicsKind() const { return physics_; }
  // The body of a body or rig run; null for joints.
  const RobotBody* Body() const { return body_.get(); }
  // The loads of the joint of the latest test, measured on the body (body and rig).
  const JointLoads& TestLoads() const { return loadMeter_.Loads(); }

  // Runs in the loop at the end of every frame, for the host's observers of the
  // robot (console lines, the web page's frames). It must return at once.
  std::function<void()> afterFrame;

 private:
  void OnFrameDue();
  void MoveJoints(bool powered);
  void Stop(const std::string& why);
  void PlayCommandFrame();
  void ReportRun();
  void RegisterServices(int32_t attemptsLeft);
  void RegisterService(OID serviceManager, Selector selector, const char* name);

  void HandleOpen(const platform::IncomingMessage& message);
  void HandleClose(const platform::IncomingMessage& message);
  void HandleRecordList(const platform::IncomingMessage& message);
  void HandleCommand(const platform::IncomingMessage& message);
  void HandleAsyncCommand(const platform::IncomingMessage& message);
  void SendToReplyEntry(const platform::IncomingMessage& message, const CommandRequest& reply);
  void ReplyStatus(platform::CallToken call, OStatus status);

  std::function<bool()> motorPowerOn_;
  platform::KernelPort* kernel_ = nullptr;
  OID self_ = kNoObject;

  RobotDescription description_;
  Physics physics_ = Physics::kJoints;
  std::unique_ptr<RobotBody> body_;  // body and rig only
  std::string bodyError_;            // why the body could not be made, or ""
  bool stopped_ = false;
  LoadMeter loadMeter_;
  SeededDraws frameTiming_;  // which command frames come late or are lost
  JointServos joints_{};
  JointCommands commands_{joints_};
  CommandPlayer player_{};
  CommandObserver commandObserver_{player_};
  SensorSubject sensorSubject_{};
  SensorFrames sensorFrames_{};
  int32_t sensorFrame_ = 0;
  uint64_t nextFrameAt_ = 0;
  uint64_t startedAt_ = 0;
  uint64_t framesRun_ = 0;
  // Frames that ran a whole frame period or more after their deadline (real
  // time only: a fast session's clock waits for them), and the latest of all.
  uint64_t framesMissed_ = 0;
  uint64_t latestMicros_ = 0;
  bool report_ = false;
};

}  // namespace robot
