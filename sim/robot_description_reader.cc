#include "sim/robot_description_reader.h"

// The reader reports through its return value; the parser must not throw.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "host/files/bounded_file.h"
#include "sim/description_nesting.h"
#include "sim/joint_names.h"

namespace robot {
namespace {

// A description is a page of text; anything far larger is not one.
constexpr size_t kLargestFileBytes = size_t{1} << 20;
constexpr double kLargestAngleDegrees = 180.0;
constexpr int64_t kLargestGainWord = 65535;
constexpr int64_t kLargestShift = JointGains::kMaxShift;

// The values a number may take: from `least` (or above it, when `least`
// itself has no meaning) up to `most`. The upper ends are far beyond any servo
// of this kind, but finite: a calibration of 1e308 would overflow the loop's
// arithmetic into infinities and NaN.
struct Allowed {
  double least;
  bool leastIncluded;
  double most;
};

constexpr Allowed kAboveZero(double most) {
  return {0.0, false, most};
}
constexpr Allowed kFromZero(double most) {
  return {0.0, true, most};
}

constexpr double kLargestTorque = 1000.0;   // N·m
constexpr double kLargestSpeed = 10000.0;   // rad/s
constexpr double kLargestInertia = 100.0;   // kg·m²
constexpr double kLargestCurrent = 1000.0;  // A
constexpr double kLargestScale = 1e9;       // duty per gain unit
constexpr double kLargestBacklash = 10.0;   // degrees
constexpr double kLargestNoise = 100.0;     // counts
constexpr double kLargestFilter = 1.0;      // s
constexpr double kLargestLength = 10.0;     // m
constexpr double kLargestMass = 1000.0;     // kg
constexpr double kLargestFriction = 10.0;   // a friction coefficient
// A filter far shorter than the 1 ms control period filters nothing; a servo's
// rate is always filtered, so 0 is not a setting but a mistake.
constexpr double kShortestFilter = 0.0001;  // s

// A number key of [servo]: its name, its unit in the file, where it goes, the
// factor from the file's unit to the model's and the values it may take.
struct NumberKey {
  const char* name;
  const char* unit;
  double ServoParameters::*field;
  double toModel;
  Allowed allowed;
};

constexpr NumberKey kServoNumbers[] = {
    {"stall_torque", "N·m", &ServoParameters::stallTorque, 1.0, kAboveZero(kLargestTorque)},
    {"no_load_speed", "rad/s", &ServoParameters::noLoadSpeed, 1.0, kAboveZero(kLargestSpeed)},
    {"inertia", "kg·m²", &ServoParameters::inertia, 1.0, kAboveZero(kLargestInertia)},
    {"motor_inertia", "kg·m²", &ServoParameters::motorInertia, 1.0, kAboveZero(kLargestInertia)},
    {"viscous_friction", "N·m·s/rad", &ServoParameters::viscousFriction, 1.0,
     kFromZero(kLargestTorque)},
    {"coulomb_friction", "N·m", &ServoParameters::coulombFriction, 1.0, kFromZero(kLargestTorque)},
    {"breakaway_friction", "N·m", &ServoParameters::breakawayFriction, 1.0,
     kFromZero(kLargestTorque)},
    {"link_friction", "N·m", &ServoParameters::linkFriction, 1.0, kFromZero(kLargestTorque)},
    {"backlash", "degrees", &ServoParameters::backlash, Degrees(1.0), kFromZero(kLargestBacklash)},
    {"stall_current", "A", &ServoParameters::stallCurrent, 1.0, kAboveZero(kLargestCurrent)},
    {"current_limit", "A", &ServoParameters::currentLimit, 1.0, kAboveZero(kLargestCurrent)},
    {"encoder_noise", "counts", &ServoParameters::encoderNoise, 1.0, kFromZero(kLargestNoise)},
    {"p_scale", "duty per rad", &ServoParameters::pScale, 1.0, kFromZero(kLargestScale)},
    {"i_scale", "duty per rad·s", &ServoParameters::iScale, 1.0, kFromZero(kLargestScale)},
    {"d_scale", "duty per rad/s", &ServoParameters::dScale, 1.0, kFromZero(kLargestScale)},
    {"derivative_filter",
     "s",
     &ServoParameters::derivativeFilterTime,
     1.0,
     {kShortestFilter, true, kLargestFilter}},
};

struct IntegerKey {
  const char* name;
  const char* unit;
  int32_t ServoParameters::*field;
  int64_t least;
  int64_t most;
};

constexpr IntegerKey kServoIntegers[] = {
    {"encoder_counts", "counts per turn", &ServoParameters::encoderCountsPerTurn, 2, 1 << 24},
    {"substeps", "steps per period", &ServoParameters::substepsPerTick, 1, 64},
};

struct EffectKey {
  const char* name;
  bool ServoEffects::*field;
};

constexpr EffectKey kEffects[] = {
    {"encoder_noise", &ServoEffects::encoderNoise}, {"backlash", &ServoEffects::backlash},
    {"breakaway", &ServoEffects::breakaway},        {"current_limit", &ServoEffects::currentLimit},
    {"chain_gravity", &ServoEffects::chainGravity}, {"servo_spread", &ServoEffects::servoSpread},
    {"supply_sag", &ServoEffects::supplySag},       {"frame_timing", &ServoEffects::frameTiming},
};

// A number key of one of the robot's own tables ([spread], [supply],
// [timing]): where it goes in the description.
struct RobotNumberKey {
  const char* table;
  const char* name;
  const char* unit;
  double* (*field)(RobotDescription&);
  Allowed allowed;
};

// A share that scales a part down and up: below 1, or the part could vanish.
constexpr Allowed kSpreadShare{0.0, true, 0.5};
constexpr Allowed kFrameShare{0.0, true, 0.5};

const RobotNumberKey kRobotNumbers[] = {
    {"spread", "torque_constant", "share",
     [](RobotDescription& d) { return &d.spread.torqueConstant; }, kSpreadShare},
    {"spread", "friction", "share", [](RobotDescription& d) { return &d.spread.friction; },
     kSpreadShare},
    {"spread", "backlash", "share", [](RobotDescription& d) { return &d.spread.backlash; },
     kSpreadShare},
    {"spread", "sensor_offset", "counts",
     [](RobotDescription& d) { return &d.spread.sensorOffset; }, kFromZero(kLargestNoise)},
    {"supply",
     "sag_per_ampere",
     "share per A",
     [](RobotDescription& d) { return &d.supply.sagPerAmpere; },
     {0.0, true, 0.1}},
    {"supply",
     "lowest",
     "share",
     [](RobotDescription& d) { return &d.supply.lowest; },
     {0.1, true, 1.0}},
    {"timing", "late_frames", "share", [](RobotDescription& d) { return &d.timing.lateShare; },
     kFrameShare},
    {"timing", "dropped_frames", "share",
     [](RobotDescription& d) { return &d.timing.droppedShare; }, kFrameShare},
    // A body part without mass cannot be simulated, nor stood on.
    {"body", "torso_mass", "kg", [](RobotDescription& d) { return &d.body.torsoMass; },
     kAboveZero(kLargestMass)},
    {"body", "torso_length", "m", [](RobotDescription& d) { return &d.body.torsoLength; },
     kAboveZero(kLargestLength)},
    {"body", "torso_width", "m", [](RobotDescription& d) { return &d.body.torsoWidth; },
     kAboveZero(kLargestLength)},
    {"body", "torso_height", "m", [](RobotDescription& d) { return &d.body.torsoHeight; },
     kAboveZero(kLargestLength)},
    {"body", "head_mass", "kg", [](RobotDescription& d) { return &d.body.headMass; },
     kAboveZero(kLargestMass)},
    {"body", "head_reach", "m", [](RobotDescription& d) { return &d.body.headReach; },
     kAboveZero(kLargestLength)},
    {"body", "tail_mass", "kg", [](RobotDescription& d) { return &d.body.tailMass; },
     kAboveZero(kLargestMass)},
    {"body", "tail_reach", "m", [](RobotDescription& d) { return &d.body.tailReach; },
     kAboveZero(kLargestLength)},
    {"body", "foot_radius", "m", [](RobotDescription& d) { return &d.body.footRadius; },
     kAboveZero(kLargestLength)},
    // A foot that cannot grip the floor slides away under the robot.
    {"body", "foot_friction", "coefficient",
     [](RobotDescription& d) { return &d.body.footFriction; }, kAboveZero(kLargestFriction)},
};

// The body's three leg poses, each [first, second, third] in degrees; null
// for any other key.
LegAngles* BodyPose(const std::string& tableName, std::string_view name, BodyDescription& body) {
  if (tableName != "body") return nullptr;
  if (name == "stand_pose") return &body.standPose;
  if (name == "front_stand_angles") return &body.frontStandAngles;
  if (name == "rear_stand_angles") return &body.rearStandAngles;
  return nullptr;
}

struct SegmentKey {
  const char* name;
  LegSegment LegGeometry::*segment;
  double LegSegment::*field;
  const char* unit;
  Allowed allowed;
};

constexpr SegmentKey kLegKeys[] = {
    {"upper_length", &LegGeometry::upper, &LegSegment::length, "m", kAboveZero(kLargestLength)},
    {"upper_mass", &LegGeometry::upper, &LegSegment::mass, "kg", kAboveZero(kLargestMass)},
    {"upper_centre", &LegGeometry::upper, &LegSegment::centre, "m", kAboveZero(kLargestLength)},
    {"lower_length", &LegGeometry::lower, &LegSegment::length, "m", kAboveZero(kLargestLength)},
    {"lower_mass", &LegGeometry::lower, &LegSegment::mass, "kg", kAboveZero(kLargestMass)},
    {"lower_centre", &LegGeometry::lower, &LegSegment::centre, "m", kAboveZero(kLargestLength)},
};

constexpr Allowed kGravityTorque = kFromZero(kLargestTorque);

// "12.5", "1e+308": the value as the file wrote it, near enough.
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// "must be from 0 to 1000 N·m" or "must be above 0 and at most 1000 N·m".
std::string RangeText(const Allowed& allowed, const char* unit) {
  const std::string least = Shown(allowed.least);
  const std::string most = Shown(allowed.most) + " " + unit;
  return allowed.leastIncluded ? "must be from " + least + " to " + most
                               : "must be above " + least + " and at most " + most;
}

bool Inside(const Allowed& allowed, double value) {
  const bool aboveLeast = allowed.leastIncluded ? value >= allowed.least : value > allowed.least;
  return aboveLeast && value <= allowed.most;
}

struct GainKey {
  const char* name;
  uint16_t JointGains::*field;
  int64_t most;
};

constexpr GainKey kGainKeys[] = {
    {"p", &JointGains::p, kLargestGainWord},
    {"i", &JointGains::i, kLargestGainWord},
    {"d", &JointGains::d, kLargestGainWord},
    {"p_shift", &JointGains::pShift, kLargestShift},
    {"i_shift", &JointGains::iShift, kLargestShift},
    {"d_shift", &JointGains::dShift, kLargestShift},
};

std::optional<int32_t> JointNamed(std::string_view name) {
  for (int32_t joint = 0; joint < kJointCount; ++joint) {
    if (JointName(static_cast<size_t>(joint)) == name) return joint;
  }
  return std::nullopt;
}

// The parser's own words, kept to one line: it quotes what it saw raw, and
// what it saw may run to the end of the line ("saw 'fals\n'").
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      line += '?';
    } else {
      line += c;
    }
  }
  return line;
}

