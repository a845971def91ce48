// The gain search on the simulated robot: its answer, re-run as a plain
// scripted session, meets every limit it was asked for; the same command gives
// the same answer; and limits no gains can meet give status 3 with the closest.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "analysis/analyzed_run.h"
#include "analysis/run_journal.h"
#include "analysis/step_limits.h"
#include "analysis/step_metrics.h"
#include "analysis/step_record.h"
#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;

// Runs the gain search as a command and checks its answer from outside. The printed JSON or text
// is read back, and in two tests the proposed gains are fed to `kineta run --fast` as dialogue
// answers; the data file or journal of that session then shows whether it agrees with the search.
// Each test works in its own folder. This command is run twice by the first test, once with a plot
// added, so its printed answer must not depend on the plot.
const char kTune[] =
    "tune --joint RFLEG_J1 --targets 10,-20 --max-overshoot 3 --max-settling 250 "
    "--max-sse 0.1 --max-saturated 50 --budget 12 --jobs 4 --format json";

TEST(TuneSession, TheProposedGainsMeetEveryLimitInAPlainScriptedSession) {
  cli::CliFolder folder("tune-rerun");
  const cli::Finished tuned = folder.Kineta(std::string(kTune) + " -o overlay.png");
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  EXPECT_TRUE(fs::is_regular_file(folder.Path() / "overlay.png")) << tuned.err;
  const nlohmann::json answer = nlohmann::json::parse(tuned.out);
  for (const char* key : {"joint", "p", "i", "d", "p_shift", "i_shift", "d_shift", "objective",
                          "met", "evaluations", "runs", "defaults"}) {
    EXPECT_TRUE(answer.contains(key)) << key;
  }
  EXPECT_TRUE(answer["met"].get<bool>());
  // The budget is an upper bound; a search that stops sooner passes too.
  EXPECT_LE(answer["evaluations"].get<int>(), 12);
  EXPECT_EQ(answer["defaults"]["p"], 16);
  // Must hold before the loop, which reads runs[0] and runs[1] and takes them to be in the order
  // of --targets.
  ASSERT_EQ(answer["runs"].size(), 2u);

  // The same four limits as in kTune, in the same order; change both together.
  const tools::StepLimits limits{3.0, 250.0, 0.1, 50.0};
  const int targets[] = {10, -20};
  for (size_t t = 0; t < 2; ++t) {
    // One answer per prompt: start, joint 0 (RFLEG_J1), P, I, D, target, file name, then n to end.
    // Gains of 32, 4 and 1 with the second target would give y, 0, 32, 4, 1, -20, best, n. The
    // doubled backslash leaves \n for printf to turn into a newline.
    const std::string answers = "y\\n0\\n" + std::to_string(answer["p"].get<int>()) + "\\n" +
                                std::to_string(answer["i"].get<int>()) + "\\n" +
                                std::to_string(answer["d"].get<int>()) + "\\n" +
                                std::to_string(targets[t]) + "\\nbest\\nn\\n";
    // Both sessions save their run as "best", so each needs its own storage folder.
    const std::string storage = "plain" + std::to_string(t);
    const cli::Finished session =
        folder.Shell("printf '" + answers + "' | \"$KINETA\" run --fast --storage " + storage);
    ASSERT_EQ(session.status, 0) << session.err;
    tools::StepRecord record;
    std::string error;
    ASSERT_TRUE(tools::LoadStepRecord((folder.Path() / storage / "KINETA/MW/DATA/P/best").string(),
                                      &record, &error))
        << error;
    // Measured again from the recorded frames, so the limits are checked without relying on the
    // search's own "met".
    const tools::StepMetrics m = tools::AnalyzeStep(record.frames);
    const tools::LimitCheck check = tools::CheckLimits(m, limits);
    EXPECT_TRUE(check.met) << targets[t] << " deg: " << check.failures;
    // Ties runs[t] to targets[t] as well: a recomputed 12.340 passes against a printed 12.345, but
    // not against 12.350.
    EXPECT_NEAR(m.itaeMsS, answer["runs"][t]["itae_ms_s"].get<double>(), 0.006);
  }
  // Compared byte for byte, so the order in which the 4 jobs finish must not show in the output.
  EXPECT_EQ(folder.Kineta(kTune).out, tuned.out) << "the same command gives the same answer";
}

TEST(TuneSession, LimitsNoGainsMeetGiveStatus3AndTheClosest) {
  cli::CliFolder folder("tune-unmet");
  // A settling limit of 0 is accepted, since only limits below 0 are refused, yet a 60 degree step
  // cannot settle in no time. The outcome therefore does not hang on how good the gains are.
  const cli::Finished tuned =
      folder.Kineta("tune --joint RFLEG_J3 --targets 60 --max-settling 0 --budget 9 --jobs 4");
  // Differs from the 2 of a bad command, so a script can tell an unmet limit from a mistyped
  // option.
  EXPECT_EQ(tuned.status, 3) << tuned.err;
  EXPECT_NE(tuned.out.find("best:     P "), std::string::npos) << tuned.out;
  EXPECT_NE(tuned.out.find("fails: 60 deg: settling"), std::string::npos) << tuned.out;
  EXPECT_NE(tuned.out.find("| kineta run --fast"), std::string::npos) << tuned.out;
}

