// The probe module as an operator drives it through kineta: each test type
// end to end, its defaults, refused answers, Halt, Ctrl-C and the end of the
// console, and the data file's two columns against the servo's own response.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/run_journal.h"
#include "probe/probe_plan.h"
#include "probe/probe_prompts.h"
#include "sim/robot_description.h"
#include "sim/robot_joints.h"
#include "tests/e2e/scratch_folder.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

constexpr double kPi = 3.141592653589793;

struct Row {
  double t;
  double reference;
  double angle;
  int duty;
};

// The data file's rows; empty when the header is not the probe's.
std::vector<Row> ReadRows(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<Row> rows;
  if (!std::getline(in, line) || line + "\n" != probe::kDataHeader) return rows;
  while (std::getline(in, line)) {
    Row row{};
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%d", &row.t, &row.reference, &row.angle,
                    &row.duty) == 4) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Amplitude and phase (rad) of the sine at `hz` that fits y(t) + offset best.
struct SineFit {
  double amplitude = 0;
  double phase = 0;
};

SineFit FitSine(const std::vector<double>& t, const std::vector<double>& y, double hz) {
  // Normal equations of y = a·sin + b·cos + c.
  double m[3][4] = {};
  for (size_t i = 0; i < t.size(); ++i) {
    const double v[3] = {std::sin(2 * kPi * hz * t[i]), std::cos(2 * kPi * hz * t[i]), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += v[r] * v[c];
      m[r][3] += v[r] * y[i];
    }
  }
  for (int p = 0; p < 3; ++p) {
    for (int r = p + 1; r < 3; ++r) {
      const double factor = m[r][p] / m[p][p];
      for (int c = p; c < 4; ++c) m[r][c] -= factor * m[p][c];
    }
  }
  double x[3] = {};
  for (int r = 2; r >= 0; --r) {
    double sum = m[r][3];
    for (int c = r + 1; c < 3; ++c) sum -= m[r][c] * x[c];
    x[r] = sum / m[r][r];
  }
  return {std::hypot(x[0], x[1]), std::atan2(x[1], x[0])};
}

// Gain (dB) and phase (deg, in (-180, 180]) of y against u.
struct Response {
  double gainDb;
  double phaseDeg;
};

Response ResponseOf(const std::vector<double>& t, const std::vector<double>& u,
                    const std::vector<double>& y, double hz) {
  const SineFit in = FitSine(t, u, hz);
  const SineFit out = FitSine(t, y, hz);
  double phase = (out.phase - in.phase) * 180 / kPi;
  while (phase > 180) phase -= 360;
  while (phase <= -180) phase += 360;
  return {20 * std::log10(out.amplitude / in.amplitude), phase};
}

// The measured part of each dwell of a file's sine test.
Response FileResponse(const std::vector<Row>& rows, const probe::TestPlan& plan, int dwellIndex) {
  const probe::SineDwell dwell = probe::DwellOf(plan, dwellIndex);
  const double from = dwell.startS + dwell.settlePeriods / dwell.hz;
  const double to = dwell.startS + dwell.LengthS();
  std::vector<double> t, u, y;
  for (const Row& row : rows) {
    if (row.t < from || row.t > to) continue;
    t.push_back(row.t);
    u.push_back(row.reference);
    y.push_back(row.angle);
  }
  return ResponseOf(t, u, y, dwell.hz);
}

RunResult RunProbe(const ScratchFolder& folder, const std::string& answers,
                   const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = RunArguments(folder, true);
  args.insert(args.end(), extra.begin(), extra.end());
  args.emplace_back("probe");
  return RunScripted(args, folder.Path(), answers);
}