// Builds the one error line and remembers that reading failed.
class Reader {
 public:
  Reader(std::string_view fileName, std::string& error) : fileName_(fileName), error_(error) {}

  bool Fail(const toml::source_region& where, const std::string& key, const std::string& what) {
    if (!failed_) {
      error_ = std::string(fileName_) + ":" + std::to_string(where.begin.line) + ": " + key + ": " +
               what;
    }
    failed_ = true;
    return false;
  }

  bool FailSyntax(const toml::parse_error& problem) {
    error_ = std::string(fileName_) + ":" + std::to_string(problem.source().begin.line) +
             ": not a TOML file: " + OneLine(problem.description());
    failed_ = true;
    return false;
  }

  // A number in `unit`, finite; a string holding a number means a unit was written.
  bool Number(const toml::node& node, const std::string& key, const char* unit, double& value) {
    if (node.is_floating_point() || node.is_integer()) {
      value = node.is_integer() ? static_cast<double>(node.as_integer()->get())
                                : node.as_floating_point()->get();
      if (std::isfinite(value)) return true;
      return Fail(node.source(), key, std::string("must be a finite number in ") + unit);
    }
    if (node.is_string()) {
      return Fail(node.source(), key,
                  std::string("must be a number in ") + unit +
                      ", written without a unit or quotes (got \"" +
                      std::string(node.as_string()->get()) + "\")");
    }
    return Fail(node.source(), key, std::string("must be a number in ") + unit);
  }

