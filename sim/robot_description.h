#pragma once
// Everything that makes up the simulated robot: the effects switched on, each
// joint's range, default gains and servo constants, and the legs' segments.
//
// The built-in robot is the file robot_description.toml of this folder,
// compiled in as text (`kineta robot --defaults` prints it); the same values
// stand as the defaults of ServoParameters, LegGeometry and the joint table,
// and a test keeps the two equal. robot_description_reader.h reads a file.

#include <array>
#include <string_view>

#include "sim/body_description.h"
#include "sim/joint_table.h"
#include "sim/leg_statics.h"
#include "sim/servo_parameters.h"

namespace robot {

struct JointDescription {
  JointRange range;         // radians
  JointGains defaultGains;  // applied at power-up
  ServoParameters servo;    // `servo.effects` equals the robot's `effects`
  bool operator==(const JointDescription&) const = default;
};

// How far the servos of one make depart from the description, each servo by
// its own seeded draw, uniform within ± these (servo_spread effect). 0 turns
// a part off.
struct ServoSpread {
  double torqueConstant = 0.02;  // share: stall torque up, no-load speed down alike
  double friction = 0.04;        // share: viscous, sliding, breakaway and link friction alike
  double backlash = 0.10;        // share of the gearbox play
  double sensorOffset = 1.0;     // encoder counts: where the encoder's zero lies
  bool operator==(const ServoSpread&) const = default;
};

// The supply all joints share (supply_sag effect): each frame its voltage is
// the nominal less `sagPerAmpere` for every ampere the joints drew together
// in the frame before, never below `lowest` of it; a joint's drive falls with it.
struct SupplySag {
  double sagPerAmpere = 0.02;  // share of the nominal voltage per A
  double lowest = 0.6;         // share of the nominal voltage
  bool operator==(const SupplySag&) const = default;
};

// Command frames that do not come on time (frame_timing effect), each frame
// by a seeded draw: late (the joints hold the frame before once more, and the
// commands play one frame later from then on) or dropped (the frame is lost,
// its joints go on to the next).
struct FrameTiming {
  double lateShare = 0.002;     // share of frames that come one frame late
  double droppedShare = 0.001;  // share of frames lost
  bool operator==(const FrameTiming&) const = default;
};

struct RobotDescription {
  ServoEffects effects;
  LegGeometry leg;
  std::array<JointDescription, kJointCount> joints;
  ServoSpread spread;
  SupplySag supply;
  FrameTiming timing;
  BodyDescription body;  // the full-body physics (body_model_text.h)
  bool operator==(const RobotDescription&) const = default;
};

// The built-in robot, from the constants in the code.
RobotDescription DefaultRobotDescription();

// The built-in robot as a description file, with a comment per key.
std::string_view BuiltInDescriptionText();

// Every effect off on every joint: the clean servo model.
void SwitchEffectsOff(RobotDescription& description);

}  // namespace robot
