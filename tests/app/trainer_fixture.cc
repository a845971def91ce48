/*
 * Gives each test a freshly built trainer on a reset fake kernel and drives it through its entry
 * table. SetUp resets the kernel and the module's globals before it creates the scripted peers,
 * and TearDown releases what the trainer allocated before it drops them. The step methods deliver
 * one message each, and InitConnected chains them into the order a working connection needs. Log
 * records and dialogue share one console stream: Console takes the new text and returns the
 * dialogue, while LogLines picks the records out of everything printed so far.
 */
#include "tests/app/trainer_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/file_service_client.h"
#include "framework/power_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "framework/stdio_streams.h"
#include "framework/system_log.h"
#include "framework/virtual_robot_proxy.h"
#include "shm/rc_region.h"
#include "wire/lifecycle_message.h"

namespace {

constexpr Selector kInit = lifecycle::kInitSelector;
constexpr Selector kLaunch = lifecycle::kLaunchSelector;
constexpr Selector kHalt = lifecycle::kHaltSelector;
constexpr Selector kControl = LimbTrainer::kControlSelector;
constexpr Selector kReady = LimbTrainer::kReadySelector;
constexpr Selector kConnect = LimbTrainer::kConnectSelector;
constexpr Selector kNotify = LimbTrainer::kNotifySelector;

fake::Bytes EmptyLifecycleMessage() {
  return fake::Words({0, 0, 0});
}

// The module runtime makes stdin the console descriptor; here only stdin, so
// the test runner's own output stays on the terminal. Unbuffered, so no line
// outlives the test that typed it.
void AttachConsoleInput() {
  static FILE* input = nullptr;
  // Closes the stream of the previous test, so its unread input and its descriptor do not carry
  // over.
  if (input != nullptr) (void)std::fclose(input);
  input = OpenClientStream(0, "r");
  ASSERT_NE(input, nullptr);
  std::setvbuf(input, nullptr, _IONBF, 0);
  stdin = input;
}

}  // namespace

void TrainerTest::SetUp() {
  kernel = &fake::FakeKernel::Get();
  kernel->Reset();
  ResetSystemLogState();
  // Object IDs belong to the kernel that was just reset, so the cached ones are dropped and must
  // be looked up again.
  serviceManagerProxy.oid = kNoObject;
  virtualRobotProxy.oid = kNoObject;
  powerManagerProxy = OPowerManagerProxy();
  fileServiceClient.~FileServiceClient();
  new (&fileServiceClient) FileServiceClient();
  AttachConsoleInput();
  // Destroyed and rebuilt in the same storage, so references to the global, such as the one
  // ModuleObject returns, stay valid.
  limbTrainer.~LimbTrainer();
  new (&limbTrainer) LimbTrainer();
  kernel->UseEntryTable(entryTable);
  // Comes after the kernel reset because the script registers its objects and replies there.
  robot = std::make_unique<RobotScript>();
}

// The object frees nothing by design (its ends live as long as the module);
// the tests give everything back so each starts clean.
void TrainerTest::ReleaseTrainer() {
  delete sut.subject[0];
  delete sut.observer[0];
  // Taken by reference so that the array entry itself is cleared. Regions are reference counted,
  // so the trainer's share is given up with DecRef and not with delete.
  for (RCRegion*& r : sut.region) {
    if (r != nullptr) r->DecRef();
    r = nullptr;
  }
  std::free(sut.sensorLog);
  sut.subject[0] = nullptr;
  sut.observer[0] = nullptr;
  sut.sensorLog = nullptr;
}

// The kernel's reply handlers point into the script, so it is dropped only once the trainer has
// been released.
void TrainerTest::TearDown() {
  ReleaseTrainer();
  robot.reset();
}

void TrainerTest::Init() {
  ASSERT_TRUE(kernel->Deliver(kInit, EmptyLifecycleMessage(), kNoObject));
}
void TrainerTest::Launch() {
  ASSERT_TRUE(kernel->Deliver(kLaunch, EmptyLifecycleMessage(), kNoObject));
}
void TrainerTest::Halt() {
  ASSERT_TRUE(kernel->Deliver(kHalt, EmptyLifecycleMessage(), kNoObject));
}

void TrainerTest::AttachRobot() {
  ASSERT_TRUE(kernel->Deliver(kControl, robot->AttachMessage(), robot->robot));
}

void TrainerTest::ConnectSensor() {
  ASSERT_TRUE(kernel->Deliver(kConnect, robot->ConnectMessage(), robot->services));
}

// The trainer has to be initialised before its peers can reach it. The closing ready message gives
// back the handles the robot has received up to then.
void TrainerTest::InitConnected() {
  Init();
  AttachRobot();
  ConnectSensor();
  RobotReady();
}

void TrainerTest::RobotReady(int32_t value) {
  ASSERT_TRUE(kernel->Deliver(kReady, robot->ReadyMessageReturningAll(value), robot->robot));
}

void TrainerTest::SensorNotify(const std::vector<int>& joints, int32_t firstAngle) {
  ASSERT_TRUE(
      kernel->Deliver(kNotify, robot->SensorNotification(joints, firstAngle), robot->robot));
}

// Joints are listed in ascending order, so joint j always sits in slot j.
void TrainerTest::SensorNotifyAllJoints(int32_t firstAngle) {
  std::vector<int> joints;
  for (int j = 0; j < limb::kJointCount; ++j) joints.push_back(j);
  SensorNotify(joints, firstAngle);
}

namespace {

// A log record printed without a logger: "[oid:%08x,prio:%ld] %s\n".
bool LogRecordAt(const std::string& text, size_t at, size_t* end) {
  // On a mismatch end is left untouched, so callers may use it only after a true result.
  if (text.compare(at, 5, "[oid:") != 0) return false;
  *end = text.find('\n', at);
  // A last record without a line end runs to the end of the text.
  if (*end == std::string::npos) *end = text.size();
  return true;
}

}  // namespace

// Taking the output empties it, so each call returns only what was printed since the one before;
// the full text is kept in taken_ for LogLines. A record is dropped together with its line end,
// even when it follows a prompt on the same line: "filename > [oid:...] x\nfilename > " becomes
// "filename > filename > ".
std::string TrainerTest::Console() {
  const std::string text = kernel->TakeConsoleOutput();
  taken_ += text;
  std::string dialogue;
  for (size_t at = 0; at < text.size();) {
    size_t end = 0;
    if (LogRecordAt(text, at, &end)) {
      at = end + 1;
    } else {
      dialogue += text[at++];
    }
  }
  return dialogue;
}

// Joins the text already taken with the text still waiting, so the result does not depend on
// earlier calls to Console, and calling it consumes nothing.
std::vector<std::string> TrainerTest::LogLines() const {
  const std::string text = taken_ + kernel->ConsoleOutput();
  std::vector<std::string> lines;
  for (size_t at = text.find("[oid:"); at != std::string::npos; at = text.find("[oid:", at + 1)) {
    size_t end = 0;
    (void)LogRecordAt(text, at, &end);
    const std::string record = text.substr(at, end - at);
    const size_t prefixEnd = record.find(",prio:1] ");
    // Only records of priority 1 count. The 9 skipped characters are the length of ",prio:1] ",
    // which leaves the bare message.
    if (prefixEnd != std::string::npos) lines.push_back(record.substr(prefixEnd + 9));
  }
  return lines;
}
