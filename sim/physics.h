#pragma once
// Which physics moves the joints. Above the virtual robot nothing tells them
// apart: the frames, command vectors, sensor vectors and data files are the same.
//   joints: each joint a servo of its own on a link with a gravity load from
//           the leg's posture (servo_model.h, leg_statics.h); the fast model.
//   body:   the servos drive a whole robot body on a floor, integrated by
//           MuJoCo (robot_body.h): the legs carry the torso through the feet.
//   rig:    the same body with its torso held fixed in the air, as on a test
//           stand: the legs swing free.

#include <cstdint>
#include <optional>
#include <string_view>

namespace robot {

enum class Physics : uint8_t { kJoints, kBody, kRig };

// "joints", "body", "rig".
std::string_view PhysicsName(Physics physics);
std::optional<Physics> PhysicsNamed(std::string_view name);

}  // namespace robot