// The command that repeats the best run names the robot and the seed the
// search ran on: run as printed, it steps the same robot.
TEST(TuneSession, TheRepeatCommandCarriesTheRobotAndTheSeed) {
  cli::CliFolder folder("tune-repeat");
  std::ofstream(folder.Path() / "heavy.toml") << "[servo]\ninertia = 0.003\n";
  const cli::Finished tuned = folder.Kineta(
      "tune --joint RFLEG_J1 --targets 20 --budget 9 --jobs 4 --robot heavy.toml --seed 3");
  // Meeting the limits or not is beside the point here; only a refused command would leave nothing
  // to repeat.
  ASSERT_NE(tuned.status, 2) << tuned.err;
  // The command is printed with an indent of two spaces, which at + 2 skips, and it ends at the
  // next newline.
  const size_t at = tuned.out.find("  printf '");
  ASSERT_NE(at, std::string::npos) << tuned.out;
  std::string command = tuned.out.substr(at + 2);
  command.resize(command.find('\n'));
  // The search was given a relative name, but the printed command must carry the full resolved
  // path.
  const std::string robot = fs::canonical(folder.Path() / "heavy.toml").string();
  const std::string kineta = "| kineta run --fast --robot " + robot + " --seed 3";
  // The match starts at the pipe. Its first 8 characters, "| kineta", are what gets replaced
  // below, so the printed options after them run unchanged.
  const size_t pipe = command.find(kineta);
  ASSERT_NE(pipe, std::string::npos) << command;
  // As printed, with the kineta under test in place of the installed one.
  const cli::Finished session = folder.Shell(command.replace(pipe, 8, "| \"$KINETA\""));
  ASSERT_EQ(session.status, 0) << session.err;
  const auto journal = tools::LoadJournal((folder.Path() / "storage.journal").string());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].origin.robot, robot);
  EXPECT_EQ(journal[0].origin.seed, 3u);
}

}  // namespace

namespace {

TEST(TuneSession, SeveralRobotsScoreEachSetByItsWorstRunOnAnyOfThem) {
  cli::CliFolder folder("tune-robots");
  const cli::Finished tuned = folder.Kineta(
      "tune --joint RFLEG_J1 --targets 10,-20 --budget 9 --jobs 4 --seed 4 --robots 3 "
      "--format json");
  // Either outcome will do: this test is about how runs are scored, not whether the limits are
  // met.
  ASSERT_EQ(tuned.status == 0 || tuned.status == 3, true) << tuned.err;
  const nlohmann::json answer = nlohmann::json::parse(tuned.out);
  // The seeds count up from --seed, one per robot: 4, 5, 6. With two targets that makes the 2 x 3
  // = 6 runs checked next.
  EXPECT_EQ(answer["seeds"], nlohmann::json::array({4, 5, 6}));
  // Every target on every robot, for the best set and for the defaults.
  EXPECT_EQ(answer["runs"].size(), 6u);
  EXPECT_EQ(answer["defaults"]["runs"].size(), 6u);
  // The objective is the worst over all six runs.
  double worst = 0;
  bool allSettled = true;
  // One run that did not settle is enough to leave the whole set without a number: the objective
  // is then null, not the worst of the runs that did settle.
  for (const auto& run : answer["runs"]) {
    allSettled = allSettled && run["verdict"] == "settled";
    if (run["verdict"] == "settled") worst = std::max(worst, run["itae_ms_s"].get<double>());
  }
  if (allSettled) {
    EXPECT_NEAR(answer["objective"]["value"].get<double>(), worst, 0.006);
  } else {
    EXPECT_TRUE(answer["objective"]["value"].is_null());
  }
  // The same search without --format json, to check the wording of the text form.
  const cli::Finished text = folder.Kineta(
      "tune --joint RFLEG_J1 --targets 10,-20 --budget 9 --jobs 4 --seed 4 --robots 3");
  EXPECT_NE(text.out.find("worst case over the targets and 3 robots, seeds 4 to 6"),
            std::string::npos)
      << text.out;
  // The seed's value is left open, as the test does not fix which of the three robots the command
  // names.
  EXPECT_NE(text.out.find("kineta run --fast --seed "), std::string::npos) << text.out;
}

TEST(TuneSession, RobotsOutsideOneToTwentyAreRefused) {
  cli::CliFolder folder("tune-robots-bad");
  // The nearest values on either side of the range, and a word that is no number; all three must
  // get the same message with the value quoted.
  for (const char* count : {"0", "21", "two"}) {
    const cli::Finished f =
        folder.Kineta(std::string("tune --joint RFLEG_J1 --targets 10 --robots ") + count);
    EXPECT_EQ(f.status, 2) << count;
    EXPECT_NE(f.err.find("--robots '" + std::string(count) +
                         "': a whole number of robots from 1 "
                         "to 20"),
              std::string::npos)
        << f.err;
  }
}

}  // namespace