  // A finite number in `unit` within `allowed`.
  bool Bounded(const toml::node& node, const std::string& key, const char* unit,
               const Allowed& allowed, double& value) {
    if (!Number(node, key, unit, value)) return false;
    if (Inside(allowed, value)) return true;
    return Fail(node.source(), key, RangeText(allowed, unit) + ", not " + Shown(value));
  }

  bool Integer(const toml::node& node, const std::string& key, const char* unit, int64_t least,
               int64_t most, int64_t& value) {
    if (!node.is_integer()) {
      return Fail(node.source(), key,
                  std::string("must be a whole number (") + unit + ") from " +
                      std::to_string(least) + " to " + std::to_string(most));
    }
    value = node.as_integer()->get();
    if (value >= least && value <= most) return true;
    return Fail(node.source(), key,
                std::string("must be from ") + std::to_string(least) + " to " +
                    std::to_string(most) + " (" + unit + "), not " + std::to_string(value));
  }

  const toml::table* Table(const toml::node& node, const std::string& key) {
    const toml::table* table = node.as_table();
    if (table == nullptr) Fail(node.source(), key, "must be a table");
    return table;
  }

  bool ReadEffects(const toml::table& table, ServoEffects& effects);
  bool ReadRobotTable(const std::string& tableName, const toml::table& table,
                      RobotDescription& description);
  bool ReadServoKey(const std::string& prefix, const toml::key& name, const toml::node& node,
                    ServoParameters& servo, bool& known);
  bool ReadServo(const toml::table& table, ServoParameters& servo);
  bool ReadLeg(const toml::table& table, LegGeometry& leg);
  bool ReadRange(const toml::node& node, const std::string& key, JointRange& range);
  bool ReadStandPose(const toml::node& node, const std::string& key, LegAngles& pose);
  bool ReadGains(const toml::node& node, const std::string& key, JointGains& gains);
  bool ReadJoint(const std::string& name, const toml::table& table, JointDescription& joint);
  bool ReadJoints(const toml::table& table, RobotDescription& description);
  bool CheckServo(const toml::table& table, const std::string& prefix,
                  const ServoParameters& servo);
  bool Read(const toml::table& root, RobotDescription& description);