std::string Prompt(const char* format, const char* value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The prompts of one test of RFLEG_J1 with its default gains, up to the file name.
std::string Dialogue(const std::string& test) {
  std::string text = Prompt(probe::kJointPrompt, "RFLEG_J1") + "pgain [16] > igain [4] > " +
                     "dgain [1] > " + Prompt(probe::kTestPrompt, "sine") +
                     Prompt(probe::kAmplitudePrompt, "5");
  if (test == "sine") text += Prompt(probe::kFrequenciesPrompt, probe::kDefaultFrequencies);
  if (test == "chirp") {
    text += Prompt(probe::kFromPrompt, "0.5") + Prompt(probe::kToPrompt, "10") +
            Prompt(probe::kDurationPrompt, "20");
  }
  return text + Prompt(probe::kFileNamePrompt, probe::kDefaultFileName);
}

// ---- each test type, end to end

struct TestType {
  const char* name;
  std::string answers;  // after the joint and the gains
  int32_t rows;         // -1: as the relay's switches decide
};

void PrintTo(const TestType& type, std::ostream* out) {
  *out << type.name;
}

class ProbeTypes : public testing::TestWithParam<TestType> {};

TEST_P(ProbeTypes, RecordEveryFrameOfTheTestAndSaveIt) {
  const TestType& type = GetParam();
  ScratchFolder folder;
  const RunResult result = RunProbe(folder, "RFLEG_J1\n\n\n\n" + type.answers + "run.csv\nn\n");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_EQ(result.out, Dialogue(type.name) + probe::kAgainPrompt);
  EXPECT_NE(result.err.find(SavedLine(folder, "run.csv")), std::string::npos) << result.err;
  const std::vector<Row> rows = ReadRows(folder.DataFile("run.csv"));
  ASSERT_FALSE(rows.empty());
  if (type.rows >= 0) {
    EXPECT_EQ(static_cast<int32_t>(rows.size()), type.rows);
  }
  // One row a frame, none lost, from the end of the test's first frame.
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_NEAR(rows[i].t, 0.008 * static_cast<double>(i + 1), 1e-9) << "row " << i;
  }
  // The joint stays about its held angle, within the test's swing.
  for (const Row& row : rows) ASSERT_NEAR(row.angle, 59.0, 5.0 + 3.0) << row.t;
}

INSTANTIATE_TEST_SUITE_P(Tests, ProbeTypes,
                         testing::Values(TestType{"sine", "sine\n5\n2,8\n", 625},
                                         TestType{"chirp", "chirp\n5\n0.5\n10\n2\n", 250},
                                         TestType{"relay", "relay\n5\n", -1}));

TEST(ProbeRelayTest, SwitchesBetweenTwoLevelsAboutTheHeldAngle) {
  ScratchFolder folder;
  const RunResult result = RunProbe(folder, "RFLEG_J1\n\n\n\nrelay\n4\nr.csv\nn\n");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  const std::vector<Row> rows = ReadRows(folder.DataFile("r.csv"));
  ASSERT_FALSE(rows.empty());
  int switches = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_NEAR(std::fabs(rows[i].reference - 59.0), 4.0, 1e-4) << rows[i].t;
    if (i > 0 && rows[i].reference != rows[i - 1].reference) ++switches;
  }
  // The 25th switch ends the test, so 24 of them show in its rows.
  EXPECT_EQ(switches, probe::kRelaySwitches - 1);
  EXPECT_LT(rows.back().t, probe::kRelayMaxSeconds);
}

TEST(ProbeDefaultsTest, EmptyAnswersTakeTheBracketsAndAnotherTestStartsFromTheLastAnswers) {
  ScratchFolder folder;
  const RunResult result =
      RunProbe(folder, "\n\n\n\n\n\n\n\ny\nRFLEG_J2\n\n\n\nchirp\n3\n\n\n1\nsecond.csv\nn\n");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  const std::string second =
      Prompt(probe::kJointPrompt, "RFLEG_J1") + "pgain [10] > igain [4] > dgain [1] > " +
      Prompt(probe::kTestPrompt, "sine") + Prompt(probe::kAmplitudePrompt, "5") +
      Prompt(probe::kFromPrompt, "0.5") + Prompt(probe::kToPrompt, "10") +
      Prompt(probe::kDurationPrompt, "20") + Prompt(probe::kFileNamePrompt, "probe.csv");
  EXPECT_EQ(result.out, Dialogue("sine") + probe::kAgainPrompt + second + probe::kAgainPrompt);
  probe::TestPlan plan;
  ASSERT_TRUE(probe::ParseFrequencies(probe::kDefaultFrequencies, &plan, nullptr, 0));
  EXPECT_EQ(static_cast<int32_t>(ReadRows(folder.DataFile("probe.csv")).size()),
            probe::FrameCount(plan));
  EXPECT_EQ(ReadRows(folder.DataFile("second.csv")).size(), 125u);
}

