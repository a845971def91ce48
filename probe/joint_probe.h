#pragma once
// JointProbe: the probe module's one object. It holds the robot in a standing
// posture and, at the operator's request, drives one joint's reference with a
// sine dwell, a chirp or a relay about the angle it holds, records the
// joint's response frame by frame for as long as the test needs and saves it
// as a CSV data file on the robot's medium.
//
// Work is paced by the virtual robot: each ready message on the command
// channel lets the object send the next command vector (Ready), each sensor
// notification feeds the recording (Notify). The console dialogue blocks
// inside Ready, between tests, while the robot holds the posture.

#include <cstdint>
#include <cstdio>

#include "framework/object.h"
#include "probe/probe_joints.h"
#include "probe/probe_plan.h"
#include "probe/response_recorder.h"
#include "wire/vector_records.h"

class OSubject;
class OObserver;
class RCRegion;
class ReadyInfo;
class NotifyInfo;

class JointProbe : public OObject {
 public:
  // The entries of its two channel ends, after the four lifecycle entries.
  static constexpr Selector kControlSelector = 4;
  static constexpr Selector kReadySelector = 5;
  static constexpr Selector kConnectSelector = 6;
  static constexpr Selector kNotifySelector = 7;

  // Frames of a command slot; a move to the posture is kMoveVectors of them.
  static constexpr int32_t kRampFrames = 16;
  static constexpr int32_t kMoveVectors = 16;
  // Frames a sine or chirp vector carries: 32 ms of slack for the answer to
  // each ready message. The relay sends one frame at a time, so each switch
  // reaches the joint as soon as the robot can play it.
  static constexpr int32_t kShapedFrames = 4;
  static constexpr int32_t kRelayFrames = 1;
  // The longest file name the probe takes (the path must fit 128 bytes).
  static constexpr int kFileNameMax = 63;

  enum : int32_t {
    kIdle = 0,
    kHoldAtStart = 1,
    kStartMove = 2,
    kMoving = 3,
    kAskTest = 4,
    kTestRunning = 5,
  };

  JointProbe();
  ~JointProbe() override;

  [[nodiscard]] OStatus DoInit(const OLifecycleEvent& event) override;
  [[nodiscard]] OStatus DoLaunch(const OLifecycleEvent& event) override;
  [[nodiscard]] OStatus DoHalt(const OLifecycleEvent& event) override;
  [[nodiscard]] OStatus DoTeardown(const OLifecycleEvent& event) override;

  // Entry methods, run by the channel stubs after the library handler.
  void Ready(const ReadyInfo& info);
  void Notify(const NotifyInfo& info);

  // The first command region held by this object alone, or null.
  RCRegion* PickIdleRegion() const;

  OSubject* subject[1];
  OObserver* observer[1];
  int32_t state;
  PrimitiveRef jointRefs[probe::kJointCount];
  RCRegion* region[probe::kCommandRegionCount];
  bool sensorIndexReady;
  int32_t sensorIndex[probe::kJointCount];
  // The recording's rows, allocated once by DoInit (null when the heap had no
  // room); they live until the module ends.
  probe::RecordedRow* recording;

 private:
  enum class Line { kRead, kTooLong, kEnded };

  // What the operator asked for; a test after "probe again" starts from the
  // answers of the one before.
  struct Answers {
    int joint = -1;
    uint16_t pgain = 0;
    uint16_t igain = 0;
    uint16_t dgain = 0;
    probe::TestPlan plan{};
    char fileName[kFileNameMax + 1] = {};
  };

  // lifecycle
  bool CreateChannelEnds();
  bool HasChannelEnds() const { return subject[0] != nullptr && observer[0] != nullptr; }
  void OpenPrimitives();
  void CreateCommandVectors();
  void AllocateRecording();
  int CountIdleRegions() const;

  // commands
  bool WriteSlot(RCRegion* target, int joint, int32_t frames, const int32_t* values);
  void SendRegion(RCRegion* target);
  void SetDefaultGains();
  void ApplyTestGains();
  double CurrentAngleOf(int joint);
  bool HoldCurrentPosture();
  void StartMove();
  bool SendMoveStep();
  bool SendTestVector();
  bool SendHold();

  // dialogue
  Line ReadLine(char* buffer, int size);
  bool Ask(const char* prompt, const char* fallback, char* answer, int size);
  static void Refuse(const char* why);
  bool AskJoint(Answers& next);
  bool AskGain(const char* format, uint16_t fallback, uint16_t* gain);
  bool AskTestKind(Answers& next);
  bool AskAmplitude(Answers& next);
  bool AskFrequencies(Answers& next);
  bool AskChirp(Answers& next);
  bool AskFileName(char* name, const char* fallback);
  bool RunDialogue();

  // tuning cycle
  void RunState();
  bool StartTest();
  void FinishTest();
  void AskAgain();
  void PowerOff();

  // recording
  void BuildSensorIndex(const NotifyInfo& info);
  probe::ResponseRecorder::Outcome RecordFrames(const NotifyInfo& info);
  void NoteTestStart() const;
  void SaveRecording();

  Answers answers_{};
  bool asked_ = false;  // a test was asked for before
  probe::ResponseRecorder recorder_{};
  probe::ResponseRecorder::Outcome outcome_ = probe::ResponseRecorder::Outcome::kRecording;
  int32_t nextFrame_ = 0;  // the test frame the next command vector starts with
  // The angle each joint was last commanded to, and its frame value.
  double holdDeg_[probe::kJointCount] = {};
  int32_t hold_[probe::kJointCount] = {};
  // The move to the posture: start angles and the vectors sent so far.
  double moveStart_[probe::kJointCount] = {};
  int32_t moveSent_ = 0;
};

// The module's one object, defined in the module's globals unit.
extern JointProbe jointProbe;