 private:
  std::string_view fileName_;
  std::string& error_;
  bool failed_ = false;
};

bool Reader::ReadEffects(const toml::table& table, ServoEffects& effects) {
  for (const auto& [name, node] : table) {
    const std::string key = "effects." + std::string(name.str());
    bool known = false;
    for (const EffectKey& effect : kEffects) {
      if (name.str() != effect.name) continue;
      known = true;
      if (!node.is_boolean()) return Fail(node.source(), key, "must be true or false");
      effects.*effect.field = node.as_boolean()->get();
    }
    if (!known) return Fail(name.source(), key, "unknown key");
  }
  return true;
}

bool Reader::ReadRobotTable(const std::string& tableName, const toml::table& table,
                            RobotDescription& description) {
  for (const auto& [name, node] : table) {
    const std::string key = tableName + "." + std::string(name.str());
    if (LegAngles* pose = BodyPose(tableName, name.str(), description.body)) {
      if (!ReadStandPose(node, key, *pose)) return false;
      continue;
    }
    bool known = false;
    for (const RobotNumberKey& number : kRobotNumbers) {
      if (tableName != number.table || name.str() != number.name) continue;
      known = true;
      if (!Bounded(node, key, number.unit, number.allowed, *number.field(description))) {
        return false;
      }
    }
    if (!known) return Fail(name.source(), key, "unknown key");
  }
  return true;
}

bool Reader::ReadServoKey(const std::string& prefix, const toml::key& name, const toml::node& node,
                          ServoParameters& servo, bool& known) {
  const std::string key = prefix + std::string(name.str());
  for (const NumberKey& number : kServoNumbers) {
    if (name.str() != number.name) continue;
    known = true;
    double value = 0.0;
    if (!Bounded(node, key, number.unit, number.allowed, value)) return false;
    // Degrees go through the same conversion as the built-in constants.
    servo.*number.field = number.toModel == 1.0 ? value : Degrees(value);
    return true;
  }
  for (const IntegerKey& integer : kServoIntegers) {
    if (name.str() != integer.name) continue;
    known = true;
    int64_t value = 0;
    if (!Integer(node, key, integer.unit, integer.least, integer.most, value)) return false;
    servo.*integer.field = static_cast<int32_t>(value);
    return true;
  }
  return true;
}

