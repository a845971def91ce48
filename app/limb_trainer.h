#pragma once
// LimbTrainer: the tuning module's one object. It opens every joint, keeps two
// command vectors, brings the robot through two postures and then, at the
// operator's request, steps one leg joint with typed gains, records its response
// and writes it to a data file.
//
// Work is paced by the virtual robot: each ready message on the command channel
// advances the tuning cycle by at most one step (Ready), each sensor notification
// feeds the recording (Notify). The console dialogue blocks inside Ready.
//
// The fields are plain and public, in the order and with the names the rest of
// the module (and its tests) rely on.

#include <cstdint>
#include <cstdio>

#include "app/joint_tables.h"
#include "framework/object.h"
#include "wire/vector_records.h"

class OSubject;
class OObserver;
class RCRegion;
class ReadyInfo;
class NotifyInfo;

class LimbTrainer : public OObject {
 public:
  static constexpr int32_t kLogFrames = 256;
  static constexpr int32_t kLogFrameSize = 16;
  static constexpr int32_t kLogSize = kLogFrames * kLogFrameSize;
  static constexpr int32_t kMoveSteps = 24;
  static constexpr int32_t kFramesPerStep = 4;
  static constexpr int32_t kRampFrames = 16;  // frames of a full-body command slot

  // The entries of its two channel ends, after the four lifecycle entries.
  static constexpr Selector kControlSelector = 4;
  static constexpr Selector kReadySelector = 5;
  static constexpr Selector kConnectSelector = 6;
  static constexpr Selector kNotifySelector = 7;

  // States of the tuning cycle.
  enum : int32_t {
    kIdle = 0,
    kHoldAtStart = 1,
    kStartFirstMove = 2,
    kFirstMove = 3,
    kSecondMove = 4,
    kAskContinue = 5,
    kAskTest = 6,
    kTestRunning = 7,
  };

  LimbTrainer();
  ~LimbTrainer() override;

  [[nodiscard]] OStatus DoInit(const OLifecycleEvent& event) override;
  [[nodiscard]] OStatus DoLaunch(const OLifecycleEvent& event) override;
  [[nodiscard]] OStatus DoHalt(const OLifecycleEvent& event) override;
  [[nodiscard]] OStatus DoTeardown(const OLifecycleEvent& event) override;

  // Entry methods, run by the channel stubs after the library handler.
  void Ready(const ReadyInfo& info);
  void Notify(const NotifyInfo& info);

  // The first command region held by this object alone, or null.
  RCRegion* PickIdleRegion() const;

  // Joint commands and gains. Angles in degrees.
  // Slot `jointIndex`: 16 frames from `start` toward `end` (the last is 15/16 of the way).
  void SetRamp(RCRegion* region, int jointIndex, double start, double end);
  // Slot 0: four frames at `angle` for the joint under test.
  void SetStep(RCRegion* region, int jointIndex, double angle);
  void SetDefaultGains();
  void RelaxLegs();
  // Commands every joint to stay where it is; false when no command region is
  // idle, so nothing was sent.
  bool HoldCurrentPosture();
  // One step of a 24-step move; true once the move is complete.
  bool MoveToFirstPosture();
  bool MoveToSecondPosture();
  // True once 256 frames are both commanded and recorded.
  bool SendStepCommand();

  // Console dialogue.
  // Automatic base; a line without digits is 0; saturates at the 32-bit limits.
  int32_t AskInt(const char* prompt);
  // Tells the operator that an answer to a number prompt was not a number.
  static void NoteNotANumber(const char* line, int32_t value);
  // Asks until the answer is exactly "y" or "n"; false also once input has ended.
  bool AskYesNo(const char* prompt);
  void AskParameters();

  // Asks for a file name and writes the 256 logged frames to the data folder.
  void SaveData();

  // Fields.
  OSubject* subject[1];
  OObserver* observer[1];
  int32_t state;
  int32_t jointIndex;
  uint16_t pgain;
  uint16_t igain;
  uint16_t dgain;
  int32_t desiredValue;
  int32_t commandFrames;
  int32_t sensorFrames;
  PrimitiveRef jointRefs[limb::kJointCount];
  RCRegion* region[limb::kCommandRegionCount];
  uint8_t* sensorLog;
  bool sensorIndexReady;
  int32_t sensorIndex[limb::kJointCount];

  // State of one full-body move, kept for the object's life. A step counter of
  // -1 means the move has not started (or was rearmed by a restart).
  struct Move {
    int32_t counter = -1;
    double current[limb::kJointCount] = {};
    double increment[limb::kJointCount] = {};
  };
  Move firstMove;
  Move secondMove;

 private:
  enum class Answer { kYes, kNo, kNoInput };

  // lifecycle
  // False when the heap had no room for them; the object then has no channel.
  bool CreateChannelEnds();
  bool HasChannelEnds() const { return subject[0] != nullptr && observer[0] != nullptr; }
  void OpenPrimitives();
  void CreateCommandVectors();
  void LayOutCommandVector(int index);
  void AllocateSensorLog();
  int CountIdleRegions() const;

  // commands
  void SendRegion(RCRegion* region);
  void SetDataCount(RCRegion* region, int32_t count);
  bool WriteSlot(RCRegion* region, int slot, int jointIndex, int32_t frames, const int32_t* values);
  double CurrentAngleOf(int jointIndex);
  void FillMoveStep(RCRegion* region, Move& move);
  bool StepMove(Move& move);
  void RearmMoves();

  // dialogue
  bool ReadLine(char* buffer, int size);
  Answer AskYesNoAnswer(const char* prompt);
  void AskJointIndex();
  bool AskFileName(char* name, int size);

  // tuning cycle
  int RegionsNeeded() const;
  void RunState();
  void StepAskContinue();
  void StepAskTest();
  void StepTestRunning();
  void EndTestWithoutData(const char* reason);
  void AskAgainAfterFault();

  // recording
  void BuildSensorIndex(const NotifyInfo& info);
  int32_t RecordFrames(const NotifyInfo& info);
  // False when a line could not be written.
  [[nodiscard]] bool WriteDataFile(std::FILE* file) const;

  // The angle last commanded per joint, used when reading the joint fails.
  double lastCommanded_[limb::kJointCount] = {};
  // Set when a test cannot record its response; the next ready event ends it.
  bool testFault_ = false;
};

// The module's one object, defined in the module's globals unit.
extern LimbTrainer limbTrainer;
