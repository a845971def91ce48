// The probe's cycle: to the posture, then the dialogue and a test, again and
// again, each step at a ready message of the robot.

#include <cstdio>

#include "comm/observer.h"
#include "comm/subject.h"
#include "framework/robot_api.h"
#include "framework/system_log.h"
#include "kernel/kernel_status.h"
#include "probe/joint_probe.h"
#include "probe/probe_prompts.h"

using Outcome = probe::ResponseRecorder::Outcome;

OStatus JointProbe::DoLaunch(const OLifecycleEvent& /*event*/) {
  if (!HasChannelEnds()) return kernel::kErrorNoMemory;
  if (subject[0]->ReadyObserverCount() == 1 && CountIdleRegions() >= 1) {
    (void)HoldCurrentPosture();
    state = kStartMove;
  } else {
    state = kHoldAtStart;
  }
  (void)observer[0]->SendReady(ReadyOn);
  return 0;
}

// A test cut short by Halt is not saved: what it recorded is dropped with it.
OStatus JointProbe::DoHalt(const OLifecycleEvent& /*event*/) {
  state = kIdle;
  if (!HasChannelEnds()) return kernel::kErrorNoMemory;
  (void)subject[0]->DropPending();
  (void)observer[0]->SendReady(ReadyOff);
  return 0;
}

void JointProbe::Ready(const ReadyInfo& /*info*/) {
  // Nothing is ever written into a vector the robot still holds: a step
  // waits for a free region.
  if (state == kIdle || CountIdleRegions() < 1) return;
  RunState();
}

void JointProbe::RunState() {
  switch (state) {
    case kHoldAtStart:
      if (HoldCurrentPosture()) state = kStartMove;
      break;
    case kStartMove:
      SetDefaultGains();
      StartMove();
      (void)SendMoveStep();
      state = kMoving;
      break;
    case kMoving:
      if (SendMoveStep()) state = kAskTest;
      break;
    case kAskTest:
      if (!RunDialogue()) {
        (void)SystemLog(kLogError, "JointProbe::Ready() : console input ended.");
        state = kIdle;
        return;
      }
      if (!StartTest()) AskAgain();
      break;
    case kTestRunning:
      if (outcome_ != Outcome::kRecording) return FinishTest();
      (void)SendTestVector();
      break;
    default:
      break;
  }
}

// False, with a line saying why, when the test cannot run.
bool JointProbe::StartTest() {
  const int joint = answers_.joint;
  if (recording == nullptr || !sensorIndexReady || sensorIndex[joint] < 0) {
    (void)SystemLog(kLogNote, "%s cannot be probed: %s; nothing is run", probe::kJointNames[joint],
                    recording == nullptr ? "the probe has no room for a recording"
                                         : "the robot reports no frames of it");
    return false;
  }
  SetDefaultGains();
  ApplyTestGains();
  recorder_.Start(answers_.plan, holdDeg_[joint]);
  outcome_ = Outcome::kRecording;
  nextFrame_ = -probe::ResponseRecorder::kLeadFrames;
  NoteTestStart();
  (void)observer[0]->SendReady(ReadyOn);
  (void)SendTestVector();
  state = kTestRunning;
  return true;
}

// The recording is saved before the default gains come back: the run journal
// labels the file with the gains the joint has when it is closed.
void JointProbe::FinishTest() {
  (void)SendHold();
  const char* joint = probe::kJointNames[answers_.joint];
  switch (outcome_) {
    case Outcome::kComplete:
      SaveRecording();
      break;
    case Outcome::kClamped:
      (void)SystemLog(kLogNote,
                      "the robot played another reference than the probe's for %s: its stops "
                      "cut the test short (they may be narrower than the robot as built); "
                      "nothing is saved",
                      joint);
      break;
    case Outcome::kNoReference:
      (void)SystemLog(
          kLogNote, "the robot did not play the probe's reference for %s; nothing is saved", joint);
      break;
    case Outcome::kFull:
    case Outcome::kRecording:
    default:
      (void)SystemLog(kLogNote, "the recording of %s ran out of room; nothing is saved", joint);
      break;
  }
  SetDefaultGains();
  AskAgain();
}

// Asked in the entry that ended the test, so the next test starts at once.
// The end of the console input is taken as "n": nobody is left to probe.
void JointProbe::AskAgain() {
  state = kIdle;
  for (;;) {
    (void)ConsolePrint("%s", probe::kAgainPrompt);
    char line[80];
    const Line read = ReadLine(line, sizeof line);
    if (read == Line::kEnded) return PowerOff();
    if (read != Line::kRead) continue;
    if (line[0] == 'n' && line[1] == '\0') return PowerOff();
    if (line[0] != 'y' || line[1] != '\0') continue;
    if (!RunDialogue()) {
      (void)SystemLog(kLogError, "JointProbe::Ready() : console input ended.");
      return;
    }
    if (StartTest()) return;
  }
}

void JointProbe::PowerOff() {
  (void)KINETA::SendPowerRequest(PowerRequest(robot_wire::kPowerCodeOff));
  state = kIdle;
}
