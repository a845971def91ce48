#include "sim/robot_body.h"

#include <mujoco/mujoco.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/body_model_text.h"
#include "sim/joint_names.h"

namespace robot {
namespace {

constexpr char kModelFile[] = "kineta.xml";
// Far beyond what a servo of this kind reaches (its no-load speed is some
// 8 rad/s), yet finite: past it the integration has come apart.
constexpr double kFastestJoint = 500.0;  // rad/s
constexpr double kFastestTorso = 20.0;   // m/s

void Silent(const char*) {}

// Reached only on a fault inside MuJoCo that it cannot return from; its own
// handler would wait for a key press on the console.
[[noreturn]] void Fatal(const char* message) {
  std::fprintf(stderr, "kineta: the body's physics failed: %s\n", message);
  std::fflush(stderr);
  std::_Exit(1);
}

void QuietMuJoCo() {
  mju_user_warning = Silent;
  mju_user_error = Fatal;
}

struct ModelDeleter {
  void operator()(mjModel* model) const { mj_deleteModel(model); }
};
struct DataDeleter {
  void operator()(mjData* data) const { mj_deleteData(data); }
};

}  // namespace

struct RobotBody::Parts {
  std::unique_ptr<mjModel, ModelDeleter> model;
  std::unique_ptr<mjData, DataDeleter> data;
  int torso = 0;
  int torsoJoint = -1;  // the free joint, -1 on the rig
  std::array<int, kJointCount> qpos{};
  std::array<int, kJointCount> dof{};
  std::array<int, kJointCount> actuator{};
};

double StandAngle(const RobotDescription& description, size_t joint) {
  const JointRange& range = description.joints[joint].range;
  double angle = 0.0;
  for (const int32_t first : kLegFirstJoints) {
    const auto leg = static_cast<size_t>(first);
    if (joint >= leg && joint < leg + kJointsPerLeg) {
      angle = description.body.StandAnglesOf(JointName(leg)[1] == 'F')[joint - leg];
    }
  }
  return std::clamp(angle, range.minAngle, range.maxAngle);
}

std::unique_ptr<RobotBody> RobotBody::Create(const RobotDescription& description, Physics physics,
                                             std::string& error) {
  QuietMuJoCo();
  const std::string text = BodyModelText(description, physics);
  auto files = std::make_unique<mjVFS>();
  mj_defaultVFS(files.get());
  if (mj_makeEmptyFileVFS(files.get(), kModelFile, static_cast<int>(text.size())) != 0) {
    error = "the body's model does not fit MuJoCo's file table";
    return nullptr;
  }
  std::memcpy(files->filedata[mj_findFileVFS(files.get(), kModelFile)], text.data(), text.size());
  char problem[1000] = "";
  auto parts = std::make_unique<Parts>();
  parts->model.reset(mj_loadXML(kModelFile, files.get(), problem, sizeof problem));
  mj_deleteVFS(files.get());
  if (parts->model == nullptr) {
    error = std::string("MuJoCo refused the body's model: ") + problem;
    return nullptr;
  }
  mjModel* m = parts->model.get();
  parts->data.reset(mj_makeData(m));
  parts->torso = mj_name2id(m, mjOBJ_BODY, "torso");
  parts->torsoJoint = mj_name2id(m, mjOBJ_JOINT, "torso");
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    const std::string name(JointName(joint));
    const int id = mj_name2id(m, mjOBJ_JOINT, name.c_str());
    parts->qpos[joint] = m->jnt_qposadr[id];
    parts->dof[joint] = m->jnt_dofadr[id];
    parts->actuator[joint] = mj_name2id(m, mjOBJ_ACTUATOR, name.c_str());
  }
  // The model is written standing, each joint's ref its stand angle, and
  // MuJoCo starts every joint at its ref: the robot starts in its stance, as
  // does anyone who opens the printed model.
  mj_forward(m, parts->data.get());
  return std::unique_ptr<RobotBody>(new RobotBody(std::move(parts)));
}

RobotBody::RobotBody(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
RobotBody::~RobotBody() = default;

void RobotBody::SetJointMake(size_t joint, double armature, double damping, double friction) {
  mjModel* m = parts_->model.get();
  const int dof = parts_->dof[joint];
  m->dof_armature[dof] = armature;
  m->dof_damping[dof] = damping;
  m->dof_frictionloss[dof] = friction;
}

double RobotBody::JointAngle(size_t joint) const {
  return parts_->data->qpos[parts_->qpos[joint]];
}

double RobotBody::JointVelocity(size_t joint) const {
  return parts_->data->qvel[parts_->dof[joint]];
}

void RobotBody::SetJointTorque(size_t joint, double torque) {
  parts_->data->ctrl[parts_->actuator[joint]] = torque;
}

void RobotBody::Step() {
  mj_step(parts_->model.get(), parts_->data.get());
}

double RobotBody::Seconds() const {
  return parts_->data->time;
}

double RobotBody::TorsoHeight() const {
  return parts_->data->xpos[3 * parts_->torso + 2];
}

double RobotBody::TorsoTilt() const {
  // The torso's up axis in the world, its vertical part: the last of xmat.
  const double up = parts_->data->xmat[9 * parts_->torso + 8];
  return std::acos(std::clamp(up, -1.0, 1.0));
}

double RobotBody::TorsoSpeed() const {
  if (parts_->torsoJoint < 0) return 0.0;
  const mjtNum* v = parts_->data->qvel + parts_->model->jnt_dofadr[parts_->torsoJoint];
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

std::string RobotBody::Fault() const {
  const mjModel* m = parts_->model.get();
  const mjData* d = parts_->data.get();
  for (const int warning : {mjWARN_BADQPOS, mjWARN_BADQVEL, mjWARN_BADQACC}) {
    // MuJoCo starts the body afresh when its state goes bad; that is no run.
    if (d->warning[warning].number > 0) return "its state became not a number";
  }
  for (int i = 0; i < m->nq; ++i) {
    if (!std::isfinite(d->qpos[i])) return "its state became not a number";
  }
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    const double speed = std::fabs(JointVelocity(joint));
    if (std::isfinite(speed) && speed <= kFastestJoint) continue;
    char text[160];
    std::snprintf(text, sizeof text, "%s turned at %.3g rad/s",
                  std::string(JointName(joint)).c_str(), speed);
    return text;
  }
  const double speed = TorsoSpeed();
  if (!std::isfinite(speed) || speed > kFastestTorso) {
    char text[160];
    std::snprintf(text, sizeof text, "the torso flew off at %.3g m/s", speed);
    return text;
  }
  return "";
}

}  // namespace robot
