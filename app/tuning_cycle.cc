// The tuning cycle: eight states advanced by the robot's ready messages.

#include "app/limb_trainer.h"
#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/robot_api.h"
#include "framework/system_log.h"
#include "kernel/kernel_status.h"

namespace {}  // namespace

OStatus LimbTrainer::DoLaunch(const OLifecycleEvent& /*event*/) {
  if (!HasChannelEnds()) return kernel::kErrorNoMemory;
  RearmMoves();
  testFault_ = false;
  if (subject[0]->ReadyObserverCount() == 1 && CountIdleRegions() >= 1) {
    (void)HoldCurrentPosture();
    state = kStartFirstMove;
  } else {
    state = kHoldAtStart;
  }
  (void)observer[0]->SendReady(ReadyOn);
  return 0;
}

OStatus LimbTrainer::DoHalt(const OLifecycleEvent& /*event*/) {
  state = kIdle;
  if (!HasChannelEnds()) return kernel::kErrorNoMemory;
  (void)subject[0]->DropPending();
  (void)observer[0]->SendReady(ReadyOff);
  return 0;
}

void LimbTrainer::Ready(const ReadyInfo& /*info*/) {
  // A state acts only when the regions it will fill are free, so nothing is
  // ever written into a vector the robot still holds; otherwise it waits.
  if (CountIdleRegions() < RegionsNeeded()) return;
  RunState();
}

int LimbTrainer::RegionsNeeded() const {
  switch (state) {
    case kIdle:
      return 0;
    case kStartFirstMove:
      return firstMove.counter == -1 ? 2 : 1;
    default:
      return 1;
  }
}

void LimbTrainer::RunState() {
  switch (state) {
    case kHoldAtStart:
      (void)HoldCurrentPosture();
      state = kStartFirstMove;
      break;
    case kStartFirstMove:
      SetDefaultGains();
      (void)MoveToFirstPosture();
      state = kFirstMove;
      break;
    case kFirstMove:
      if (MoveToFirstPosture()) state = kSecondMove;
      break;
    case kSecondMove:
      if (MoveToSecondPosture()) state = kAskContinue;
      break;
    case kAskContinue:
      StepAskContinue();
      break;
    case kAskTest:
      StepAskTest();
      break;
    case kTestRunning:
      StepTestRunning();
      break;
    default:
      break;
  }
}

void LimbTrainer::StepAskContinue() {
  RelaxLegs();
  switch (AskYesNoAnswer("LimbTrainer continue? (y/n) > ")) {
    case Answer::kYes:
      (void)HoldCurrentPosture();
      state = kAskTest;
      break;
    case Answer::kNo:
      (void)KINETA::SendPowerRequest(PowerRequest(robot_wire::kPowerCodeOff));
      state = kIdle;
      break;
    case Answer::kNoInput:
      // Nobody is left to answer: stop rather than prompt at every ready event.
      (void)SystemLog(1, "LimbTrainer::Ready() : console input ended.");
      state = kIdle;
      break;
  }
}

void LimbTrainer::StepAskTest() {
  SetDefaultGains();
  testFault_ = false;
  if (sensorLog == nullptr) {
    EndTestWithoutData("no response log");
    return AskAgainAfterFault();
  }
  AskParameters();
  if (sensorIndexReady && sensorIndex[jointIndex] < 0) {
    EndTestWithoutData("no sensor frames for the joint under test");
    return AskAgainAfterFault();
  }
  (void)observer[0]->SendReady(ReadyOn);
  (void)SendStepCommand();
  state = kTestRunning;
}

void LimbTrainer::StepTestRunning() {
  if (testFault_) return AskAgainAfterFault();
  if (SendStepCommand()) {
    SaveData();
    state = kAskContinue;
  }
}

// A test that ended without data sends no command, so the robot has nothing
// to answer with a ready message: the question is asked in this entry.
void LimbTrainer::AskAgainAfterFault() {
  state = kAskContinue;
  StepAskContinue();
}