// What no single key shows: the parts of a whole that must fit together.
bool Reader::CheckServo(const toml::table& table, const std::string& prefix,
                        const ServoParameters& servo) {
  auto where = [&table](const char* key) {
    const toml::node* node = table.get(key);
    return node != nullptr ? node->source() : table.source();
  };
  if (servo.motorInertia >= servo.inertia) {
    return Fail(where("motor_inertia"), prefix + "motor_inertia",
                "must be below inertia (" + Shown(servo.inertia) +
                    " kg·m²), which holds it and the link's, not " + Shown(servo.motorInertia));
  }
  if (servo.linkFriction > servo.coulombFriction) {
    return Fail(where("link_friction"), prefix + "link_friction",
                "must be at most coulomb_friction (" + Shown(servo.coulombFriction) +
                    " N·m), of which it is a share, not " + Shown(servo.linkFriction));
  }
  if (servo.breakawayFriction < servo.coulombFriction) {
    return Fail(where("breakaway_friction"), prefix + "breakaway_friction",
                "must be at least coulomb_friction (" + Shown(servo.coulombFriction) +
                    " N·m), not " + Shown(servo.breakawayFriction));
  }
  return true;
}

bool Reader::ReadServo(const toml::table& table, ServoParameters& servo) {
  for (const auto& [name, node] : table) {
    bool known = false;
    if (!ReadServoKey("servo.", name, node, servo, known)) return false;
    if (!known) return Fail(name.source(), "servo." + std::string(name.str()), "unknown key");
  }
  return CheckServo(table, "servo.", servo);
}

bool Reader::ReadLeg(const toml::table& table, LegGeometry& leg) {
  for (const auto& [name, node] : table) {
    const std::string key = "leg." + std::string(name.str());
    bool known = false;
    for (const SegmentKey& entry : kLegKeys) {
      if (name.str() != entry.name) continue;
      known = true;
      double value = 0.0;
      if (!Bounded(node, key, entry.unit, entry.allowed, value)) return false;
      (leg.*entry.segment).*entry.field = value;
    }
    if (!known) return Fail(name.source(), key, "unknown key");
  }
  for (const auto& [segment, label] :
       {std::pair{&LegGeometry::upper, "upper"}, std::pair{&LegGeometry::lower, "lower"}}) {
    if ((leg.*segment).centre <= (leg.*segment).length) continue;
    const std::string key = std::string(label) + "_centre";
    const toml::node* node = table.get(key);
    return Fail(node != nullptr ? node->source() : table.source(), "leg." + key,
                "must lie on the segment: at most " + std::string(label) + "_length");
  }
  return true;
}

bool Reader::ReadRange(const toml::node& node, const std::string& key, JointRange& range) {
  const toml::array* ends = node.as_array();
  if (ends == nullptr || ends->size() != 2) {
    return Fail(node.source(), key, "must be [lower, upper] in degrees");
  }
  double lower = 0.0;
  double upper = 0.0;
  if (!Number(*ends->get(0), key, "degrees", lower) ||
      !Number(*ends->get(1), key, "degrees", upper)) {
    return false;
  }
  if (lower >= upper) {
    return Fail(node.source(), key, "the lower stop must be below the upper stop");
  }
  if (std::fabs(lower) > kLargestAngleDegrees || std::fabs(upper) > kLargestAngleDegrees) {
    return Fail(node.source(), key, "must lie within -180 to 180 degrees");
  }
  range = {Degrees(lower), Degrees(upper)};
  return true;
}

bool Reader::ReadStandPose(const toml::node& node, const std::string& key, LegAngles& pose) {
  const toml::array* angles = node.as_array();
  if (angles == nullptr || angles->size() != pose.size()) {
    return Fail(node.source(), key, "must be [first, second, third] in degrees");
  }
  LegAngles read{};
  for (size_t i = 0; i < read.size(); ++i) {
    double value = 0.0;
    if (!Number(*angles->get(i), key, "degrees", value)) return false;
    if (std::fabs(value) > kLargestAngleDegrees) {
      return Fail(node.source(), key, "must lie within -180 to 180 degrees");
    }
    read[i] = Degrees(value);
  }
  pose = read;
  return true;
}

