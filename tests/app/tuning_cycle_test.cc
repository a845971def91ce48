// The tuning cycle from launch to the power request, as the robot and the
// operator drive it.

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/angle_conversion.h"
#include "app/joint_tables.h"
#include "comm/subject.h"
#include "shm/rc_region.h"
#include "tests/app/trainer_fixture.h"

namespace {

// Drives the trainer through its cycle: launch, two posture moves, the console dialogue, a
// recorded step test and the power request. Progress comes from the robot's ready events: each one
// runs a step, and the dialogue is read inside that step, so answers must be typed before the
// event that consumes them. Sensor notifications fill the recording separately, which lets a test
// make it run late or lack a joint. Results are checked through the trainer's state, the
// notifications sent, the console text and the log lines.
constexpr const char* kQuestion = "LimbTrainer continue? (y/n) > ";
constexpr const char* kParameterPrompts =
    "jointIndex > pgain > igain > dgain > desiredValue [deg] > ";

class TuningCycleTest : public TrainerTest {
 protected:
  // Connects both channels with the robot ready, but leaves Launch to the test, which may want to
  // look at the launch itself.
  void SetUp() override {
    TrainerTest::SetUp();
    InitConnected();
  }

  std::string Menu() {
    std::string menu;
    for (const char* line : limb::kMenuLines) menu += line;
    return menu;
  }

  // Launch, the first sensor vector, then ready events until the question is due.
  void RunToQuestion() {
    // The sensor vector lists all joints, so a later step test finds a slot for whichever joint is
    // chosen. The way to the question takes 1 + 22 + 24 = 47 ready events; the limit of 100 only
    // keeps a stalled cycle from looping forever. The ASSERT leaves this helper, not the calling
    // test.
    Launch();
    SensorNotifyAllJoints();
    for (int i = 0; i < 100 && sut.state != LimbTrainer::kAskContinue; ++i) RobotReady();
    ASSERT_EQ(sut.state, LimbTrainer::kAskContinue);
  }

  // Ready events and sensor notifications, one each, until the test has ended.
  int RunTest() {
    // The notification goes first, so that the ready event already sees its frames when it decides
    // whether the recording is full. The returned count includes the event that ended the test.
    int events = 0;
    while (sut.state == LimbTrainer::kTestRunning && events < 200) {
      SensorNotifyAllJoints(1000 * events);
      RobotReady();
      ++events;
    }
    return events;
  }

