// The robot on MuJoCo's body: our servos drive it, it stands on its feet at the
// default gains, its legs carry the torso (and on the rig only themselves), a
// step of one leg moves the torso, the same seed gives the same bits, and a
// body that comes apart says so instead of running on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/body_coupling.h"
#include "sim/body_model_text.h"
#include "sim/joint_names.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

constexpr int32_t kFramesPerSecond = 125;
constexpr size_t kRightFrontFirst = 3;
constexpr size_t kRightFrontKnee = 5;

int32_t MicroRad(double radians) {
  return static_cast<int32_t>(std::lround(radians * 1e6));
}

double Degrees(double radians) {
  return radians * 180.0 / 3.141592653589793;
}

// A body with every servo on at its default gains, holding the stand pose.
struct BodyRun {
  explicit BodyRun(Physics physics, RobotDescription d = DefaultRobotDescription(),
                   uint64_t seed = 1)
      : description(d) {
    std::string error;
    body = RobotBody::Create(description, physics, error);
    EXPECT_NE(body, nullptr) << error;
    if (body == nullptr) return;
    BuildBodyJoints(description, seed, *body, joints);
    for (size_t joint = 0; joint < joints.size(); ++joint) {
      joints[joint].SwitchGain(true);
      joints[joint].SetReference(MicroRad(StandAngle(description, joint)));
    }
  }

  // False, with the fault, when the body comes apart.
  bool Run(double seconds) {
    const auto frames = static_cast<int32_t>(seconds * kFramesPerSecond);
    for (int32_t frame = 0; frame < frames; ++frame) {
      if (!RunBodyFrame(*body, joints, true, fault)) return false;
      afterFrame();
    }
    return true;
  }

  // What a joint holds: the magnitude of its mean torque over `seconds`, N·m.
  double HoldingTorque(size_t joint, double seconds) {
    double sum = 0.0;
    int32_t frames = 0;
    afterFrame = [&] {
      sum += joints[joint].DrivenTorque();
      ++frames;
    };
    EXPECT_TRUE(Run(seconds)) << fault;
    afterFrame = [] {};
    return frames > 0 ? std::fabs(sum / frames) : 0.0;
  }

  RobotDescription description;
  std::unique_ptr<RobotBody> body;
  JointServos joints{};
  std::string fault;
  std::function<void()> afterFrame = [] {};
};

TEST(Body, StandsTenSecondsAtTheDefaultGains) {
  BodyRun run(Physics::kBody);
  ASSERT_NE(run.body, nullptr);
  ASSERT_TRUE(run.Run(10.0)) << run.fault;
  EXPECT_NEAR(run.body->TorsoHeight(), StandHeight(run.description), 0.005);
  EXPECT_LT(Degrees(run.body->TorsoTilt()), 2.0);
}

TEST(Body, AStanceKneeCarriesFarMoreStandingThanOnTheRig) {
  BodyRun standing(Physics::kBody);
  BodyRun rig(Physics::kRig);
  ASSERT_NE(standing.body, nullptr);
  ASSERT_NE(rig.body, nullptr);
  ASSERT_TRUE(standing.Run(1.0) && rig.Run(1.0));
  const double onFloor = standing.HoldingTorque(kRightFrontKnee, 1.0);
  const double inAir = rig.HoldingTorque(kRightFrontKnee, 1.0);
  EXPECT_GT(onFloor, 0.05);
  EXPECT_GT(onFloor, 3.0 * inAir) << "standing " << onFloor << " N·m, rig " << inAir << " N·m";
}

struct Stance {
  const char* name;
  LegAngles shape;  // degrees, the legs' own
};

class StanceShape : public ::testing::TestWithParam<Stance> {};

