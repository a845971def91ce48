// Joint commands and gains: what the tuning object makes the robot do.

#include <cstring>

#include "app/angle_conversion.h"
#include "app/limb_trainer.h"
#include "comm/subject.h"
#include "framework/robot_api.h"
#include "shm/rc_region.h"

namespace {

constexpr double kRampFraction = 0.0625;  // one sixteenth of a step per frame
constexpr double kMoveDivisor = 24.0;

// Leg joints in the order their gains are switched off: right front, right
// rear, left front, left rear.
constexpr int kRelaxOrder[] = {3, 4, 5, 9, 10, 11, 6, 7, 8, 12, 13, 14};

OCommandVectorData* VectorOf(RCRegion* region) {
  return static_cast<OCommandVectorData*>(region->GetBase());
}

}  // namespace

void LimbTrainer::SetDataCount(RCRegion* target, int32_t count) {
  VectorOf(target)->vectorInfo.dataCount = static_cast<uint32_t>(count);
}

// The vector lies in a region the robot can see as well, so its slot and data
// offsets are checked against the region before anything is written through them.
bool LimbTrainer::WriteSlot(RCRegion* target, int slot, int joint, int32_t frames,
                            const int32_t* values) {
  if (joint < 0 || joint >= limb::kJointCount) return false;
  OCommandVectorData* vector = VectorOf(target);
  const uint64_t size = target->GetSize();
  const uint64_t infoEnd = uint64_t{vector_layout::SlotInfoOffset(static_cast<uint32_t>(slot))} +
                           vector_layout::kSlotInfoSize;
  if (static_cast<uint32_t>(slot) >= vector->vectorInfo.capacity || infoEnd > size) return false;
  SlotInfo* info = vector->GetInfo(static_cast<uint32_t>(slot));
  const uint32_t dataOffset = info->dataOffset;  // read once: the robot may write it
  if (frames < 0) return false;
  const uint64_t dataEnd =
      uint64_t{dataOffset} + uint64_t{vector_layout::kCommandFrameSize} * uint64_t(frames);
  if (dataOffset < vector_layout::kVectorInfoSize || dataEnd > size) return false;
  info->type = vector_layout::kJointAngleCommand;
  info->primitive = jointRefs[joint];
  info->frameCount = static_cast<uint32_t>(frames);
  if (values == nullptr) return true;
  auto* data = static_cast<uint8_t*>(target->GetBase()) + dataOffset;
  for (int32_t k = 0; k < frames; ++k) {
    std::memcpy(data + size_t{vector_layout::kCommandFrameSize} * static_cast<size_t>(k),
                &values[k], sizeof(int32_t));
  }
  return true;
}

void LimbTrainer::SetRamp(RCRegion* target, int joint, double start, double end) {
  int32_t values[kRampFrames];
  double last = start;
  for (int k = 0; k < kRampFrames; ++k) {
    last = start + ((end - start) * k) * kRampFraction;
    values[k] = limb::FrameValueOf(last);
  }
  if (WriteSlot(target, joint, joint, kRampFrames, values)) lastCommanded_[joint] = last;
}

void LimbTrainer::SetStep(RCRegion* target, int joint, double angle) {
  const int32_t value = limb::FrameValueOf(angle);
  const int32_t values[kFramesPerStep] = {value, value, value, value};
  if (WriteSlot(target, 0, joint, kFramesPerStep, values)) lastCommanded_[joint] = angle;
}

void LimbTrainer::SetDefaultGains() {
  for (int j = 0; j < limb::kJointCount; ++j) {
    const limb::GainRow& gains = limb::kDefaultGains[j];
    if (!gains.present) continue;
    (void)KINETA::SwitchJointGainOn(jointRefs[j]);
    (void)KINETA::ApplyJointGains(jointRefs[j], gains.pgain, gains.igain, gains.dgain, gains.param4,
                                  gains.param5, gains.param6);
  }
}

void LimbTrainer::RelaxLegs() {
  for (int j : kRelaxOrder) (void)KINETA::SwitchJointGainOff(jointRefs[j]);
}

void LimbTrainer::SendRegion(RCRegion* target) {
  (void)subject[0]->SetData(target);
  (void)subject[0]->NotifyAll();
}

// A failed read leaves no defined angle, so the joint is held where this
// object last commanded it (0 before its first command).
double LimbTrainer::CurrentAngleOf(int joint) {
  JointReading reading{};
  if (KINETA::ReadJointState(jointRefs[joint], &reading) != 0) return lastCommanded_[joint];
  return limb::DegreesOf(reading.angle);
}

bool LimbTrainer::HoldCurrentPosture() {
  RCRegion* target = PickIdleRegion();
  if (target == nullptr) return false;
  SetDataCount(target, limb::kJointCount);
  for (int j = 0; j < limb::kJointCount; ++j) {
    const double angle = CurrentAngleOf(j);
    SetRamp(target, j, angle, angle);
  }
  SendRegion(target);
  return true;
}

void LimbTrainer::FillMoveStep(RCRegion* target, Move& move) {
  for (int j = 0; j < limb::kJointCount; ++j) {
    SetRamp(target, j, move.current[j], move.current[j] + move.increment[j]);
    move.current[j] += move.increment[j];
  }
  ++move.counter;
}

// One sent step of a started move; a complete move never steps again.
bool LimbTrainer::StepMove(Move& move) {
  if (move.counter >= kMoveSteps) return true;
  RCRegion* target = PickIdleRegion();
  if (target == nullptr) return false;
  FillMoveStep(target, move);
  SendRegion(target);
  return move.counter == kMoveSteps;
}

bool LimbTrainer::MoveToFirstPosture() {
  if (firstMove.counter == -1) {
    for (int j = 0; j < limb::kJointCount; ++j) {
      firstMove.current[j] = CurrentAngleOf(j);
      firstMove.increment[j] = (limb::kFirstPosture[j] - firstMove.current[j]) / kMoveDivisor;
    }
    firstMove.counter = 0;
    // The first vector is only queued, so the robot gets two with one notification.
    RCRegion* target = PickIdleRegion();
    if (target != nullptr) {
      FillMoveStep(target, firstMove);
      (void)subject[0]->SetData(target);
    }
  }
  return StepMove(firstMove);
}

bool LimbTrainer::MoveToSecondPosture() {
  if (secondMove.counter == -1) {
    for (int j = 0; j < limb::kJointCount; ++j) {
      secondMove.current[j] = limb::kFirstPosture[j];
      secondMove.increment[j] = (limb::kSecondPosture[j] - limb::kFirstPosture[j]) / kMoveDivisor;
    }
    secondMove.counter = 0;
  }
  return StepMove(secondMove);
}

void LimbTrainer::RearmMoves() {
  firstMove.counter = -1;
  secondMove.counter = -1;
}

bool LimbTrainer::SendStepCommand() {
  RCRegion* target = PickIdleRegion();
  if (target != nullptr) {
    SetDataCount(target, 1);
    SetStep(target, jointIndex, static_cast<double>(desiredValue));
    SendRegion(target);
    if (commandFrames < kLogFrames) commandFrames += kFramesPerStep;
  }
  return commandFrames == kLogFrames && sensorFrames == kLogFrames;
}