TEST(ProbeJournalTest, LabelsAProbeRunWithItsJointAndTheGainsItRanWith) {
  ScratchFolder folder;
  const RunResult result = RunProbe(folder, "RFLEG_J2\n24\n0\n2\nsine\n5\n8\nj.csv\nn\n");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  const std::vector<tools::JournalEntry> journal =
      tools::LoadJournal(tools::JournalPathFor(folder.Storage()));
  ASSERT_EQ(journal.size(), 1u);
  const tools::RunContext& context = journal[0].context;
  EXPECT_EQ(context.name, "RFLEG_J2");
  ASSERT_TRUE(context.hasGains);
  EXPECT_EQ(context.gains, (std::array<int, 6>{24, 0, 2, 14, 2, 15}));
  EXPECT_FALSE(context.hasTarget) << "a probe has no step target";
}

// ---- refused answers: one line, the same prompt again, nothing run

struct BadAnswer {
  const char* what;
  std::string answers;  // up to the bad answer and the good one after it
  std::string prompt;   // shown twice in a row
  std::string refusal;  // the line on stderr
};

void PrintTo(const BadAnswer& bad, std::ostream* out) {
  *out << bad.what;
}

class ProbeBadAnswers : public testing::TestWithParam<BadAnswer> {};

TEST_P(ProbeBadAnswers, GetOneLineAndTheSamePromptAgain) {
  const BadAnswer& bad = GetParam();
  ScratchFolder folder;
  const RunResult result = RunProbe(folder, bad.answers + "n\n");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_NE(result.out.find(bad.prompt + bad.prompt), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("kineta: " + bad.refusal + "\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("kineta: " + bad.refusal + "\n"),
            result.err.rfind("kineta: " + bad.refusal + "\n"))
      << "one line for one bad answer";
  // The test then runs with the good answer and is saved.
  EXPECT_FALSE(ReadRows(folder.DataFile("ok.csv")).empty()) << result.err;
}

const std::string kGains = "\n\n\n";
INSTANTIATE_TEST_SUITE_P(
    Answers, ProbeBadAnswers,
    testing::Values(
        BadAnswer{"AFrequencyAboveTheLimit", "RFLEG_J1\n" + kGains + "sine\n5\n1,20\n8\nok.csv\n",
                  Prompt(probe::kFrequenciesPrompt, probe::kDefaultFrequencies),
                  "20 Hz is above 15 Hz, the highest an 8 ms frame follows with 4 frames a period"},
        BadAnswer{"AnAmplitudeBeyondTheJointsRange",
                  "RFLEG_J2\n" + kGains + "sine\n20\n5\n8\nok.csv\n",
                  Prompt(probe::kAmplitudePrompt, "5"),
                  "amplitude 20 deg takes RFLEG_J2 beyond its range: it holds 0.0 deg, its stops "
                  "are -15.0 and 100.0 deg"},
        BadAnswer{"AZeroDuration", "RFLEG_J1\n" + kGains + "chirp\n5\n\n\n0\n1\nok.csv\n",
                  Prompt(probe::kDurationPrompt, "20"), "the duration must be above 0 s"},
        BadAnswer{"ARelayHeightBeyondTheRange", "RRLEG_J3\n" + kGains + "relay\n9\n3\nok.csv\n",
                  Prompt(probe::kAmplitudePrompt, "5"),
                  "relay height 9 deg takes RRLEG_J3 beyond its range: it holds 122.0 deg, its "
                  "stops are -30.0 and 130.0 deg"},
        BadAnswer{"AnUnknownJoint", "RFLEG_J9\nRFLEG_J1\n" + kGains + "sine\n5\n8\nok.csv\n",
                  Prompt(probe::kJointPrompt, "RFLEG_J1"),
                  "\"RFLEG_J9\" is no joint: one of HEAD_TILT, HEAD_PAN, HEAD_NOD, RFLEG_J1 to "
                  "LRLEG_J3, TAIL_TILT, TAIL_PAN"},
        BadAnswer{"AGainThatIsNoWord", "RFLEG_J1\nsixteen\n16\n\n\nsine\n5\n8\nok.csv\n",
                  "pgain [16] > ", "\"sixteen\" is no gain word: a whole number from 0 to 65535"},
        BadAnswer{"AnUnknownTest", "RFLEG_J1\n" + kGains + "step\nsine\n5\n8\nok.csv\n",
                  Prompt(probe::kTestPrompt, "sine"), "\"step\" is no test: sine, chirp or relay"},
        BadAnswer{"AFileNameWithAFolder", "RFLEG_J1\n" + kGains + "sine\n5\n8\n../x\nok.csv\n",
                  Prompt(probe::kFileNamePrompt, "probe.csv"),
                  "\"../x\" is no file name of the medium: letters, digits and $&#{}~%'()-@^`!_. "
                  "only, no folder"}));

// In real time the frames are 8 ms apart on the wall clock and the module
// answers each ready message while the robot plays the vector before. A
// machine busy elsewhere may make it late now and then: such frames are left
// out and said, so the rows are those of the test, in order, nearly all there.
TEST(ProbeRealTimeTest, RecordsTheTestAsInFastMode) {
  ScratchFolder folder;
  const RunResult result = RunScripted({"run", "--storage", folder.Storage(), "probe"},
                                       folder.Path(), "RFLEG_J1\n\n\n\nsine\n5\n8\nrt.csv\nn\n");
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  const std::vector<Row> rows = ReadRows(folder.DataFile("rt.csv"));
  EXPECT_GE(rows.size(), 300u) << result.err;
  EXPECT_LE(rows.size(), 313u);
  for (size_t i = 1; i < rows.size(); ++i) ASSERT_GT(rows[i].t, rows[i - 1].t) << "row " << i;
}

// A robot whose stops are narrower than the robot as built: the amplitude
// passes the probe's check, the robot clamps the reference, the probe sees it
// in the reference the robot reports and saves nothing.
TEST(ProbeNarrowStopsTest, AClampedReferenceEndsTheTestUnsaved) {
  ScratchFolder folder;
  const std::string narrow = folder.Path() + "/narrow.toml";
  {
    std::ofstream file(narrow);
    file << "[joint.RFLEG_J2]\nrange = [-3.0, 100.0]\n";
  }
  const RunResult result =
      RunProbe(folder, "RFLEG_J2\n\n\n\nsine\n5\n8\nclamped.csv\nn\n", {"--robot", narrow});
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_NE(result.err.find("kineta: the robot played another reference than the probe's for "
                            "RFLEG_J2: its stops cut the test short (they may be narrower than "
                            "the robot as built); nothing is saved\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(ReadRows(folder.DataFile("clamped.csv")).empty());
  EXPECT_EQ(result.out.substr(result.out.size() - std::strlen(probe::kAgainPrompt)),
            probe::kAgainPrompt);
}

// A medium that refuses the file (here a file-size limit, set after a first
// save, as when a medium fills): the probe says so and asks for the name
// again with the recording still in memory.
TEST(ProbeSaveFailureTest, AsksForTheNameAgainWithTheRecordingKept) {
  ScratchFolder folder;
  KinetaProcess kineta({"run", "--fast", "--storage", folder.Storage(), "probe"}, folder.Path());
  ASSERT_TRUE(kineta.Start());
  kineta.Feed("RFLEG_J1\n\n\n\nsine\n0.5\n8\nfirst.csv\n");
  ASSERT_TRUE(kineta.WaitForOutput(probe::kAgainPrompt));
  const rlimit limit{4096, 4096};
  ASSERT_EQ(prlimit(kineta.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  kineta.Feed("y\n\n\n\n\n\n\n\nbig.csv\n");
  const std::string again = Prompt(probe::kFileNamePrompt, "big.csv");
  ASSERT_TRUE(kineta.WaitForOutput(again));
  kineta.CloseInput();
  const RunResult result = kineta.Finish();
  ASSERT_FALSE(result.TimedOut()) << Describe(result);
  EXPECT_NE(result.err.find("fprintf() : can't write /RM/KINETA/MW/DATA/P/big.csv"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.substr(result.out.size() - again.size()), again);
  EXPECT_TRUE(ReadRows(folder.DataFile("big.csv")).empty());
  EXPECT_FALSE(ReadRows(folder.DataFile("first.csv")).empty());
}

// ---- Halt, Ctrl-C, the end of the console: as for the tuning tool

TEST(ProbeHaltTest, DropsTheTestItCutsShortAndStartsAgainFromThePosture) {
  ScratchFolder folder;
  // The posture takes 2 s; the first test runs from there for 7.5 s and is
  // cut at 4 s; after the restart the second test is short and saved.
  const RunResult result = RunProbe(
      folder, "RFLEG_J1\n\n\n\nsine\n5\n1,4\ncut.csv\nRFLEG_J1\n\n\n\nsine\n5\n8\nafter.csv\nn\n",
      {"--restart-at", "4"});
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  // After the restart the dialogue offers the answers of the test it cut.
  std::string again = Dialogue("sine");
  again.replace(again.find(probe::kDefaultFrequencies), std::strlen(probe::kDefaultFrequencies),
                "1,4");
  again.replace(again.find(probe::kDefaultFileName), std::strlen(probe::kDefaultFileName),
                "cut.csv");
  EXPECT_EQ(result.out, Dialogue("sine") + again + probe::kAgainPrompt);
  EXPECT_TRUE(ReadRows(folder.DataFile("cut.csv")).empty());
  EXPECT_EQ(ReadRows(folder.DataFile("after.csv")).size(), 313u);
}

TEST(ProbeConsoleEndTest, EndsTheSessionWithKinetasLineAsForTheTuningTool) {
  const std::string line = "kineta: end of console input while probe waits for a line; stopping";
  for (const std::string& answers :
       {std::string("RFLEG_J1\n\n"), std::string("RFLEG_J1\n\n\n\nsine\n5\n8\nend.csv\n")}) {
    ScratchFolder folder;
    const RunResult result = RunProbe(folder, answers);
    ASSERT_FALSE(result.TimedOut()) << Describe(result);
    EXPECT_TRUE(result.exited && result.exitStatus == 1) << Describe(result);
    EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
  }
}

TEST(ProbeInterruptTest, CtrlCDuringATestEndsTheRobotAndSavesNothing) {
  ScratchFolder folder;
  KinetaProcess kineta({"run", "--storage", folder.Storage(), "probe"}, folder.Path());
  ASSERT_TRUE(kineta.Start());
  kineta.Feed("RFLEG_J1\n\n\n\nchirp\n5\n\n\n\nlong.csv\n");
  ASSERT_TRUE(kineta.WaitForOutput(Prompt(probe::kFileNamePrompt, "probe.csv")));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kineta.Signal(SIGINT);
  const RunResult result = kineta.Finish();
  ASSERT_FALSE(result.TimedOut()) << Describe(result);
  EXPECT_EQ(result.ShellStatus(), 130) << Describe(result);
  EXPECT_TRUE(ReadRows(folder.DataFile("long.csv")).empty());
  // Whether the joint still held before the chirp or the chirp had begun,
  // kineta names the test it cut short.
  EXPECT_NE(result.err.find("kineta: interrupted while probing RFLEG_J1 ("), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("): the modules are halted and the test is not saved\n"),
            std::string::npos)
      << result.err;
}

// ---- the phase the columns give is the joint's own

// How the servo alone is driven: with the robot's own frames, each value held
// 8 ms (the reference at the frame's middle, as the probe sends it), or with a
// reference it takes anew every control period (1 ms).
enum class Drive { kFrames, kEveryPeriod };

// The servo's own gain and phase for a 5 deg sine about 59 deg, its angle
// against the sine itself, measured over whole periods after a second.
Response ServoResponse(const robot::RobotDescription& description, double hz, Drive drive) {
  robot::JointServos joints;
  robot::BuildJoints(description, robot::kDefaultNoiseSeed, joints);
  robot::ServoModel& joint = joints[3];  // RFLEG_J1
  joint.SetGains(robot::JointGains{16, 4, 1, 14, 2, 15});
  joint.SwitchGain(true);
  const double center = 59.0 * kPi / 180;
  const double amplitude = 5.0 * kPi / 180;
  const double tick = description.joints[3].servo.tickSeconds;
  const int periodsPerFrame = static_cast<int>(std::lround(probe::kFrameSeconds / tick));
  auto referenceAt = [&](double t) {
    return static_cast<int32_t>((center + amplitude * std::sin(2 * kPi * hz * t)) * 1e6);
  };
  joint.SetReference(referenceAt(0));
  for (int i = 0; i < 2000; ++i) joint.Tick(true);
  std::vector<double> t, u, y;
  const auto ticks = static_cast<int>(std::lround((1.0 + std::ceil(2.0 * hz) / hz) / tick));
  for (int i = 0; i < ticks; ++i) {
    if (drive == Drive::kEveryPeriod) {
      joint.SetReference(referenceAt((i + 0.5) * tick));
    } else if (i % periodsPerFrame == 0) {
      joint.SetReference(referenceAt((i + 0.5 * periodsPerFrame) * tick));
    }
    joint.Tick(true);
    const double end = (i + 1) * tick;
    if (end < 1.0 || (drive == Drive::kFrames && (i + 1) % periodsPerFrame != 0)) continue;
    t.push_back(end);
    u.push_back(center + amplitude * std::sin(2 * kPi * hz * end));
    y.push_back(joint.MeasuredAngle());
  }
  return ResponseOf(t, u, y, hz);
}

// The clean servo: what is measured is the loop, not the noise.
constexpr const char kCleanEffects[] =
    "[effects]\nencoder_noise = false\nbacklash = false\nbreakaway = false\n"
    "current_limit = false\nchain_gravity = false\nservo_spread = false\n"
    "supply_sag = false\n";

std::string WriteRobot(const ScratchFolder& folder, const std::string& name,
                       const std::string& text) {
  const std::string path = folder.Path() + "/" + name;
  std::ofstream file(path);
  file << text;
  return path;
}

robot::RobotDescription CleanDescription() {
  robot::RobotDescription description = robot::DefaultRobotDescription();
  description.effects = robot::ServoEffects::None();
  for (robot::JointDescription& joint : description.joints) {
    joint.servo.effects = description.effects;
  }
  return description;
}

TEST(ProbePhaseTest, TheColumnsGiveTheServosOwnGainAndPhase) {
  ScratchFolder folder;
  const std::string clean =
      WriteRobot(folder, "clean.toml", std::string(kCleanEffects) + "frame_timing = false\n");
  const RunResult result =
      RunProbe(folder, "RFLEG_J1\n16\n4\n1\nsine\n5\n1,4,8,15\nphase.csv\nn\n", {"--robot", clean});
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  const std::vector<Row> rows = ReadRows(folder.DataFile("phase.csv"));
  probe::TestPlan plan;
  ASSERT_TRUE(probe::ParseFrequencies("1,4,8,15", &plan, nullptr, 0));
  robot::RobotDescription description = robot::DefaultRobotDescription();
  description.effects = robot::ServoEffects::None();
  for (robot::JointDescription& joint : description.joints)
    joint.servo.effects = description.effects;
  std::ostringstream figures;
  for (int i = 0; i < plan.frequencyCount; ++i) {
    const double hz = plan.frequencies[i];
    const Response file = FileResponse(rows, plan, i);
    const Response framed = ServoResponse(description, hz, Drive::kFrames);
    const Response smooth = ServoResponse(description, hz, Drive::kEveryPeriod);
    // The row's own frame's reference, as the robot reports it: what a file
    // without the half frame's correction would pair with each angle.
    std::vector<Row> reported = rows;
    for (Row& row : reported) {
      row.reference = 59.0 + probe::OffsetAt(plan, row.t - probe::kFrameSeconds / 2);
    }
    const Response uncorrected = FileResponse(reported, plan, i);
    figures << hz << " Hz: file " << file.gainDb << " dB " << file.phaseDeg << " deg, servo "
            << framed.gainDb << " dB " << framed.phaseDeg << " deg, every period " << smooth.gainDb
            << " dB " << smooth.phaseDeg << " deg, uncorrected " << uncorrected.phaseDeg
            << " deg; ";
    // The servo given the same frames: the pairing is exact.
    EXPECT_NEAR(file.phaseDeg, framed.phaseDeg, 0.5) << hz << " Hz";
    EXPECT_NEAR(file.gainDb, framed.gainDb, 0.1) << hz << " Hz";
    // A reference that changes every period lets the joint lag a little less
    // than the 8 ms frames of any command stream do (their steps' images).
    EXPECT_NEAR(file.phaseDeg, smooth.phaseDeg, 3.0) << hz << " Hz";
    EXPECT_NEAR(file.gainDb, smooth.gainDb, 0.3) << hz << " Hz";
    if (hz >= 8) {
      EXPECT_GT(std::fabs(uncorrected.phaseDeg - framed.phaseDeg), 10.0) << hz << " Hz";
    }
  }
  testing::Test::RecordProperty("figures", figures.str());
}

// Frames the robot plays late or loses, far more often than any robot would:
// the rows still pair each angle with its own frame's reference, so the
// phase stays the servo's, and the probe says how many frames it left out.
TEST(ProbePhaseTest, FramesPlayedLateOrLostLeaveThePairingAsItWas) {
  ScratchFolder folder;
  const std::string robotFile =
      WriteRobot(folder, "late.toml",
                 std::string(kCleanEffects) +
                     "frame_timing = true\n[timing]\nlate_frames = 0.02\ndropped_frames = 0.01\n");
  const RunResult result =
      RunProbe(folder, "RFLEG_J1\n16\n4\n1\nsine\n5\n4,8\nlate.csv\nn\n", {"--robot", robotFile});
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << Describe(result);
  EXPECT_NE(result.err.find("kineta: the robot played "), std::string::npos) << result.err;
  const std::vector<Row> rows = ReadRows(folder.DataFile("late.csv"));
  ASSERT_FALSE(rows.empty());
  for (size_t i = 1; i < rows.size(); ++i) ASSERT_GT(rows[i].t, rows[i - 1].t) << "row " << i;
  probe::TestPlan plan;
  ASSERT_TRUE(probe::ParseFrequencies("4,8", &plan, nullptr, 0));
  EXPECT_LT(rows.size(), static_cast<size_t>(probe::FrameCount(plan))) << "frames left out";
  for (int i = 0; i < plan.frequencyCount; ++i) {
    const Response file = FileResponse(rows, plan, i);
    const Response framed = ServoResponse(CleanDescription(), plan.frequencies[i], Drive::kFrames);
    EXPECT_NEAR(file.phaseDeg, framed.phaseDeg, 1.5) << plan.frequencies[i] << " Hz";
    EXPECT_NEAR(file.gainDb, framed.gainDb, 0.3) << plan.frequencies[i] << " Hz";
  }
}

}  // namespace
}  // namespace e2e
