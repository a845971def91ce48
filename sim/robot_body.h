#pragma once
// The robot's body in MuJoCo: the model of body_model_text.h loaded, its state
// stepped with one torque per joint. It knows nothing of servos; the coupling
// (body_coupling.h) puts the servos' torques in and reads the joints out.
//
// MuJoCo stays inside this class: nothing above sees its types. It runs on the
// calling thread only, with a fixed step, so the same torques give the same
// bits. MuJoCo's warnings are silenced (they would print on the console the
// dialogue uses); a state gone bad shows in Fault() instead.

#include <cstddef>
#include <memory>
#include <string>

#include "sim/physics.h"
#include "sim/robot_description.h"

namespace robot {

class RobotBody {
 public:
  // The body of `description` for `physics` (kBody or kRig), every joint at
  // its stand angle (StandAngle), at rest. Null and `error` set when MuJoCo
  // refuses the model.
  static std::unique_ptr<RobotBody> Create(const RobotDescription& description, Physics physics,
                                           std::string& error);
  ~RobotBody();
  RobotBody(const RobotBody&) = delete;
  RobotBody& operator=(const RobotBody&) = delete;

  // A joint's own make, where it departs from the description's (the servo
  // spread): its rotor inertia, viscous and sliding friction.
  void SetJointMake(size_t joint, double armature, double damping, double friction);

  double JointAngle(size_t joint) const;             // rad
  double JointVelocity(size_t joint) const;          // rad/s
  void SetJointTorque(size_t joint, double torque);  // N·m, held until set again
  void Step();

  double Seconds() const;      // the body's time
  double TorsoHeight() const;  // m, the torso's centre above the floor
  double TorsoTilt() const;    // rad, between the torso's up axis and the vertical
  double TorsoSpeed() const;   // m/s
  // Why the state is out of bounds (a number not finite, a joint turning
  // faster than any servo could drive it), or "".
  std::string Fault() const;

 private:
  struct Parts;
  explicit RobotBody(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// Where a joint stands in the stance, in the angles the tools command: a
// front or rear leg's stand angles of the description, the head and tail at 0;
// each within its range.
double StandAngle(const RobotDescription& description, size_t joint);

}  // namespace robot
