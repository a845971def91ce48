#include "cli/run_journal_hook.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "analysis/content_digest.h"
#include "analysis/printable_text.h"
#include "analysis/run_journal.h"
#include "cli/kineta_version.h"
#include "host/services/system_services.h"
#include "sim/joint_names.h"
#include "sim/virtual_robot.h"

namespace platform {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr char kDataFolder[] = "/RM/KINETA/MW/DATA/P/";
// The joints physics keeps the name its journal lines always had.
std::string PhysicsOf(const RobotOptions& options) {
  if (options.physics == robot::Physics::kJoints) return "servo_model";
  return std::string(robot::PhysicsName(options.physics));
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

double Degrees(double radians) {
  return radians * 180.0 / kPi;
}

// A run without a step command (the probe's): the joint whose gains were set
// last, with those gains; it has no target.
tools::RunContext GainsContextOf(const robot::VirtualRobot& robot) {
  tools::RunContext context;
  const int32_t joint = robot.Commands().LastGainsJoint();
  if (joint < 0) return context;
  const auto index = static_cast<size_t>(joint);
  context.joint = joint;
  context.name = std::string(robot::JointName(index));
  context.locator = std::string(robot::JointTable()[index].locator);
  const robot::JointGains& gains = robot.Joints()[index].Gains();
  context.hasGains = true;
  context.gains = {gains.p, gains.i, gains.d, gains.pShift, gains.iShift, gains.dShift};
  return context;
}

// What the robot knows of the test just recorded: the tool's last step
// command, and the target the joint steps to, which its range clamps.
tools::RunContext ContextOf(const robot::VirtualRobot& robot) {
  tools::RunContext context;
  const auto& step = robot.Player().LastSingleJointCommand();
  if (step.joint < 0) return GainsContextOf(robot);
  const auto joint = static_cast<size_t>(step.joint);
  context.joint = step.joint;
  context.name = std::string(robot::JointName(joint));
  context.locator = std::string(robot::JointTable()[joint].locator);
  const robot::ServoModel& servo = robot.Joints()[joint];
  const robot::JointGains& gains = servo.Gains();
  context.hasGains = true;
  context.gains = {gains.p, gains.i, gains.d, gains.pShift, gains.iShift, gains.dShift};
  context.hasTarget = true;
  const double requested = static_cast<double>(step.reference) / 1000000.0;
  const robot::JointRange& range = servo.Range();
  context.requestedDeg = Degrees(requested);
  context.targetDeg = Degrees(std::clamp(requested, range.minAngle, range.maxAngle));
  const robot::JointLoads& loads = robot.TestLoads();
  if (robot.Body() != nullptr && loads.joint == step.joint && loads.frames > 0) {
    context.hasLoads = true;
    context.holdingNm = loads.holdingNm;
    context.peakNm = loads.peakNm;
    context.tiltDeg = Degrees(loads.largestTiltRad);
  }
  return context;
}

}  // namespace

tools::RunOrigin OriginOf(const RobotOptions& options) {
  tools::RunOrigin origin;
  origin.hasSeed = true;
  origin.seed = options.seed;
  origin.physics = PhysicsOf(options);
  origin.version = KinetaVersion();
  if (options.descriptionFile.empty()) {
    origin.robot = tools::kBuiltInRobot;
    return origin;
  }
  char resolved[PATH_MAX];
  origin.robot = realpath(options.descriptionFile.c_str(), resolved) != nullptr
                     ? resolved
                     : options.descriptionFile;
  origin.robotDigest = tools::DigestOfFile(options.descriptionFile);
  return origin;
}

void AttachRunJournal(SystemObjectList& objects, const std::string& storageDir,
                      const tools::RunOrigin& origin) {
  auto* files = FindSystemObject<FileService>(objects);
  const auto* robot = FindSystemObject<robot::VirtualRobot>(objects);
  if (files == nullptr || robot == nullptr) return;
  // One writer for the session, so the journal's folder is resolved once. It
  // is used off the loop only, one save at a time.
  auto journal = std::make_shared<tools::JournalWriter>(tools::JournalPathFor(storageDir));
  files->recordSave = [robot, journal,
                       origin](const std::string& robotPath) -> FileService::SaveRecorder {
    if (robotPath.rfind(kDataFolder, 0) != 0) return nullptr;  // only the tool's data files
    // The robot as it is now, in the loop, when the module closes its file.
    tools::JournalEntry entry{UtcNow(), robotPath, "", "", ContextOf(*robot), origin};
    return [journal, entry = std::move(entry)](const FileService::SaveToRecord& save) {
      std::string error;
      if (journal->Append(entry, save.hostPath, save.content, save.bytesAt, &error)) {
        return std::string();
      }
      return "kineta: run journal not kept for " + tools::PrintableText(save.robotPath) + ": " +
             error + "\n";
    };
  };
}

}  // namespace platform