bool Reader::ReadGains(const toml::node& node, const std::string& key, JointGains& gains) {
  const toml::table* table = Table(node, key);
  if (table == nullptr) return false;
  for (const auto& [name, word] : *table) {
    const std::string wordKey = key + "." + std::string(name.str());
    bool known = false;
    for (const GainKey& gain : kGainKeys) {
      if (name.str() != gain.name) continue;
      known = true;
      int64_t value = 0;
      if (!Integer(word, wordKey, "no unit", 0, gain.most, value)) return false;
      gains.*gain.field = static_cast<uint16_t>(value);
    }
    if (!known) return Fail(name.source(), wordKey, "unknown key");
  }
  return true;
}

bool Reader::ReadJoint(const std::string& name, const toml::table& table, JointDescription& joint) {
  const std::string prefix = "joint." + name + ".";
  for (const auto& [key, node] : table) {
    const std::string path = prefix + std::string(key.str());
    if (key.str() == "range") {
      if (!ReadRange(node, path, joint.range)) return false;
      continue;
    }
    if (key.str() == "gains") {
      if (!ReadGains(node, path, joint.defaultGains)) return false;
      continue;
    }
    if (key.str() == "gravity_torque") {
      if (!Bounded(node, path, "N·m", kGravityTorque, joint.servo.gravityTorque)) return false;
      continue;
    }
    bool known = false;
    if (!ReadServoKey(prefix, key, node, joint.servo, known)) return false;
    if (!known) return Fail(key.source(), path, "unknown key");
  }
  return CheckServo(table, prefix, joint.servo);
}

bool Reader::ReadJoints(const toml::table& table, RobotDescription& description) {
  for (const auto& [name, node] : table) {
    const std::string key = "joint." + std::string(name.str());
    const std::optional<int32_t> index = JointNamed(name.str());
    if (!index) {
      return Fail(name.source(), key, "unknown joint (kineta robot --defaults names them)");
    }
    const toml::table* joint = Table(node, key);
    if (joint == nullptr) return false;
    if (!ReadJoint(std::string(name.str()), *joint,
                   description.joints[static_cast<size_t>(*index)])) {
      return false;
    }
  }
  return true;
}

bool Reader::Read(const toml::table& root, RobotDescription& description) {
  for (const auto& [name, node] : root) {
    const std::string key(name.str());
    if (key != "effects" && key != "servo" && key != "leg" && key != "joint" && key != "spread" &&
        key != "supply" && key != "timing" && key != "body") {
      return Fail(name.source(), key,
                  "unknown table (effects, servo, leg, joint, spread, supply, timing and body "
                  "are known)");
    }
    if (Table(node, key) == nullptr) return false;
  }
  // The shared servo first, so that a joint's own keys override it.
  if (const toml::table* effects = root["effects"].as_table()) {
    if (!ReadEffects(*effects, description.effects)) return false;
  }
  // Each joint takes the keys [servo] names over its own servo, so what the
  // file leaves out keeps the joint's own value (the head's calibration, say).
  if (const toml::table* servo = root["servo"].as_table()) {
    for (JointDescription& joint : description.joints) {
      if (!ReadServo(*servo, joint.servo)) return false;
    }
  }
  if (const toml::table* leg = root["leg"].as_table()) {
    if (!ReadLeg(*leg, description.leg)) return false;
  }
  for (const char* robotTable : {"spread", "supply", "timing", "body"}) {
    if (const toml::table* table = root[robotTable].as_table()) {
      if (!ReadRobotTable(robotTable, *table, description)) return false;
    }
  }

  if (const toml::table* joints = root["joint"].as_table()) {
    if (!ReadJoints(*joints, description)) return false;
  }
  for (JointDescription& joint : description.joints) joint.servo.effects = description.effects;
  return true;
}

// Every character beyond ASCII becomes one '?'. The description's keys and
// values are ASCII; only comments and strings may hold others, and neither
// changes the robot. The parser of the installed toml++ (3.3) reaches an
// unreachable branch on some of them where it looks for whitespace, which
// would be undefined behaviour, so they never reach it.
std::string AsciiOnly(std::string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ascii.push_back(c);
    } else if ((byte & 0xC0) != 0x80) {  // the lead byte of a character, not its continuation
      ascii.push_back('?');
    }
  }
  return ascii;
}

bool BareKeyOrQuote(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '"' ||
         c == '\'';
}

