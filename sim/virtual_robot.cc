/*
 * Simulates the robot's joint servos as one message-driven object, paced by a clock that fires
 * every 8 ms. Start opens the two channel ends, registers them with the service manager and
 * schedules the first frame; OnFrameDue then runs a frame and schedules the next. A frame plays
 * commands into the shared joints, moves them with or without a body, and stores a reading per
 * joint until a sensor vector is full. Requests arrive through OnMessage between frames and act on
 * the same joints through the command handler. Once a body fails, stopped_ stays set and RunFrame
 * does nothing more.
 */
#include "sim/virtual_robot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/services/robot_service_names.h"
#include "sim/body_coupling.h"
#include "sim/command_frame_timing.h"
#include "sim/record_reading.h"
#include "sim/robot_status.h"
#include "wire/service_manager_records.h"

namespace robot {

namespace {

constexpr char kServiceManagerName[] = "OServiceManager";
constexpr int32_t kRegistrationAttempts = 100;
constexpr int32_t kNoCommand = -1;

// The size test must come first: && stops there, so a message too short for the record is never
// read for its type.
bool HasType(const platform::IncomingMessage& message, size_t leastSize, uint32_t type) {
  return message.size >= leastSize && ReadRecord<uint32_t>(message) == type;
}

}  // namespace

VirtualRobot::VirtualRobot(std::function<bool()> motorPowerOn, const RobotDescription& description,
                           uint64_t seed, Physics physics)
    : motorPowerOn_(std::move(motorPowerOn)),
      description_(description),
      physics_(physics),
      frameTiming_(seed, kFrameTimingSalt) {
  // In this mode body_ stays null, and MoveJoints goes by that pointer, not by physics_, to choose
  // how the joints move.
  if (physics_ == Physics::kJoints) {
    BuildJoints(description_, seed, joints_);
    return;
  }
  // There is no kernel yet to report a failure to, so the reason waits in bodyError_ until Start
  // passes it to Stop.
  body_ = RobotBody::Create(description_, physics_, bodyError_);
  if (body_) {
    BuildBodyJoints(description_, seed, *body_, joints_);
  } else {
    BuildJoints(description_, seed, joints_);  // a robot to answer requests until it stops
  }
}

// Defined here because the header only forward-declares RobotBody, and destroying the unique_ptr
// needs the complete type.
VirtualRobot::~VirtualRobot() = default;

void VirtualRobot::Start(platform::KernelPort& kernel, OID self) {
  kernel_ = &kernel;
  self_ = self;
  commandObserver_.Open(kernel, self, kCommandNotifySelector);
  sensorSubject_.Open(kernel, self, kSensorReadySelector);
  // The service manager may not exist yet, so this can return with nothing registered and the
  // retries still to come.
  RegisterServices(kRegistrationAttempts);
  report_ = std::getenv("KINETA_ROBOT_REPORT") != nullptr;
  startedAt_ = kernel.NowMicros();
  nextFrameAt_ = startedAt_ + kFrameMicros;
  // The callback holds a bare this, so the robot must outlive every frame it has scheduled.
  kernel.ScheduleAt(nextFrameAt_, [this] { OnFrameDue(); });
  // Comes last because Stop needs kernel_ to request the shutdown. The clock already scheduled
  // still ticks, but each RunFrame returns at once.
  if (!bodyError_.empty()) Stop(bodyError_);
}

void VirtualRobot::OnMessage(const platform::IncomingMessage& message) {
  switch (message.selector) {
    case robot_wire::kOpenPrimitiveSelector:
      return HandleOpen(message);
    case robot_wire::kClosePrimitiveSelector:
      return HandleClose(message);
    case robot_wire::kRecordListSelectors[0]:
    case robot_wire::kRecordListSelectors[1]:
    case robot_wire::kRecordListSelectors[2]:
      return HandleRecordList(message);
    case robot_wire::kExecuteCommandSelector:
      return HandleCommand(message);
    case robot_wire::kAsyncCommandSelector:
      return HandleAsyncCommand(message);
    case kCommandConnectSelector:
      return commandObserver_.HandleConnect(message);
    case kCommandNotifySelector:
      return commandObserver_.HandleNotify(message);
    case kSensorControlSelector:
      return sensorSubject_.HandleControl(message);
    case kSensorReadySelector:
      return sensorSubject_.HandleReady(message);
    default:
      return ReplyStatus(message.call, kRobotUnknownCommand);
  }
}

// The object gone may have been a peer on either channel or on neither, so both ends are told.
void VirtualRobot::OnObjectGone(OID oid) {
  commandObserver_.Forget(oid);
  sensorSubject_.Forget(oid);
}

// done is called for every step, with or without a report, and after the report has been written.
void VirtualRobot::OnBootStep(platform::BootStep step, std::function<void()> done) {
  if (step == platform::BootStep::kShutdownStarting && report_) ReportRun();
  done();
}

void VirtualRobot::ReportRun() {
  char line[128];
  const double seconds = static_cast<double>(kernel_->NowMicros() - startedAt_) / 1e6;
  const int length = std::snprintf(
      line, sizeof(line), "OVirtualRobot: %llu frames, %.3f s; %llu missed, latest %.3f ms late\n",
      static_cast<unsigned long long>(framesRun_), seconds,
      static_cast<unsigned long long>(framesMissed_), static_cast<double>(latestMicros_) / 1e3);
  if (length > 0) kernel_->WriteStderr(line, static_cast<size_t>(length));
}

// ---- the frame clock ----

void VirtualRobot::OnFrameDue() {
  const uint64_t now = kernel_->NowMicros();
  // The times are unsigned, so a callback that comes early counts as 0 late instead of wrapping to
  // a huge number.
  const uint64_t late = now > nextFrameAt_ ? now - nextFrameAt_ : 0;
  latestMicros_ = std::max(latestMicros_, late);
  // With a deadline of 16000 and now at 25000, late is 9000, so the frame counts as missed. It
  // still runs, and the next deadline is 24000, not 33000.
  if (late >= kFrameMicros) ++framesMissed_;
  RunFrame();
  nextFrameAt_ += kFrameMicros;  // absolute deadlines: no drift
  kernel_->ScheduleAt(nextFrameAt_, [this] { OnFrameDue(); });
}

// A late frame leaves the joints on the frame before once more; a lost one is
// played and overwritten by the next at once.
void VirtualRobot::PlayCommandFrame() {
  // With the effect off, exactly one command frame is played and frameTiming_ is left untouched.
  const int32_t frames =
      description_.effects.frameTiming ? CommandFramesDue(description_.timing, frameTiming_) : 1;
  for (int32_t frame = 0; frame < frames; ++frame) player_.PlayFrame(joints_);
}

void VirtualRobot::MoveJoints(bool powered) {
  // A simulated body loads the joints itself through RunBodyFrame; without one, the gravity loads
  // are worked out from the legs' posture before the joints move.
  if (!body_) UpdateLegLoads(description_, joints_);
  if (description_.effects.supplySag) {
    // One share is taken from all the joints before any of them is changed, so every joint runs
    // this frame on the same supply.
    const double share = SupplyShare(description_.supply, joints_);
    for (ServoModel& joint : joints_) joint.SetSupply(share);
  }
  // The load meter below reads the torso's tilt, so a run without a body ends here and its loads
  // are never updated.
  if (!body_) return RunJointsFrame(joints_, powered);
  std::string fault;
  if (!RunBodyFrame(*body_, joints_, powered, fault)) return Stop(fault);
  const CommandPlayer::SingleJointCommand& step = player_.LastSingleJointCommand();
  loadMeter_.Frame(joints_, {step.joint, step.reference, commands_.GainsApplied()},
                   body_->TorsoTilt());
}

// One line, and no frame after it: a data file of a body come apart would be garbage.
void VirtualRobot::Stop(const std::string& why) {
  // The first reason wins: later calls neither replace it nor request a second shutdown.
  if (stopped_) return;
  stopped_ = true;
  if (kernel_ != nullptr) kernel_->RequestShutdown(1, why);
}

void VirtualRobot::RunFrame() {
  if (stopped_) return;
  ++framesRun_;
  PlayCommandFrame();
  // An empty motorPowerOn_ counts as power off, which spares the call that would throw.
  const bool powered = motorPowerOn_ && motorPowerOn_();
  MoveJoints(powered);
  // MoveJoints may just have stopped the robot; the failed frame then leaves no reading, publishes
  // nothing and does not reach afterFrame.
  if (stopped_) return;
  for (size_t joint = 0; joint < joints_.size(); ++joint) {
    sensorFrames_[joint][static_cast<size_t>(sensorFrame_)] = ReadingOf(joints_[joint]);
  }
  // sensorFrame_ is the slot being filled. With 4 frames to a vector it runs 0, 1, 2, 3, and the
  // frame that fills slot 3 resets it to 0 and publishes all four.
  if (++sensorFrame_ == kFramesPerSensorVector) {
    sensorFrame_ = 0;
    sensorSubject_.Publish(sensorFrames_);
  }
  commandObserver_.AskIfDue();
  if (afterFrame) afterFrame();
}

// ---- registration ----

void VirtualRobot::RegisterServices(int32_t attemptsLeft) {
  // The lookup is repeated on each try. Starting from 100 attempts left, there are at most 101
  // lookups: the first and 100 retries.
  const OID serviceManager = kernel_->FindObject(kServiceManagerName);
  if (serviceManager != kNoObject) {
    RegisterService(serviceManager, kCommandConnectSelector,
                    platform::kRobotCommandObserverService);
    RegisterService(serviceManager, kSensorControlSelector, platform::kRobotSensorSubjectService);
    return;
  }
  // Objects start one after another; the service manager may come later.
  if (attemptsLeft > 0) {
    // Scheduling for the present time instead of looping here returns control to the kernel, so
    // other objects can start between tries.
    kernel_->ScheduleAt(kernel_->NowMicros(),
                        [this, attemptsLeft] { RegisterServices(attemptsLeft - 1); });
  }
}

void VirtualRobot::RegisterService(OID serviceManager, Selector selector, const char* name) {
  service_manager::RegisterServiceEntryRequest request{};
  request.oid = self_;
  request.selector = selector;
  // request was zeroed and the copy stops one byte short, so the name is always terminated, even
  // when cut.
  std::strncpy(request.name, name, sizeof(request.name) - 1);
  const std::string what(name);
  // Serves both outcomes: a reply from the service manager, or a failed send reported directly
  // below. It keeps its own copy of the name because it may run after this method has returned.
  auto report = [this, what](OStatus status, const uint8_t* reply, size_t size) {
    OStatus outcome = status;
    if (outcome == kRobotOK && reply != nullptr && size >= sizeof(StatusReply)) {
      StatusReply answer{};
      std::memcpy(&answer, reply, sizeof(answer));
      // Delivery succeeded, so the service manager's own answer now decides; a refusal there is
      // reported like a failed send.
      outcome = answer.status;
    }
    if (outcome == kRobotOK) return;
    const std::string line =
        "OVirtualRobot: registering " + what + " failed, status " + std::to_string(outcome) + "\n";
    kernel_->WriteStderr(line.data(), line.size());
  };
  const OStatus sent =
      kernel_->SendForReply(self_, serviceManager, service_manager::kRegisterServiceEntrySelector,
                            &request, sizeof(request), report);
  if (sent != kRobotOK) report(sent, nullptr, 0);
}

// ---- robot API requests ----

void VirtualRobot::HandleOpen(const platform::IncomingMessage& message) {
  PrimitiveRecord reply{robot_wire::kPrimitiveType, kRobotBadRecord, kNoPrimitive};
  const auto request = ReadRecord<OpenPrimitiveRequest>(message);
  const size_t room = message.size > offsetof(OpenPrimitiveRequest, locator)
                          ? message.size - offsetof(OpenPrimitiveRequest, locator)
                          : 0;
  // The search is limited to the locator bytes that arrived. If 5 arrive with no zero among them,
  // length is 5, equal to room, and the request is refused as unterminated.
  const size_t length = strnlen(request.locator, std::min(room, sizeof(request.locator)));
  if (HasType(message, sizeof(uint32_t), robot_wire::kOpenType) && length < room &&
      length < sizeof(request.locator)) {
    const std::optional<int32_t> joint = JointOfLocator(std::string_view(request.locator, length));
    reply.status = joint ? kRobotOK : kRobotUnknownLocator;
    if (joint) reply.primitive = PrimitiveOf(*joint);
  }
  if (message.call != 0) (void)kernel_->Reply(message.call, &reply, sizeof(reply));
}

void VirtualRobot::HandleClose(const platform::IncomingMessage& message) {
  OStatus status = kRobotBadRecord;
  if (HasType(message, sizeof(PrimitiveRecord), robot_wire::kPrimitiveType)) {
    const auto request = ReadRecord<PrimitiveRecord>(message);
    // Closing changes no state: it checks only that the primitive names a joint, so closing twice
    // gives the same answer.
    status = JointOfPrimitive(request.primitive) ? kRobotOK : kRobotUnknownPrimitive;
  }
  ReplyStatus(message.call, status);
}

void VirtualRobot::HandleRecordList(const platform::IncomingMessage& message) {
  CommandRequest reply{};
  reply.type = robot_wire::kCommandType;
  reply.command = kNoCommand;
  // With no reply entry set, a malformed request is answered only through its call, if it has one.
  reply.replyOid = kNoObject;
  reply.replySelector = kNoSelector;
  reply.status = kRobotBadRecord;
  if (HasType(message, sizeof(RecordListRequest), robot_wire::kRecordListType)) {
    const auto request = ReadRecord<RecordListRequest>(message);
    reply.replyOid = request.replyOid;
    reply.replySelector = request.replySelector;
    reply.requestID = request.requestID;
    reply.status = kRobotOK;  // the records are taken; nothing to report
  }
  SendToReplyEntry(message, reply);
}

void VirtualRobot::HandleCommand(const platform::IncomingMessage& message) {
  CommandRequest reply{};
  // Requiring everything before data also keeps the subtraction below from wrapping.
  if (message.size < offsetof(CommandRequest, data)) {
    reply.type = robot_wire::kCommandType;
    reply.status = kRobotBadRecord;
  } else {
    CommandRequest request = ReadRecord<CommandRequest>(message);
    // Only the bytes that arrived count as data.
    if (request.dataSize > message.size - offsetof(CommandRequest, data)) request.dataSize = 0;
    reply = commands_.Execute(request);
  }
  if (message.call != 0) (void)kernel_->Reply(message.call, &reply, sizeof(reply));
}

void VirtualRobot::HandleAsyncCommand(const platform::IncomingMessage& message) {
  if (message.size < offsetof(CommandRequest, data))
    return ReplyStatus(message.call, kRobotBadRecord);
  CommandRequest request = ReadRecord<CommandRequest>(message);
  // A size larger than what arrived is dropped to 0, not trimmed: with 16 data bytes present, a
  // dataSize of 20 becomes 0, while 16 is kept.
  if (request.dataSize > message.size - offsetof(CommandRequest, data)) request.dataSize = 0;
  SendToReplyEntry(message, commands_.Execute(request));
}

void VirtualRobot::SendToReplyEntry(const platform::IncomingMessage& message,
                                    const CommandRequest& reply) {
  // A sender that waits on a call gets the record here and may get it again at its reply entry
  // below.
  if (message.call != 0) (void)kernel_->Reply(message.call, &reply, sizeof(reply));
  // The answer goes back to the asking object only, never to an entry of another.
  if (reply.replyOid != message.from || reply.replySelector == kNoSelector) return;
  (void)kernel_->Send(self_, reply.replyOid, reply.replySelector, &reply, sizeof(reply));
}

void VirtualRobot::ReplyStatus(platform::CallToken call, OStatus status) {
  // A call of 0 marks a message whose sender expects no reply.
  if (call == 0) return;
  const StatusReply reply{StatusReply::kType, status};
  (void)kernel_->Reply(call, &reply, sizeof(reply));
}

}  // namespace robot
