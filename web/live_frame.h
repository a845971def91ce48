#pragma once
// One robot frame as the web page shows it: every joint's measured angle,
// reference and PWM duty, and what the robot is doing. A fixed-size record, so
// the loop copies it into the frame ring without allocating.

#include <array>
#include <cstdint>
#include <type_traits>

namespace web {

inline constexpr int kLiveJoints = 17;

struct LiveFrame {
  uint64_t frame = 0;  // frames since boot
  double seconds = 0;  // robot time since boot
  std::array<float, kLiveJoints> measuredDeg{};
  std::array<float, kLiveJoints> referenceDeg{};
  std::array<int16_t, kLiveJoints> pwm{};
  const char* activity = "";  // a static text: "posture move", "recording a test" ...
  int8_t testJoint = -1;      // the joint of the latest test, -1 before the first
  int16_t framesRecorded = 0;
  int16_t framesTotal = 0;  // of a test
  uint32_t testNumber = 0;
  std::array<uint16_t, 6> gains{};  // P, I, D words and their shifts
  float requestedDeg = 0;
  float heldDeg = 0;
  // The body, on the physics body and rig: each joint's motor torque and the
  // torso; `fallen` once the torso tilts beyond the fall angle, or did in the
  // latest test.
  bool hasBody = false;
  std::array<float, kLiveJoints> torqueNm{};
  float torsoHeightMm = 0;
  float torsoTiltDeg = 0;
  bool fallen = false;
};

static_assert(std::is_trivially_copyable_v<LiveFrame>);

}  // namespace web