// The number of the first line holding a table header whose name starts with
// anything but a bare key character or a quote ("[/a]"), or 0. The installed
// toml++ (3.3) assumes it cannot, which is undefined behaviour when it can; no
// description holds such a line, nor one that starts with '[' inside a value.
int BadTableHeaderLine(std::string_view text) {
  int line = 1;
  for (size_t start = 0; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(start, end - start);
    const size_t first = row.find_first_not_of(" \t");
    if (first != std::string_view::npos && row[first] == '[') {
      size_t name = first + 1;
      if (name < row.size() && row[name] == '[') ++name;
      while (name < row.size() && (row[name] == ' ' || row[name] == '\t')) ++name;
      if (name >= row.size() || !BareKeyOrQuote(row[name])) return line;
    }
    start = end + 1;
  }
  return 0;
}

// Where the scan of a description stands between two characters.
class ValueScan {
 public:
  explicit ValueScan(std::string_view text) : text_(text) {}

  // The number of the first line where an array expects a value and finds
  // '}' ("x = [}"), or 0. The installed toml++ (3.3) asserts it cannot, which
  // is undefined behaviour when it can.
  int BraceForValueLine() {
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        lineStart_ = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (c == '#') {
        SkipRestOfLine();
        continue;
      }
      const bool startsLine = lineStart_;
      lineStart_ = false;
      if (c == '}' && InArray() && (previous_ == '[' || previous_ == ',')) return line_;
      if (c == '"' || c == '\'') {
        SkipString(c);
      } else if (c == '[' && startsLine && open_.empty()) {
        SkipRestOfLine();
      } else if (c == '[' || c == '{') {
        open_.push_back(c);
      } else if ((c == ']' || c == '}') && !open_.empty()) {
        open_.pop_back();
      }
      previous_ = c;
    }
    return 0;
  }

 private:
  bool InArray() const { return !open_.empty() && open_.back() == '['; }

  // A comment, or a table header: nothing in either opens or closes a value.
  void SkipRestOfLine() {
    while (at_ + 1 < text_.size() && text_[at_ + 1] != '\n') ++at_;
  }

  // From the opening quote to the closing one; multi-line strings count their lines.
  void SkipString(char quote) {
    const std::string triple(3, quote);
    const bool multiLine = text_.substr(at_, 3) == triple;
    at_ += multiLine ? 3 : 1;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\n') {
        if (!multiLine) return;  // an unterminated string: the parser says so
        ++line_;
      } else if (c == '\\' && quote == '"') {
        ++at_;
      } else if (c == quote && (!multiLine || text_.substr(at_, 3) == triple)) {
        if (multiLine) at_ += 2;
        return;
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
  bool lineStart_ = true;
  char previous_ = 0;
  std::string open_;  // the arrays and inline tables open at this point, innermost last
};

}  // namespace

bool ReadRobotDescription(std::string_view text, std::string_view fileName,
                          RobotDescription& description, std::string& error) {
  Reader reader(fileName, error);
  const std::string ascii = AsciiOnly(text);
  if (const int line = TooDeepLine(ascii); line != 0) {
    error = std::string(fileName) + ":" + std::to_string(line) +
            ": not a robot description: tables, arrays and dotted keys nest more than " +
            std::to_string(kMaxDescriptionDepth) + " levels deep (a description needs 5)";
    return false;
  }
  if (const int line = BadTableHeaderLine(ascii); line != 0) {
    error = std::string(fileName) + ":" + std::to_string(line) +
            ": not a TOML file: a table name starts with a letter, digit, '_', '-' or a quote";
    return false;
  }
  if (const int line = ValueScan(ascii).BraceForValueLine(); line != 0) {
    error = std::string(fileName) + ":" + std::to_string(line) +
            ": not a TOML file: '}' where an array expects a value or ']'";
    return false;
  }
  toml::parse_result parsed = toml::parse(ascii, fileName);
  if (!parsed) return reader.FailSyntax(parsed.error());
  RobotDescription read = description;
  if (!reader.Read(parsed.table(), read)) return false;
  description = read;
  return true;
}

bool LoadRobotDescription(const std::string& path, RobotDescription& description,
                          std::string& error) {
  std::string text;
  std::string reason;
  if (!platform::ReadBoundedFile(path, kLargestFileBytes, &text, &reason)) {
    error = path + ": cannot read the robot description: " + reason;
    return false;
  }
  return ReadRobotDescription(text, path, description, error);
}

}  // namespace robot
