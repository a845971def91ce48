#include "sim/body_model_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "sim/joint_names.h"

namespace robot {
namespace {

struct Point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

Point Plus(Point a, Point b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point Scaled(Point a, double factor) {
  return {a.x * factor, a.y * factor, a.z * factor};
}

// +1 for a left leg, −1 for a right one: a left leg is the right one mirrored.
double SideOf(int32_t firstJoint) {
  return JointName(static_cast<size_t>(firstJoint))[0] == 'L' ? 1.0 : -1.0;
}
bool Front(int32_t firstJoint) {
  return JointName(static_cast<size_t>(firstJoint))[1] == 'F';
}

// The segments' directions in the body frame, the leg statics' conventions.
Point UpperDirection(const LegAngles& a, double side) {
  return {std::cos(a[1]) * std::cos(a[0]), side * std::sin(a[1]), std::cos(a[1]) * std::sin(a[0])};
}
Point LowerDirection(const LegAngles& a, double side) {
  const double along = std::cos(a[2]) * std::cos(a[1]);
  return {along * std::cos(a[0]) - std::sin(a[2]) * std::sin(a[0]),
          side * std::cos(a[2]) * std::sin(a[1]),
          along * std::sin(a[0]) + std::sin(a[2]) * std::cos(a[0])};
}

struct LegPoints {
  Point knee;         // from the shoulder
  Point foot;         // the foot ball's centre, from the shoulder
  Point upperCentre;  // the segments' centres of mass, from the shoulder
  Point lowerCentre;
};

LegPoints StandingLeg(const RobotDescription& d, double side) {
  const LegAngles& pose = d.body.standPose;
  const Point upper = UpperDirection(pose, side);
  const Point lower = LowerDirection(pose, side);
  LegPoints leg;
  leg.knee = Scaled(upper, d.leg.upper.length);
  leg.foot = Plus(leg.knee, Scaled(lower, d.leg.lower.length));
  leg.upperCentre = Scaled(upper, d.leg.upper.centre);
  leg.lowerCentre = Plus(leg.knee, Scaled(lower, d.leg.lower.centre));
  return leg;
}

// A rotation, MuJoCo's order: w, x, y, z.
struct Quaternion {
  double w = 1.0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// `angle` rad about the unit `axis`, right-handed.
Quaternion About(Point axis, double angle) {
  const double s = std::sin(angle / 2);
  return {std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
}

// `a`, then `b` in the frame `a` turned to.
Quaternion Times(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The shortest text that MuJoCo reads back as the same double: every bit
// kept, and 0.8 still reads 0.8 to a user who opens the model (-0 as 0).
std::string Number(double value) {
  if (value == 0.0) value = 0.0;
  char text[40];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

std::string Triple(double x, double y, double z) {
  return Number(x) + " " + Number(y) + " " + Number(z);
}

std::string QuaternionText(const Quaternion& q) {
  return Number(q.w) + " " + Triple(q.x, q.y, q.z);
}

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

double ToDegrees(double radians) {
  return radians * 180.0 / 3.141592653589793;
}

// A rod of `mass` along x, `length` long, its centre at `centre`.
std::string RodInertial(double mass, double length, double centre) {
  const double across = std::max(mass * length * length / 12.0, 1e-7);
  const double along = across * 0.01;
  return "<inertial pos=\"" + Triple(centre, 0, 0) + "\" mass=\"" + Number(mass) +
         "\" diaginertia=\"" + Triple(along, across, across) + "\"/>";
}

class ModelWriter {
 public:
  explicit ModelWriter(const RobotDescription& d) : d_(d) {}

  std::string Write(Physics physics) {
    Line(0, "<mujoco model=\"kineta\">");
    Line(1, "<compiler angle=\"radian\"/>");
    Line(1, "<option timestep=\"" + Number(kBodyStepSeconds) +
                "\" integrator=\"Euler\" gravity=\"0 0 " + Number(-kStandardGravity) + "\"/>");
    Line(1, "<default>");
    Line(2, "<geom contype=\"0\" conaffinity=\"0\" condim=\"3\" rgba=\"0.7 0.7 0.75 1\"/>");
    Line(2, "<joint limited=\"true\"/>");
    Line(2, "<motor ctrllimited=\"false\" gear=\"1\"/>");
    Line(1, "</default>");
    Line(1, "<worldbody>");
    // The floor touches only the robot's contact geoms, which never touch each other.
    Line(2,
         "<geom name=\"floor\" type=\"plane\" size=\"0 0 0.05\" contype=\"1\" conaffinity=\"1\"" +
             Friction() + " rgba=\"0.35 0.4 0.45 1\"/>");
    Torso(physics);
    Line(1, "</worldbody>");
    Actuators();
    Line(0, "</mujoco>");
    return text_;
  }

 private:
  void Line(int depth, const std::string& line) {
    text_.append(static_cast<size_t>(depth) * 2, ' ');
    text_ += line;
    text_ += '\n';
  }

  std::string Friction() const {
    return " friction=\"" + Triple(d_.body.footFriction, 0.005, 0.0001) + "\"";
  }

  // A contact geom: it touches the floor and nothing else.
  static std::string Touching() { return " contype=\"2\" conaffinity=\"1\""; }

  void Torso(Physics physics) {
    const BodyDescription& b = d_.body;
    const double height = StandHeight(d_) + (physics == Physics::kRig ? kRigLift : 0.0);
    Line(2, "<body name=\"torso\" pos=\"" + Triple(0, 0, height) + "\">");
    if (physics == Physics::kBody) Line(3, "<freejoint name=\"torso\"/>");
    const double l = b.torsoLength;
    const double w = b.torsoWidth;
    const double h = b.torsoHeight;
    Line(3, "<inertial pos=\"0 0 0\" mass=\"" + Number(b.torsoMass) + "\" diaginertia=\"" +
                Triple(b.torsoMass * (w * w + h * h) / 12.0, b.torsoMass * (l * l + h * h) / 12.0,
                       b.torsoMass * (l * l + w * w) / 12.0) +
                "\"/>");
    Line(3, "<geom name=\"torso\" type=\"box\" size=\"" + Triple(l / 2, w / 2, h / 2) + "\"" +
                Touching() + "/>");
    Head();
    for (const int32_t first : kLegFirstJoints) Leg(first);
    Tail();
    Line(2, "</body>");
  }

  void Head() {
    const BodyDescription& b = d_.body;
    Line(3, "<body name=\"head\" pos=\"" + Triple(b.torsoLength / 2, 0, b.torsoHeight / 2) + "\">");
    JointLine(4, 0, {0, -1, 0});  // tilt: positive lifts the neck
    JointLine(4, 1, {0, 0, 1});   // pan: about the neck's upright axis
    JointLine(4, 2, {0, -1, 0});  // nod
    Line(4, RodInertial(b.headMass, b.headReach * 2, b.headReach));
    Line(4, "<geom type=\"sphere\" size=\"0.03\" pos=\"" + Triple(b.headReach, 0, 0) + "\"/>");
    Line(3, "</body>");
  }

  void Tail() {
    const BodyDescription& b = d_.body;
    Line(3,
         "<body name=\"tail\" pos=\"" + Triple(-b.torsoLength / 2, 0, b.torsoHeight / 2) + "\">");
    JointLine(4, 15, {0, 1, 0});  // tilt: positive lifts the tail, which points back
    JointLine(4, 16, {0, 0, 1});  // pan
    Line(4, "<inertial pos=\"" + Triple(-b.tailReach, 0, 0) + "\" mass=\"" + Number(b.tailMass) +
                "\" diaginertia=\"" +
                Triple(1e-7, b.tailMass * b.tailReach * b.tailReach / 3.0 + 1e-7,
                       b.tailMass * b.tailReach * b.tailReach / 3.0 + 1e-7) +
                "\"/>");
    Line(4, "<geom type=\"capsule\" size=\"0.006\" fromto=\"0 0 0 " +
                Triple(-2 * b.tailReach, 0, 0) + "\"/>");
    Line(3, "</body>");
  }

  void Leg(int32_t first) {
    const BodyDescription& b = d_.body;
    const auto joint = static_cast<size_t>(first);
    const double side = SideOf(first);
    const double x = Front(first) ? b.torsoLength / 2 : -b.torsoLength / 2;
    const std::string leg(JointName(joint).substr(0, 5));  // "RFLEG" of "RFLEG_J1"
    const LegSegment& upper = d_.leg.upper;
    const LegSegment& lower = d_.leg.lower;
    // The leg is written standing, in the stance's shape, and each joint's
    // ref is the angle the robot's tools command for it there: so the
    // commanded stand angles give the shape, and a tool that opens the model
    // at its refs sees the robot standing, every joint within its range.
    const LegAngles& shape = b.standPose;
    const LegAngles& commanded = b.StandAnglesOf(Front(first));
    const Point lifting{0, -1, 0};
    const Point outward{0, 0, side};
    Line(3, "<body name=\"" + leg + "_upper\" pos=\"" + Triple(x, side * b.torsoWidth / 2, 0) +
                "\" quat=\"" +
                QuaternionText(Times(About(lifting, shape[0]), About(outward, shape[1]))) + "\">");
    // The first joint turns about the torso's lateral axis, which the second
    // joint's stand angle has turned away from the segment's frame.
    const Point lateral{-side * std::sin(shape[1]), -std::cos(shape[1]), 0};
    JointLine(4, joint, lateral, commanded[0]);      // lifts the leg
    JointLine(4, joint + 1, outward, commanded[1]);  // swings it outward
    Line(4, RodInertial(upper.mass, upper.length, upper.centre));
    Line(4, "<geom type=\"capsule\" size=\"0.007\" fromto=\"0 0 0 " + Triple(upper.length, 0, 0) +
                "\"/>");
    Line(4, "<body name=\"" + leg + "_lower\" pos=\"" + Triple(upper.length, 0, 0) + "\" quat=\"" +
                QuaternionText(About(lifting, shape[2])) + "\">");
    JointLine(5, joint + 2, lifting, commanded[2]);  // the knee lifts the lower segment
    Line(5, RodInertial(lower.mass, lower.length, lower.centre));
    Line(5, "<geom type=\"capsule\" size=\"0.006\" fromto=\"0 0 0 " + Triple(lower.length, 0, 0) +
                "\"/>");
    Line(5, "<geom name=\"" + leg + "_foot\" type=\"sphere\" size=\"" + Number(b.footRadius) +
                "\" pos=\"" + Triple(lower.length, 0, 0) + "\"" + Touching() + Friction() + "/>");
    Line(4, "</body>");
    Line(3, "</body>");
  }

  // `ref`: the joint's angle where the model is written, for a leg's joints;
  // the head and tail are written at their zeros.
  void JointLine(int depth, size_t joint, Point axis, std::optional<double> ref = {}) {
    const JointDescription& j = d_.joints[joint];
    const ServoParameters& s = j.servo;
    const std::string refText = ref ? "\" ref=\"" + Number(*ref) : "";
    Line(depth, "<joint name=\"" + std::string(JointName(joint)) + "\" axis=\"" +
                    Triple(axis.x, axis.y, axis.z) + refText + "\" range=\"" +
                    Number(j.range.minAngle) + " " + Number(j.range.maxAngle) + "\" armature=\"" +
                    Number(s.motorInertia) + "\" damping=\"" + Number(s.viscousFriction) +
                    "\" frictionloss=\"" + Number(s.coulombFriction) + "\"/>");
  }

  void Actuators() {
    Line(1, "<actuator>");
    for (size_t joint = 0; joint < kJointCount; ++joint) {
      const std::string name(JointName(joint));
      Line(2, "<motor name=\"" + name + "\" joint=\"" + name + "\"/>");
    }
    Line(1, "</actuator>");
  }

  const RobotDescription& d_;
  std::string text_;
};

}  // namespace

std::string BodyModelText(const RobotDescription& description, Physics physics) {
  return ModelWriter(description).Write(physics);
}

double StandHeight(const RobotDescription& description) {
  return description.body.footRadius - StandingLeg(description, -1.0).foot.z;
}

std::string WhyBodyCannotStand(const RobotDescription& d) {
  const BodyDescription& b = d.body;
  static constexpr const char* kOrdinal[] = {"first", "second", "third"};
  for (const int32_t first : kLegFirstJoints) {
    const LegAngles& commanded = b.StandAnglesOf(Front(first));
    for (size_t i = 0; i < commanded.size(); ++i) {
      const size_t joint = static_cast<size_t>(first) + i;
      const JointRange& range = d.joints[joint].range;
      if (commanded[i] >= range.minAngle && commanded[i] <= range.maxAngle) continue;
      return std::string(Front(first) ? "body.front_stand_angles" : "body.rear_stand_angles") +
             ": the " + std::string(kOrdinal[i]) + " joint's " + Shown(ToDegrees(commanded[i])) +
             " degrees lie outside " + std::string(JointName(joint)) + "'s range (" +
             Shown(ToDegrees(range.minAngle)) + " to " + Shown(ToDegrees(range.maxAngle)) +
             " degrees)";
    }
  }
  const LegPoints leg = StandingLeg(d, -1.0);
  if (leg.foot.z - b.footRadius > -b.torsoHeight / 2 || leg.knee.z < leg.foot.z) {
    return "body.stand_pose: the feet do not reach below the torso and the knees, so the robot "
           "would rest on its belly or its knees";
  }
  // The centre of mass along the body must lie between the front and rear
  // feet, with a margin, or the robot tips over.
  const double legMass = d.leg.upper.mass + d.leg.lower.mass;
  const double total = b.torsoMass + b.headMass + b.tailMass + 4 * legMass;
  const double legCentre =
      (d.leg.upper.mass * leg.upperCentre.x + d.leg.lower.mass * leg.lowerCentre.x) / legMass;
  const double centre = (b.headMass * (b.torsoLength / 2 + b.headReach) -
                         b.tailMass * (b.torsoLength / 2 + b.tailReach) + 4 * legMass * legCentre) /
                        total;
  const double frontFoot = b.torsoLength / 2 + leg.foot.x;
  const double rearFoot = -b.torsoLength / 2 + leg.foot.x;
  const double margin = 0.1 * (frontFoot - rearFoot);
  if (centre > frontFoot - margin || centre < rearFoot + margin) {
    return "body.head_mass: the centre of mass lies " + Shown(centre * 1000) +
           " mm from the torso's middle, beyond the feet (" + Shown(rearFoot * 1000) + " to " +
           Shown(frontFoot * 1000) + " mm): the robot would tip over";
  }
  // Standing still, each leg's foot carries its share of the weight; the
  // first joint and the knee hold it on their lever arms.
  const double weight = total * kStandardGravity;
  const double frontShare = (centre - rearFoot) / (frontFoot - rearFoot);
  for (const int32_t first : kLegFirstJoints) {
    const double force = weight / 2 * (Front(first) ? frontShare : 1.0 - frontShare);
    const std::pair<size_t, double> levers[] = {
        {static_cast<size_t>(first), std::fabs(leg.foot.x)},
        {static_cast<size_t>(first) + 2, std::fabs(leg.foot.x - leg.knee.x)}};
    for (const auto& [joint, lever] : levers) {
      const ServoParameters& s = d.joints[joint].servo;
      const double strongest =
          s.stallTorque *
          (s.effects.currentLimit ? std::min(1.0, s.currentLimit / s.stallCurrent) : 1.0);
      if (force * lever < strongest) continue;
      return "body.torso_mass: the legs cannot carry the robot: " + std::string(JointName(joint)) +
             " needs " + Shown(force * lever) + " N·m to stand, its servo gives at most " +
             Shown(strongest) + " N·m";
    }
  }
  return "";
}

}  // namespace robot