// The model is written in the stance's shape whatever it is, the commanded
// angles unchanged: the robot stands at the height the shape gives, level.
TEST_P(StanceShape, StandsAtTheHeightOfItsShape) {
  RobotDescription d = DefaultRobotDescription();
  for (size_t i = 0; i < d.body.standPose.size(); ++i) {
    d.body.standPose[i] = GetParam().shape[i] * 3.141592653589793 / 180.0;
  }
  ASSERT_EQ(WhyBodyCannotStand(d), "");
  BodyRun run(Physics::kBody, d);
  ASSERT_NE(run.body, nullptr);
  ASSERT_TRUE(run.Run(2.0)) << run.fault;
  EXPECT_NEAR(run.body->TorsoHeight(), StandHeight(d), 0.005);
  EXPECT_LT(Degrees(run.body->TorsoTilt()), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StanceShape,
                         ::testing::Values(Stance{"LegsSpreadOutward", {-120.0, 30.0, 60.0}},
                                           Stance{"KneesStraighter", {-105.0, 0.0, 30.0}}),
                         case_names::OwnName<Stance>);

// The tuning module's two postures in the angles it commands, degrees, and
// its moves: from where the robot stands to the first, then to the second,
// each a straight ramp of 24 command vectors of 16 frames.
constexpr double kFirstPosture[kJointCount] = {0,    0,  40, 120,  90, 30, 120, 90, 30,
                                               -120, 70, 30, -120, 70, 30, 0,   0};
constexpr double kSecondPosture[kJointCount] = {0,    0, 0,   59,   0, 30,  59, 0, 30,
                                                -119, 4, 122, -119, 4, 122, 0,  0};
constexpr int32_t kMoveFrames = 24 * 16;

double Radians(double degrees) {
  return degrees * 3.141592653589793 / 180.0;
}

// Ramps every joint's reference from where it stands to `posture`, one
// frame at a time, as the module's command vectors do.
bool MoveTo(BodyRun& run, const double (&posture)[kJointCount]) {
  std::array<double, kJointCount> from{};
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    from[joint] = run.joints[joint].Sample().referenceMicroRad / 1e6;
  }
  for (int32_t frame = 1; frame <= kMoveFrames; ++frame) {
    const double share = static_cast<double>(frame) / kMoveFrames;
    for (size_t joint = 0; joint < kJointCount; ++joint) {
      const double to = Radians(posture[joint]);
      run.joints[joint].SetReference(MicroRad(from[joint] + (to - from[joint]) * share));
    }
    if (!run.Run(1.0 / kFramesPerSecond)) return false;
  }
  return true;
}

// Whatever the convention of the tool's angles, its second posture is the
// body's stance: after the tool's moves through the first posture (the robot
// sinks onto its belly there) the robot stands on its four feet, level, at
// its stand height, and a stance knee carries its share of the body.
TEST(Body, TheToolsSecondPostureStandsTheRobotAfterItsMoves) {
  BodyRun run(Physics::kBody);
  ASSERT_NE(run.body, nullptr);
  ASSERT_TRUE(MoveTo(run, kFirstPosture)) << run.fault;
  EXPECT_LT(run.body->TorsoHeight(), StandHeight(run.description) - 0.02)
      << "the first posture is no stance";
  ASSERT_TRUE(MoveTo(run, kSecondPosture)) << run.fault;
  ASSERT_TRUE(run.Run(2.0)) << run.fault;
  EXPECT_NEAR(run.body->TorsoHeight(), StandHeight(run.description), 0.005);
  EXPECT_LT(Degrees(run.body->TorsoTilt()), 2.0);
  BodyRun rig(Physics::kRig);
  ASSERT_TRUE(MoveTo(rig, kFirstPosture) && MoveTo(rig, kSecondPosture) && rig.Run(2.0))
      << rig.fault;
  for (const size_t knee : {size_t{5}, size_t{8}, size_t{11}, size_t{14}}) {
    const double standing = run.HoldingTorque(knee, 0.5);
    const double inAir = rig.HoldingTorque(knee, 0.5);
    EXPECT_GT(standing, 3.0 * inAir)
        << JointName(knee) << ": standing " << standing << " N·m, rig " << inAir << " N·m";
  }
}

// How far the torso strays while one leg's first joint steps 20 degrees.
struct TorsoSway {
  double height = 0.0;  // m, the largest change
  double tilt = 0.0;    // rad, the largest change
};

TorsoSway SwayOfAStep(Physics physics) {
  BodyRun run(physics);
  EXPECT_NE(run.body, nullptr);
  if (run.body == nullptr) return {};
  EXPECT_TRUE(run.Run(1.0)) << run.fault;
  const double height = run.body->TorsoHeight();
  const double tilt = run.body->TorsoTilt();
  TorsoSway sway;
  run.joints[kRightFrontFirst].SetReference(
      MicroRad(StandAngle(run.description, kRightFrontFirst) + 20.0 * 3.141592653589793 / 180.0));
  run.afterFrame = [&] {
    sway.height = std::max(sway.height, std::fabs(run.body->TorsoHeight() - height));
    sway.tilt = std::max(sway.tilt, std::fabs(run.body->TorsoTilt() - tilt));
  };
  EXPECT_TRUE(run.Run(1.0)) << run.fault;
  return sway;
}

TEST(Body, AStepOfOneLegMovesTheTorsoStandingAndNotOnTheRig) {
  const TorsoSway standing = SwayOfAStep(Physics::kBody);
  const TorsoSway rig = SwayOfAStep(Physics::kRig);
  EXPECT_GT(Degrees(standing.tilt), 0.5);
  EXPECT_GT(standing.height, 0.0002);
  EXPECT_EQ(rig.tilt, 0.0);
  EXPECT_EQ(rig.height, 0.0);
}

