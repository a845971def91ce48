#include "cli/probe_test_watch.h"

#include <cstddef>
#include <cstdlib>

namespace platform {

void ProbeTestWatch::AfterFrame(const RobotCommandView& view) {
  const bool gainsCame = view.gainsApplied != gainsApplied_;
  const bool stepCame = view.singleJointSerial != singleJointSerial_;
  gainsApplied_ = view.gainsApplied;
  singleJointSerial_ = view.singleJointSerial;
  if (running_) {
    if (gainsCame || stepCame || view.operatorAsked) {
      Stop();
    } else {
      ++framesRun_;
    }
  }
  if (gainsCame) {
    Arm(view);
  } else if (stepCame || view.operatorAsked) {
    Stop();
  } else if (armed_) {
    WatchForStart(view);
  }
  previous_ = view.referenceMicroRad;
}

void ProbeTestWatch::Arm(const RobotCommandView& view) {
  running_ = false;
  armed_ = view.lastGainsJoint >= 0 && view.lastGainsJoint < robot::kJointCount;
  joint_ = armed_ ? view.lastGainsJoint : -1;
  settling_ = 0;
  framesRun_ = 0;
}

void ProbeTestWatch::Stop() {
  armed_ = false;
  running_ = false;
  settling_ = 0;
}

// The last frames of a move may still play when the test's gains come (a
// sender asks for them once it has sent its last vector), so the joints are
// watched until they all hold still; a joint that moves alone after that is
// the test.
void ProbeTestWatch::WatchForStart(const RobotCommandView& view) {
  bool jointMoved = false;
  bool othersMoved = false;
  for (size_t j = 0; j < view.referenceMicroRad.size(); ++j) {
    const int64_t change = int64_t{view.referenceMicroRad[j]} - previous_[j];
    if (static_cast<int32_t>(j) == joint_) {
      jointMoved = change != 0;
    } else if (std::llabs(change) > kRoundingMicroRad) {
      othersMoved = true;
    }
  }
  if (!jointMoved && !othersMoved) {
    if (settling_ < kSettlingFrames) ++settling_;
    return;
  }
  if (othersMoved || settling_ < kSettlingFrames) {
    settling_ = 0;
    return;
  }
  armed_ = false;
  running_ = true;
  framesRun_ = 1;
}

}  // namespace platform