  // An extra reference makes a region look as if the robot still had it. Each call must be paired
  // with GiveBothRegionsBack, or the trainer never gets a free region again.
  void HoldBothRegions() {
    for (RCRegion* r : sut.region) r->IncRef();
  }
  void GiveBothRegionsBack() {
    for (RCRegion* r : sut.region) r->DecRef();
  }
};

TEST_F(TuningCycleTest, LaunchWithoutAReadyRobotWaitsInStateOneButStartsTheSensorFlow) {
  // The fixture has already made the robot ready, so the base fixture is taken down and set up
  // again by hand. The steps of InitConnected then follow without the robot's ready message.
  TrainerTest::TearDown();
  TrainerTest::SetUp();
  Init();
  AttachRobot();
  ConnectSensor();
  Launch();
  EXPECT_EQ(sut.state, LimbTrainer::kHoldAtStart);
  EXPECT_TRUE(robot->Notifications().empty());
  ASSERT_EQ(robot->SensorReadies().size(), 1u);
  EXPECT_EQ(robot->SensorReadies()[0].value, ReadyOn);
  EXPECT_EQ(kernel->Replies().back(), fake::Words({2, 0}));
}

TEST_F(TuningCycleTest, LaunchWithAReadyRobotHoldsThePostureAtOnce) {
  Launch();
  EXPECT_EQ(sut.state, LimbTrainer::kStartFirstMove);
  ASSERT_EQ(robot->Notifications().size(), 1u);
  EXPECT_EQ(robot->SensorReadies().back().value, ReadyOn);
}

TEST_F(TuningCycleTest, ThePosturesTakeTwentyTwoAndTwentyFourReadyEventsAfterTheFirstStep) {
  Launch();
  RobotReady();  // state 2: gains and the first two vectors
  EXPECT_EQ(sut.state, LimbTrainer::kFirstMove);
  // The event before this loop has already sent the first two vectors in one notification, so 22
  // more complete the first move's 24. The second move sends one vector per event and needs all
  // 24.
  int firstMoveEvents = 0;
  while (sut.state == LimbTrainer::kFirstMove && firstMoveEvents < 50) {
    RobotReady();
    ++firstMoveEvents;
  }
  EXPECT_EQ(firstMoveEvents, 22);
  int secondMoveEvents = 0;
  while (sut.state == LimbTrainer::kSecondMove && secondMoveEvents < 50) {
    RobotReady();
    ++secondMoveEvents;
  }
  EXPECT_EQ(secondMoveEvents, 24);
  EXPECT_EQ(sut.state, LimbTrainer::kAskContinue);
  EXPECT_EQ(Console(), "");  // no prompt while the robot moves
}

TEST_F(TuningCycleTest, AWholeSessionRecordsOneTestAndEndsWithThePowerRequest) {
  RunToQuestion();
  // One event reads only the "y"; the next reads the five numbers in prompt order: joint choice 2,
  // gains 20, 2 and 3, target 45 degrees. The choice is a menu number, not a joint index: 2
  // selects joint 5.
  Type("y\n2\n20\n2\n3\n45\n");
  RobotReady();  // relax, question, hold
  EXPECT_EQ(sut.state, LimbTrainer::kAskTest);
  const size_t beforeSteps = robot->Notifications().size();
  RobotReady();  // gains, parameters, first step
  EXPECT_EQ(sut.state, LimbTrainer::kTestRunning);
  EXPECT_EQ(sut.jointIndex, 5);
  // The file name is asked for in the event that completes the recording, so it must be waiting
  // before RunTest begins.
  Type("response\n");
  const int events = RunTest();
  // Each notification adds 4 sensor frames, so 64 of them give 256. The commands reach 256 one
  // event earlier, because the first step was sent before RunTest; the 65th vector still goes out
  // but is not counted.
  EXPECT_EQ(events, 64);  // the last one only completes the recording
  EXPECT_EQ(sut.state, LimbTrainer::kAskContinue);
  EXPECT_EQ(sut.commandFrames, 256);
  EXPECT_EQ(sut.sensorFrames, 256);
  const std::vector<NotifyMessage> notes = robot->Notifications();
  EXPECT_EQ(notes.size() - beforeSteps, 65u);  // one vector per ready event of the test
  // A step vector carries only the joint under test, and its last frame has reached the typed
  // target.
  OCommandVectorData* step = robot->VectorOf(notes.back().items[0]);
  EXPECT_EQ(step->vectorInfo.dataCount, 1u);
  EXPECT_EQ(step->GetInfo(0)->primitive, RobotScript::RefOf(5));
  EXPECT_EQ(step->GetFrame(0, 3)->angle, limb::FrameValueOf(45.0));

  const std::string file = robot->writtenFiles["/RM/KINETA/MW/DATA/P/response"];
  // The file holds one line per recorded frame.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 256);

  Type("n\n");
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kIdle);
  const auto power = kernel->MessagesTo(robot->power, RobotScript::kPowerRequestSelector);
  ASSERT_EQ(power.size(), 1u);
  EXPECT_EQ(power[0].bytes.size(), 20u);
  EXPECT_EQ(fake::GetU32(power[0].bytes, 0), 0x40eu);
  EXPECT_EQ(fake::GetU16(power[0].bytes, 4), 4);
  EXPECT_EQ(fake::GetI32(power[0].bytes, 8), 10);
  EXPECT_EQ(fake::GetI32(power[0].bytes, 12), 0);
  EXPECT_EQ(power[0].bytes[16], 4);
  // The question appears twice, before and after the test, while menu and parameter prompts appear
  // once.
  EXPECT_EQ(Console(),
            std::string(kQuestion) + Menu() + kParameterPrompts + "filename > " + kQuestion);
  EXPECT_TRUE(LogLines().empty());

  // Idle: further ready events do nothing.
  const size_t sent = robot->Notifications().size();
  RobotReady();
  EXPECT_EQ(robot->Notifications().size(), sent);
}