std::vector<ServoSample> SamplesOf(uint64_t seed) {
  BodyRun run(Physics::kBody, DefaultRobotDescription(), seed);
  std::vector<ServoSample> samples;
  if (run.body == nullptr) return samples;
  run.joints[kRightFrontKnee].SetReference(MicroRad(0.5));
  run.afterFrame = [&] {
    for (const ServoModel& joint : run.joints) samples.push_back(joint.Sample());
  };
  EXPECT_TRUE(run.Run(1.0)) << run.fault;
  return samples;
}

bool SameSamples(const std::vector<ServoSample>& a, const std::vector<ServoSample>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].measuredMicroRad != b[i].measuredMicroRad || a[i].pwm != b[i].pwm ||
        a[i].referenceMicroRad != b[i].referenceMicroRad) {
      return false;
    }
  }
  return true;
}

TEST(Body, TheSameSeedGivesTheSameReadingsAndAnotherSeedOthers) {
  const std::vector<ServoSample> first = SamplesOf(7);
  EXPECT_TRUE(SameSamples(first, SamplesOf(7)));
  EXPECT_FALSE(SameSamples(first, SamplesOf(8)));
}

// A motor whose back-EMF brakes a million times harder than its rotor can take
// in one step: the explicit drive torque overshoots, and the state runs away.
TEST(Body, ABodyThatComesApartSaysWhenAndHow) {
  RobotDescription d = DefaultRobotDescription();
  for (JointDescription& joint : d.joints) {
    joint.servo.stallTorque = 1000.0;
    joint.servo.noLoadSpeed = 0.001;
    joint.servo.effects.currentLimit = false;
  }
  d.effects.currentLimit = false;
  BodyRun run(Physics::kBody, d);
  ASSERT_NE(run.body, nullptr);
  EXPECT_FALSE(run.Run(2.0));
  EXPECT_NE(run.fault.find("the body's physics came apart at "), std::string::npos) << run.fault;
}

struct Unstandable {
  const char* name;
  void (*change)(RobotDescription&);
  const char* why;  // how the reason starts
};

class BodyThatCannotStand : public ::testing::TestWithParam<Unstandable> {};

TEST_P(BodyThatCannotStand, IsRefusedWithTheKeyAndTheReason) {
  RobotDescription d = DefaultRobotDescription();
  GetParam().change(d);
  EXPECT_EQ(WhyBodyCannotStand(d).rfind(GetParam().why, 0), 0u) << WhyBodyCannotStand(d);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyThatCannotStand,
    ::testing::Values(
        Unstandable{"FrontKneeBeyondItsRange",
                    [](RobotDescription& d) { d.body.frontStandAngles[2] = 2.5; },
                    "body.front_stand_angles: the third joint's 143 degrees lie outside "
                    "RFLEG_J3's range"},
        Unstandable{"RearShoulderBeyondItsRange",
                    [](RobotDescription& d) { d.body.rearStandAngles[0] = -2.5; },
                    "body.rear_stand_angles: the first joint's -143 degrees lie outside "
                    "RRLEG_J1's range"},
        Unstandable{"LegsLevel",
                    [](RobotDescription& d) {
                      d.body.standPose = {0.0, 0.0, 0.0};
                    },
                    "body.stand_pose: the feet do not reach below the torso"},
        Unstandable{"HeadFarTooHeavy", [](RobotDescription& d) { d.body.headMass = 20.0; },
                    "body.head_mass: the centre of mass lies"},
        Unstandable{"WeakKnees",
                    [](RobotDescription& d) {
                      for (JointDescription& joint : d.joints) joint.servo.stallTorque = 0.05;
                    },
                    "body.torso_mass: the legs cannot carry the robot: RFLEG_J3 needs"}),
    case_names::OwnName<Unstandable>);

TEST(BodyModel, TheBuiltInRobotStandsAndItsModelLoadsForBothPhysics) {
  const RobotDescription d = DefaultRobotDescription();
  EXPECT_EQ(WhyBodyCannotStand(d), "");
  for (const Physics physics : {Physics::kBody, Physics::kRig}) {
    std::string error;
    const std::unique_ptr<RobotBody> body = RobotBody::Create(d, physics, error);
    ASSERT_NE(body, nullptr) << error;
    // The model opens standing: every joint at the angle the tool commands
    // for the stance (the stand test shows that this is the stance).
    for (size_t joint = 0; joint < kJointCount; ++joint) {
      EXPECT_NEAR(body->JointAngle(joint), StandAngle(d, joint), 1e-12) << JointName(joint);
    }
    const std::string text = BodyModelText(d, physics);
    EXPECT_EQ(text.find("<freejoint") != std::string::npos, physics == Physics::kBody);
    for (size_t joint = 0; joint < kJointCount; ++joint) {
      EXPECT_NE(text.find("<motor name=\"" + std::string(JointName(joint)) + "\""),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace robot
