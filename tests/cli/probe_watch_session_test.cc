// What kineta shows of a probe test in a real-time session: the live view
// names the test and its joint while it runs and not once it is over, and
// Ctrl-C during it says how far it went and that it is not saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using cli::Slurp;

struct ProbeSession {
  std::string err;
  std::string status;
  std::string activityDuring;  // the live view's activity some time into the test
  std::string activityAfter;   // and once `after` showed on stderr ("" if not waited for)
  double secondsToSignal = 0;  // from the test's line on stderr to SIGINT, as the shell saw it
};

// Runs the probe in real time with the workbench on a free port, answers
// `answers`, reads the live view's activity `delay` s after the test's line,
// then, if `after` is given, once stderr shows it; then sends SIGINT.
ProbeSession RunProbe(const cli::CliFolder& folder, const std::string& answers,
                      const std::string& delay, const std::string& after) {
  const std::string waitFor =
      "i=0; until grep -q \"$1\" err.txt || [ $i -ge 600 ]; do sleep 0.05; i=$((i+1)); done\n";
  const std::string activity =
      "curl -s \"${url}api/live\" | python3 -c "
      "'import json,sys; print(json.load(sys.stdin)[\"state\"][\"activity\"])'";
  (void)folder.Shell(
      "wait_for() {\n" + waitFor +
      "}\n"
      "mkfifo in\n"
      "\"$KINETA\" run --web 127.0.0.1:0 probe < in > out.txt 2> err.txt &\n"
      "k=$!\n"
      "exec 3> in\n"
      "wait_for 'web page at'\n"
      // The page's address without its query (the token).
      "url=$(sed -n 's/^kineta: web page at \\([^?]*\\).*/\\1/p' err.txt)\n"
      "printf '" +
      answers +
      "' >&3\n"
      "wait_for 'kineta: probing'\n"
      "date +%s.%N > t0.txt\n"
      "sleep " +
      delay + "\n" + activity + " > during.txt\n" +
      (after.empty() ? "" : "wait_for '" + after + "'\nsleep 0.3\n" + activity + " > after.txt\n") +
      "date +%s.%N > t1.txt; kill -INT $k; wait $k; echo $? > status.txt; exec 3>&-\n");
  const fs::path& at = folder.Path();
  return {Slurp(at / "err.txt"), Slurp(at / "status.txt"), Slurp(at / "during.txt"),
          fs::exists(at / "after.txt") ? Slurp(at / "after.txt") : "",
          std::atof(Slurp(at / "t1.txt").c_str()) - std::atof(Slurp(at / "t0.txt").c_str())};
}

// "NNN frames, S.SSS s": both read, and the seconds are the frames' 8 ms.
bool ReadsFramesAndSeconds(const std::string& err, int* frames) {
  const std::string lead = "kineta: interrupted while probing RFLEG_J1 (";
  const size_t at = err.find(lead);
  if (at == std::string::npos) return false;
  double seconds = 0;
  char tail[128] = {};
  if (std::sscanf(err.c_str() + at + lead.size(), "%d frames, %lf s, into its test)%127[^\n]",
                  frames, &seconds, tail) != 3) {
    return false;
  }
  return std::string(tail) == ": the modules are halted and the test is not saved" &&
         std::abs(seconds - *frames * 0.008) < 1e-9;
}

TEST(ProbeWatchSession, ALiveTestIsNamedAndCtrlCSaysHowFarItWent) {
  struct Case {
    const char* test;
    std::string answers;
    const char* delay;  // within the test: a 1 Hz dwell runs 5 s, the relay about 1.6 s
  };
  for (const Case& c : {Case{"sine", "RFLEG_J1\\n\\n\\n\\nsine\\n5\\n1\\nx.csv\\n", "1.5"},
                        Case{"relay", "RFLEG_J1\\n\\n\\n\\nrelay\\n5\\nx.csv\\n", "1.0"}}) {
    SCOPED_TRACE(c.test);
    cli::CliFolder folder(std::string("probe-watch-") + c.test);
    // The test starts 0.512 s after its line, once the joint has held still.
    const ProbeSession session = RunProbe(folder, c.answers, c.delay, "");
    EXPECT_EQ(session.status, "130\n") << session.err;
    EXPECT_EQ(session.activityDuring, "probe test on RFLEG_J1\n");
    int frames = 0;
    EXPECT_TRUE(ReadsFramesAndSeconds(session.err, &frames)) << session.err;
    // Counted from the test's first frame: some ran, fewer than since its line.
    EXPECT_GT(frames, 0) << session.err;
    EXPECT_LT(frames * 0.008, session.secondsToSignal) << session.err;
    EXPECT_TRUE(fs::is_empty(folder.Path() / "storage/KINETA/MW/DATA/P"));
  }
}

TEST(ProbeWatchSession, ATestThatIsOverIsNeitherShownNorNamedAtCtrlC) {
  cli::CliFolder folder("probe-watch-over");
  const ProbeSession session =
      RunProbe(folder, "RFLEG_J1\\n\\n\\n\\nsine\\n5\\n8\\nx.csv\\n", "0.8", "kineta: saved");
  EXPECT_EQ(session.activityDuring, "probe test on RFLEG_J1\n");
  EXPECT_EQ(session.activityAfter, "waiting for the operator\n");
  EXPECT_EQ(session.status, "130\n") << session.err;
  EXPECT_EQ(session.err.find("interrupted while"), std::string::npos) << session.err;
  EXPECT_TRUE(fs::exists(folder.Path() / "storage/KINETA/MW/DATA/P/x.csv"));
}

}  // namespace