TEST_F(TuningCycleTest, StepCommandsGoOnAtTwoHundredFiftySixWhileTheRecordingLags) {
  RunToQuestion();
  Type("y\n0\n1\n1\n1\n10\n");
  RobotReady();
  const size_t beforeSteps = robot->Notifications().size();
  RobotReady();
  // The first step and these 70 events make 71 vectors, yet commandFrames stops at 256. The test
  // cannot end on commands alone; it also waits for 256 sensor frames.
  for (int i = 0; i < 70; ++i) RobotReady();  // no sensor vector arrives meanwhile
  EXPECT_EQ(sut.state, LimbTrainer::kTestRunning);
  EXPECT_EQ(sut.commandFrames, 256);
  EXPECT_EQ(robot->Notifications().size() - beforeSteps, 71u);
  Type("late\n");
  for (int i = 0; i < 64; ++i) SensorNotifyAllJoints();
  EXPECT_EQ(sut.sensorFrames, 256);
  // The notifications only fill the recording. Writing the file and leaving the test state need
  // one more ready event.
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kAskContinue);
  EXPECT_EQ(robot->writtenFiles.count("/RM/KINETA/MW/DATA/P/late"), 1u);
}

TEST_F(TuningCycleTest, WithoutAFreeRegionAReadyEventDoesNothingAndNoDialogueRepeats) {
  RunToQuestion();
  HoldBothRegions();
  // The check for a free region must come before the dialogue. Otherwise the question would be
  // printed and an answer consumed in an event that cannot send the hold.
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kAskContinue);
  EXPECT_EQ(Console(), "");
  GiveBothRegionsBack();
  Type("y\n");
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kAskTest);
  EXPECT_EQ(Console(), kQuestion);
}

TEST_F(TuningCycleTest, TheFirstMoveWaitsUntilBothRegionsAreFree) {
  Launch();
  ASSERT_EQ(sut.state, LimbTrainer::kStartFirstMove);
  // The first step writes two vectors into one notification, so a single free region is not
  // enough. The gains wait as well, so a retried step does not send them twice.
  sut.region[1]->IncRef();
  const size_t commands = robot->Commands().size();
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kStartFirstMove);
  EXPECT_EQ(robot->Commands().size(), commands);  // not even the gains
  sut.region[1]->DecRef();
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kFirstMove);
  EXPECT_EQ(robot->Notifications().back().count, 2);
}

TEST_F(TuningCycleTest, NoVectorIsWrittenWhileTheRobotStillHoldsIt) {
  Launch();
  // The robot keeps every region it gets: after the hold and two move steps
  // nothing may be written any more.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(kernel->Deliver(5, robot->ReadyMessageKeepingAll(ReadyOn), robot->robot));
  }
  // The hold sent at launch still occupies one region, so the step that needs both cannot start,
  // however many ready events arrive. The next RobotReady returns the regions and the move begins.
  EXPECT_EQ(sut.state, LimbTrainer::kStartFirstMove);
  RobotReady();
  EXPECT_EQ(sut.state, LimbTrainer::kFirstMove);
}

TEST_F(TuningCycleTest, HaltFreezesTheCycleAndStopsTheSensorFlow) {
  RunToQuestion();
  Halt();
  EXPECT_EQ(sut.state, LimbTrainer::kIdle);
  EXPECT_EQ(robot->SensorReadies().back().value, ReadyOff);
  EXPECT_EQ(kernel->Replies().back(), fake::Words({2, 0}));
  // Nothing was printed on the way to the question, so an empty console shows that this event did
  // not ask it.
  RobotReady();
  EXPECT_EQ(Console(), "");
}

TEST_F(TuningCycleTest, ALaunchAfterHaltGoesThroughBothPosturesAgain) {
  RunToQuestion();
  Halt();
  // This event hands back the regions sent before the halt while the idle trainer sends nothing
  // new, so the relaunch can hold the posture at once.
  RobotReady();
  const size_t before = robot->Notifications().size();
  Launch();
  EXPECT_EQ(sut.state, LimbTrainer::kStartFirstMove);
  EXPECT_EQ(sut.firstMove.counter, -1);
  EXPECT_EQ(sut.secondMove.counter, -1);
  int events = 0;
  while (sut.state != LimbTrainer::kAskContinue && events < 100) {
    RobotReady();
    ++events;
  }
  // These 47 events go with 48 notifications: one for the hold at launch, 23 for the first move,
  // whose first carries two vectors, and 24 for the second.
  EXPECT_EQ(events, 1 + 22 + 24);
  // The hold, then 24 vectors for each move.
  EXPECT_EQ(robot->Notifications().size() - before, 1u + 23u + 24u);
  EXPECT_EQ(sut.firstMove.counter, 24);
  EXPECT_EQ(sut.secondMove.counter, 24);
}

