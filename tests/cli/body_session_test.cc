// Sessions on the body physics as their users run them: a scripted fast run
// saves a data file that analyze reads, the same answers give the same bytes,
// a sweep runs its grid, and a body that cannot stand, or a physics that does
// not exist, is refused with one line before anything starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/case_names.h"

namespace {

namespace fs = std::filesystem;

// RFLEG_J3 (menu 2) at its default words, stepped to 60 degrees, saved as "run".
const char kSession[] =
    "printf 'y\\n2\\n16\\n4\\n1\\n60\\nrun\\nn\\n' | \"$KINETA\" run --fast --physics body"
    " --storage STORAGE > /dev/null";

std::string SessionIn(const std::string& storage) {
  std::string command = kSession;
  command.replace(command.find("STORAGE"), 7, storage);
  return command;
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(BodySession, AFastRunSavesAFileAnalyzeReadsAndTheSameAnswersGiveTheSameBytes) {
  cli::CliFolder folder("body-session");
  for (const char* storage : {"first", "second"}) {
    const cli::Finished run = folder.Shell(SessionIn(storage));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string first = cli::Slurp(folder.Path() / "first/KINETA/MW/DATA/P/run");
  EXPECT_EQ(Lines(first), 256u);
  EXPECT_EQ(first, cli::Slurp(folder.Path() / "second/KINETA/MW/DATA/P/run"));
  const cli::Finished analyzed = folder.Kineta("analyze --format csv first/KINETA/MW/DATA/P/run");
  ASSERT_EQ(analyzed.status, 0) << analyzed.err;
  EXPECT_EQ(Lines(analyzed.out), 2u) << analyzed.out;
  // The knee's loads as the body measured them, beside the step's figures.
  EXPECT_NE(analyzed.out.find(",holding_nm,peak_nm,torque_from,"), std::string::npos)
      << analyzed.out;
  EXPECT_NE(analyzed.out.find(",body,"), std::string::npos) << analyzed.out;
  EXPECT_NE(cli::Slurp(folder.Path() / "first.journal").find("\tbody\t"), std::string::npos)
      << "the journal does not name the physics";
}

// A column of analyze's one-row CSV, by its header's name.
std::string CsvField(const std::string& csv, const std::string& column) {
  auto fields = [](const std::string& line) {
    std::vector<std::string> out(1);
    for (const char c : line) {
      if (c == ',') {
        out.emplace_back();
      } else {
        out.back() += c;
      }
    }
    return out;
  };
  const size_t end = csv.find('\n');
  if (end == std::string::npos) return "";
  const std::vector<std::string> names = fields(csv.substr(0, end));
  const std::vector<std::string> values =
      fields(csv.substr(end + 1, csv.find('\n', end + 1) - end - 1));
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (names[i] == column) return values[i];
  }
  return "";
}

struct StanceKnee {
  const char* name;
  const char* menu;    // the knee's menu index
  const char* target;  // degrees, a step of about 10 from the stance
};

class StanceKneeStep : public ::testing::TestWithParam<StanceKnee> {};

// The tool's own session: its moves end in the stance, and a step of a knee
// the robot stands on holds the body's share, many times what the same knee
// holds in the air on the rig; the robot stays up through the test.
TEST_P(StanceKneeStep, HoldsFarMoreStandingThanOnTheRig) {
  const StanceKnee& c = GetParam();
  cli::CliFolder folder(std::string("stance-knee-") + c.name);
  double holding[2] = {};
  for (const int onRig : {0, 1}) {
    const std::string storage = onRig ? "rig" : "body";
    const cli::Finished run =
        folder.Shell(std::string("printf 'y\\n") + c.menu + "\\n16\\n4\\n1\\n" + c.target +
                     "\\nrun\\nn\\n' | \"$KINETA\" run --fast --physics " + storage +
                     " --storage " + storage + " > /dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    const cli::Finished analyzed =
        folder.Kineta("analyze --format csv " + storage + "/KINETA/MW/DATA/P/run");
    ASSERT_EQ(analyzed.status, 0) << analyzed.err;
    const std::string held = CsvField(analyzed.out, "holding_nm");
    ASSERT_FALSE(held.empty()) << analyzed.out;
    holding[onRig] = std::fabs(std::stod(held));
    EXPECT_EQ(CsvField(analyzed.out, "flags").find("fell"), std::string::npos) << analyzed.out;
  }
  EXPECT_GT(holding[0], 0.05);
  EXPECT_GT(holding[0], 5.0 * holding[1])
      << "standing " << holding[0] << " N·m, rig " << holding[1] << " N·m";
}

INSTANTIATE_TEST_SUITE_P(Cases, StanceKneeStep,
                         ::testing::Values(StanceKnee{"RightFront", "2", "20"},
                                           StanceKnee{"LeftRear", "11", "112"}),
                         case_names::OwnName<StanceKnee>);

TEST(BodySession, ASweepRunsItsGridOnTheBody) {
  cli::CliFolder folder("body-sweep");
  const cli::Finished sweep =
      folder.Kineta("sweep --joint RFLEG_J3 --p 16,32 --target 60 --physics body --format csv");
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  EXPECT_EQ(Lines(sweep.out), 3u) << sweep.out;
  const cli::Finished plan =
      folder.Kineta("sweep --joint RFLEG_J3 --p 16 --target 60 --physics rig --plan");
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find(" '--physics' 'rig'"), std::string::npos) << plan.out;
}

// A motor whose back-EMF brakes far harder than its rotor can take in one
// step: the first fall of the limp legs makes the body run away. The session
// ends at once with one line and status 1, and saves nothing.
TEST(BodySession, ABodyThatComesApartEndsTheSessionWithOneLine) {
  cli::CliFolder folder("body-apart");
  std::ofstream(folder.Path() / "apart.toml")
      << "[effects]\ncurrent_limit = false\n[servo]\nstall_torque = 1000\nno_load_speed = 0.001\n";
  const cli::Finished run = folder.Shell(
      "printf 'y\\n2\\n16\\n4\\n1\\n60\\nrun\\nn\\n' | \"$KINETA\" run --fast --physics body "
      "--robot apart.toml > /dev/null");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("kineta: the body's physics came apart at "), std::string::npos)
      << run.err;
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_FALSE(fs::exists(folder.Path() / "storage/KINETA/MW/DATA/P/run"));
}

struct Refusal {
  const char* name;
  const char* description;  // a robot file, "" for none
  const char* arguments;    // after "kineta "; ROBOT names the file
  const char* says;
};

class BodyRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BodyRefusal, GetsOneLineAndStatusTwo) {
  const Refusal& c = GetParam();
  cli::CliFolder folder(std::string("body-refusal-") + c.name);
  std::ofstream(folder.Path() / "robot.toml") << c.description;
  std::string arguments = c.arguments;
  if (const size_t at = arguments.find("ROBOT"); at != std::string::npos) {
    arguments.replace(at, 5, "robot.toml");
  }
  const cli::Finished f = folder.Kineta(arguments);
  EXPECT_EQ(f.status, 2) << f.err;
  EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
  EXPECT_EQ(Lines(f.err), 1u) << f.err;
  EXPECT_FALSE(fs::exists(folder.Path() / "storage")) << "a session started";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyRefusal,
    ::testing::Values(Refusal{"UnknownPhysics", "", "run --fast --physics fly",
                              "--physics needs joints, body or rig"},
                      Refusal{"MasslessTorso", "[body]\ntorso_mass = 0\n",
                              "run --fast --physics body --robot ROBOT",
                              "robot.toml:2: body.torso_mass: must be above 0"},
                      Refusal{"WeakLegs", "[servo]\nstall_torque = 0.05\n",
                              "run --fast --physics body --robot ROBOT",
                              "robot.toml: body.torso_mass: the legs cannot carry the robot"},
                      Refusal{"WeakLegsInASweep", "[servo]\nstall_torque = 0.05\n",
                              "sweep --joint RFLEG_J1 --target 10 --physics rig --robot ROBOT",
                              "body.torso_mass: the legs cannot carry the robot"},
                      Refusal{"WeakLegsAsAModel", "[servo]\nstall_torque = 0.05\n",
                              "robot --mjcf --robot ROBOT",
                              "body.torso_mass: the legs cannot carry the robot"},
                      Refusal{"NoModelOfTheJoints", "", "robot --mjcf --physics joints",
                              "--mjcf prints the model of the body: --physics body or rig"}),
    case_names::OwnName<Refusal>);

TEST(BodyModel, RobotMjcfPrintsTheModelOfTheBodyOrTheRig) {
  cli::CliFolder folder("body-mjcf");
  const cli::Finished body = folder.Kineta("robot --mjcf");
  const cli::Finished rig = folder.Kineta("robot --mjcf --physics rig");
  ASSERT_EQ(body.status, 0) << body.err;
  ASSERT_EQ(rig.status, 0) << rig.err;
  EXPECT_EQ(body.out.rfind("<mujoco model=\"kineta\">", 0), 0u) << body.out;
  EXPECT_NE(body.out.find("<freejoint"), std::string::npos);
  EXPECT_EQ(rig.out.find("<freejoint"), std::string::npos);
}

}  // namespace