// A test that ends without data sends no command, so no ready message will
// follow: the question comes in the same ready event, and the cycle goes on.
TEST_F(TuningCycleTest, AJointWithoutASensorSlotEndsTheTestAndAsksAgainAtOnce) {
  Launch();
  SensorNotify({0, 1, 2, 3});  // no slot for joint 5
  for (int i = 0; i < 100 && sut.state != LimbTrainer::kAskContinue; ++i) RobotReady();
  Type("y\n2\n1\n1\n1\n10\n");
  RobotReady();
  (void)Console();
  // Taken after the hold that follows "y", so that any step command would show up as a difference.
  // The next event reads the five numbers, finds no slot, logs it, asks again and reads the "n",
  // all in one go.
  const size_t sent = robot->Notifications().size();
  Type("n\n");
  RobotReady();
  const std::string console = Console();
  EXPECT_EQ(console.substr(console.size() - std::string(kQuestion).size()), kQuestion);
  EXPECT_EQ(console.find("filename > "), std::string::npos);
  EXPECT_EQ(robot->Notifications().size(), sent);  // no step command
  EXPECT_EQ(robot->PowerRequests(), 1u);
  EXPECT_EQ(sut.state, LimbTrainer::kIdle);
  ASSERT_EQ(LogLines().size(), 1u);
}

TEST_F(TuningCycleTest, ATestWhoseSensorSlotTurnsOutMissingEndsAtTheNextReadyEventAndAsksAgain) {
  Launch();
  // No sensor notification has arrived so far, so a missing slot cannot be known yet and the test
  // is allowed to start.
  for (int i = 0; i < 100 && sut.state != LimbTrainer::kAskContinue; ++i) RobotReady();
  Type("y\n2\n1\n1\n1\n10\n");
  RobotReady();
  RobotReady();  // the slot table is not built yet: the test starts
  ASSERT_EQ(sut.state, LimbTrainer::kTestRunning);
  SensorNotify({0, 1});
  (void)Console();
  const size_t sent = robot->Notifications().size();
  Type("y\n");
  RobotReady();
  EXPECT_EQ(Console(), kQuestion);
  EXPECT_EQ(sut.state, LimbTrainer::kAskTest);
  // The hold of the "y" answer is a command, so the robot's ready follows.
  EXPECT_EQ(robot->Notifications().size(), sent + 1);
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(TuningCycleTest, WithoutAResponseLogTheTestEndsBeforeItsParametersAreAskedAndAsksAgain) {
  RunToQuestion();
  // Clearing the pointer is what tells the trainer that there is no log. The second event then
  // ends the test before any parameter prompt and goes straight to the question, which takes the
  // "n".
  std::free(sut.sensorLog);
  sut.sensorLog = nullptr;
  Type("y\nn\n");
  RobotReady();
  RobotReady();
  EXPECT_EQ(Console(), std::string(kQuestion) + kQuestion);
  EXPECT_EQ(sut.state, LimbTrainer::kIdle);
  EXPECT_EQ(robot->PowerRequests(), 1u);
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(TuningCycleTest, TheEndOfConsoleInputStopsTheCycleWithoutPoweringOff) {
  RunToQuestion();
  // The end of input is not taken as "n": the cycle goes idle with a log line but sends no power
  // request, and a later event does not repeat the question.
  RobotReady();  // nothing typed
  EXPECT_EQ(sut.state, LimbTrainer::kIdle);
  EXPECT_EQ(robot->PowerRequests(), 0u);
  EXPECT_EQ(LogLines().size(), 1u);
  RobotReady();
  EXPECT_EQ(Console(), kQuestion);
}

}  // namespace
