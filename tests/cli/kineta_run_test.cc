// The kineta executable from outside: its command line, the console of a
// scripted session, and how it ends (power off, end of input, signals, a
// module that dies, a simulation with nothing to do).

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/host/runtime/counter_channel.h"
#include "tests/support/kineta_process.h"

namespace platform_test {
namespace {

using kineta_test::RunResult;
using kineta_test::ScriptedRun;

// Every session here is short: one that takes this long hangs.
constexpr kineta_test::KinetaProcess::Guard kSessionGuard{20};

// The session is a copy, so setting the guard changes nothing for the caller; it replaces whatever
// guard the test had set.
RunResult RunKineta(ScriptedRun session) {
  session.guard = kSessionGuard;
  return kineta_test::Run(session);
}

// Gives a test its own storage folder under /tmp, removed with its contents afterwards, and the
// builder Run(), whose session a test adjusts before handing it to RunKineta.
class KinetaRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kineta-run-XXXXXX";
    // mkdtemp replaces the X's in `pattern` itself, so the array must be writable and is copied to
    // `storage` only afterwards. A failure here keeps GoogleTest from running the test body.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    storage = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + storage + "'";
    (void)std::system(command.c_str());
  }

  // kineta run --storage <tmp> --connect <empty table> [--fast] MODULE...
  ScriptedRun Run(std::vector<std::string> modules, bool fast = true) {
    const std::string table = storage + "/no-connections";
    (void)std::system(("echo '# none' > '" + table + "'").c_str());
    ScriptedRun session;
    session.arguments = {"run", "--storage", storage, "--connect", table};
    if (fast) session.arguments.push_back("--fast");
    // Modules come last and "run" first, which lets a test insert further options at begin() + 1.
    for (auto& module : modules) session.arguments.push_back(std::move(module));
    return session;
  }

  // Resumes one character after the start of a match, so overlapping matches count too. Counting
  // "\n" gives the number of complete lines.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  std::string storage;
};

struct BadCommandLine {
  std::vector<std::string> arguments;
  const char* expected;
};

// The sessions are built by hand rather than with Run(), so kineta gets exactly the arguments of
// the case. Both spellings of an option's value count as the same option: `--storage a` followed
// by `--storage=b` is refused as given twice.
TEST_F(KinetaRunTest, BadCommandLineGivesOneLineAndStatusTwo) {
  const BadCommandLine cases[] = {
      {{}, "no command"},
      {{"fly"}, "unknown command 'fly'"},
      {{"run", "--bogus"}, "unknown option '--bogus'"},
      {{"run", "--storage"}, "--storage needs a folder"},
      {{"run", "--connect"}, "--connect needs a file"},
      {{"run", "--connect", "/nonexistent/table"}, "cannot read connection table"},
      {{"run", "--connect", "/tmp"}, "cannot read connection table /tmp: is a folder, not a file"},
      {{"run", "--connect", "/dev/zero"},
       "cannot read connection table /dev/zero: is a device, not a file"},
      {{"run", "--restart-at", "soon"}, "--restart-at needs a robot time in seconds"},
      {{"run", "--cpu"}, "--cpu needs a CPU number"},
      {{"run", "--cpu", "-1"}, "--cpu needs a CPU number"},
      {{"run", "--cpu=two"}, "--cpu needs a CPU number"},
      {{"run", "--fast", "--cpu", "4095"}, "--cpu 4095: not a CPU kineta may use"},
      {{"run", "--storage", "a", "--storage=b"}, "option --storage is given twice"},
      {{"run", "--seed", "1", "--seed", "2"}, "option --seed is given twice"},
      {{"run", "--robot", "a.toml", "--robot", "b.toml"}, "option --robot is given twice"},
  };
  for (const BadCommandLine& bad : cases) {
    ScriptedRun session;
    session.arguments = bad.arguments;
    const RunResult outcome = RunKineta(session);
    SCOPED_TRACE(bad.expected);
    EXPECT_EQ(outcome.ShellStatus(), 2);
    EXPECT_NE(outcome.err.find(bad.expected), std::string::npos) << outcome.err;
    // One line feed in all: the message stands alone, with no usage text after it.
    EXPECT_EQ(Count(outcome.err, "\n"), 1u) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
}

// Help that was asked for goes to stdout with status 0, whereas an empty command line is an error
// with status 2.
TEST_F(KinetaRunTest, HelpDescribesRunAndItsOptions) {
  for (const char* help : {"--help", "-h"}) {
    ScriptedRun session;
    session.arguments = {help};
    const RunResult outcome = RunKineta(session);
    EXPECT_EQ(outcome.ShellStatus(), 0);
    for (const char* option :
         {"kineta run", "--fast", "--storage DIR", "--connect FILE", "--restart-at SECONDS",
          "--cpu N", "kineta analyze|plot|sweep|tune"}) {
      EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
    }
  }
}

// Three lines answer three prompts: the first two come back as `heard:`, while `bye` powers off
// without a reply, so stdout ends in a bare prompt.
TEST_F(KinetaRunTest, ScriptedDialogueReachesTheModuleAndPowerOffExitsZero) {
  ScriptedRun session = Run({KINETA_CONSOLE_MODULE});
  session.input = "hello\nsecond line\nbye\n";
  const RunResult outcome = RunKineta(session);
  EXPECT_EQ(outcome.ShellStatus(), 0) << outcome.err;
  EXPECT_EQ(outcome.out, "say > heard: hello\nsay > heard: second line\nsay > ")
      << "one line per read, in order, nothing echoed";
  struct stat info {};
  // SetUp leaves `storage` empty, so this folder can only come from the session.
  EXPECT_EQ(stat((storage + "/KINETA/MW/DATA/P").c_str(), &info), 0) << "the medium's layout";
}

// The CPUs this test may run on, as the console module lists them.
std::string AllowedCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // "?" stands for an unreadable mask; it holds no blank and no number, which LastAllowedCpu turns
  // into 0.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "?";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    // Each number has a blank before it, so CPUs 0 and 2 give " 0 2". The number of blanks is then
    // the number of CPUs, which the check for "any one CPU" counts on.
    list += ' ';
    list += std::to_string(cpu);
  }
  return list;
}

// Takes what follows the last blank: " 0 2" gives 2. For "?" rfind returns npos, npos + 1 wraps to
// 0, and atoi of the whole text gives 0.
int LastAllowedCpu() {
  const std::string list = AllowedCpus();
  return std::atoi(list.substr(list.rfind(' ') + 1).c_str());
}

// Asks the console module through `cpus` where it runs. The number for --cpu comes from this
// process's own mask, because a child inherits that mask and a fixed number might not be allowed
// on the machine. Without --cpu, a real-time session must show the inherited list unchanged.
TEST_F(KinetaRunTest, FastSessionAndCpuOptionKeepModulesToOneCpu) {
  struct Case {
    bool fast;
    std::vector<std::string> cpuOption;
    std::string expected;  // "" : any one CPU
  };
  const std::string last = std::to_string(LastAllowedCpu());
  const Case cases[] = {
      {true, {}, ""},
      {true, {"--cpu", last}, " " + last},
      {false, {"--cpu=" + last}, " " + last},
      {false, {}, AllowedCpus()},  // real time keeps to no CPU
  };
  for (const Case& test : cases) {
    ScriptedRun session = Run({KINETA_CONSOLE_MODULE}, test.fast);
    // The option goes right after "run", ahead of the modules; an empty cpuOption inserts nothing.
    session.arguments.insert(session.arguments.begin() + 1, test.cpuOption.begin(),
                             test.cpuOption.end());
    session.input = "cpus\nbye\n";
    const RunResult outcome = RunKineta(session);
    SCOPED_TRACE(std::string(test.fast ? "fast " : "real time ") + last);
    EXPECT_EQ(outcome.ShellStatus(), 0) << outcome.err;
    const size_t at = outcome.out.find("runs on:");
    ASSERT_NE(at, std::string::npos) << outcome.out;
    // "runs on:" is 8 characters long, so the cut starts at the blank before the first number and
    // stops short of the line feed. With the text found at 6 and the line feed at 16, the length
    // is 16 - 6 - 8 = 2, as in " 3".
    const std::string cpus = outcome.out.substr(at + 8, outcome.out.find('\n', at) - at - 8);
    if (test.expected.empty()) {
      EXPECT_EQ(Count(cpus, " "), 1u) << cpus;
    } else {
      EXPECT_EQ(cpus, test.expected);
    }
  }
}

// The first prompt takes `hello` and the second meets the end of input, which has to stop the
// session: hence two prompts. A module that went on prompting with nothing to read would show
// more. Both clocks are tried, since the session must end the same way in each.
TEST_F(KinetaRunTest, EndOfInputAtAPromptStopsWithAMessageAndNonZeroStatus) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "real time");
    ScriptedRun session = Run({KINETA_CONSOLE_MODULE}, fast);
    session.input = "hello\n";
    const RunResult outcome = RunKineta(session);
    EXPECT_FALSE(outcome.TimedOut());
    EXPECT_EQ(outcome.ShellStatus(), 1);
    EXPECT_NE(outcome.err.find("end of console input while console_module waits for a line"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(Count(outcome.out, "say > "), 2u) << "no prompt loop: " << outcome.out;
  }
}

// Two endings of an input whose last line lacks its line feed. `bye` still powers off with status
// 0. `half` is answered like any line, and only the third read finds nothing left and stops the
// session with status 1.
TEST_F(KinetaRunTest, LastLineWithoutALineFeedIsStillALine) {
  ScriptedRun complete = Run({KINETA_CONSOLE_MODULE});
  complete.input = "hello\nbye";
  const RunResult powered = RunKineta(complete);
  EXPECT_EQ(powered.ShellStatus(), 0) << powered.err;
  EXPECT_EQ(powered.out, "say > heard: hello\nsay > ");

  ScriptedRun unfinished = Run({KINETA_CONSOLE_MODULE});
  unfinished.input = "hello\nhalf";
  const RunResult ended = RunKineta(unfinished);
  EXPECT_EQ(ended.ShellStatus(), 1);
  EXPECT_EQ(ended.out, "say > heard: hello\nsay > heard: half\nsay > ")
      << "the end of input finished the line, then stopped the next read";
  EXPECT_NE(ended.err.find("end of console input"), std::string::npos) << ended.err;
}

TEST_F(KinetaRunTest, InterruptAtAPromptSaysSoInOneLineAndExits130) {
  ScriptedRun session = Run({KINETA_CONSOLE_MODULE}, false);
  // An open input keeps the module waiting at its prompt. Were it closed, the session could end
  // with status 1 for end of input instead of the 130 (128 + SIGINT, 2) checked below.
  session.closeInput = false;
  session.signalWhen = "say > ";
  session.signal = SIGINT;
  const RunResult outcome = RunKineta(session);
  EXPECT_FALSE(outcome.TimedOut());
  EXPECT_EQ(outcome.ShellStatus(), 130);
  EXPECT_NE(outcome.err.find("kineta: stopping: console_module is at its console prompt, so the "
                             "modules end there, without Halt"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(Count(outcome.err, "\n"), 1u) << outcome.err;
}

// The signal is sent on the answer to `slow`, before the next prompt, so the shutdown has begun
// when the module asks for a line. The time check tells ending at the prompt from waiting out
// Halt: 2.5 s lies below the 3 s limit. The status is 128 + SIGTERM (15) = 143.
TEST_F(KinetaRunTest, ModuleThatReachesAPromptDuringShutdownIsEndedWithoutWaiting) {
  ScriptedRun session = Run({KINETA_CONSOLE_MODULE}, false);
  session.input = "slow\n";
  session.closeInput = false;
  session.signalWhen = "heard: slow";  // it is busy now, and prompts next
  session.signal = SIGTERM;
  const RunResult outcome = RunKineta(session);
  EXPECT_EQ(outcome.ShellStatus(), 143);
  EXPECT_NE(outcome.err.find("kineta: stopping: console_module is at its console prompt, so the "
                             "modules end there, without Halt"),
            std::string::npos)
      << outcome.err;
  EXPECT_LT(outcome.seconds, 2.5) << "it waited for the Halt time limit (3 s)";
}

// This test process collects whatever kineta leaves behind (it is the
// subreaper of kineta's children): after kineta has exited, no module process
// may be left, neither running nor unreaped, however the session ended.
TEST_F(KinetaRunTest, EverySessionEndCollectsEveryModuleBeforeKinetaExits) {
  // Without this, a module orphaned by kineta's exit would pass to another reaper, and the waitpid
  // below could not see it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Ending {
    const char* what;
    ScriptedRun session;
  };
  std::vector<Ending> endings;
  endings.push_back({"power off", Run({KINETA_CONSOLE_MODULE, KINETA_PROBE_MODULE})});
  endings.back().session.input = "bye\n";
  endings.push_back({"end of input", Run({KINETA_CONSOLE_MODULE, KINETA_PROBE_MODULE})});
  // The signalled sessions run in real time with their input open, so that the signal is what ends
  // them: a closed input stops a console module, and a fast session with idle probes stops by
  // itself after 60 simulated seconds.
  ScriptedRun interrupted = Run({KINETA_CONSOLE_MODULE, KINETA_PROBE_MODULE}, false);
  interrupted.closeInput = false;
  interrupted.signalWhen = "say > ";
  interrupted.signal = SIGINT;
  endings.push_back({"interrupt at a prompt", interrupted});
  ScriptedRun terminated = Run({KINETA_PROBE_MODULE, KINETA_PROBE_MODULE}, false);
  terminated.closeInput = false;
  terminated.signalWhen = "probe: launched\nprobe: launched\n";
  terminated.signal = SIGTERM;
  endings.push_back({"terminate", terminated});
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.what);
    const RunResult outcome = RunKineta(ending.session);
    EXPECT_FALSE(outcome.TimedOut());
    int status = 0;
    // With no child left waitpid returns -1 and sets ECHILD. A 0 would mean a module still
    // running, a pid one that had died without being reaped.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a module outlived kineta";
    EXPECT_EQ(errno, ECHILD);
    // Waits for leftovers to end and reaps them, so one failing case is not counted against the
    // next.
    while (waitpid(-1, &status, 0) > 0) {
    }
  }
  // The setting belongs to the whole process, which may go on to other tests, so it is taken back.
  // The checks in the loop are EXPECTs, which do not return early, so a failed one still leads
  // here.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

// The expected status follows the signal: 130 for SIGINT (2), 143 for SIGTERM (15), 129 for SIGHUP
// (1). The exact output fixes the order too: both modules have had Halt before either gets
// Teardown.
TEST_F(KinetaRunTest, InterruptTerminateOrHangUpHaltsAndTearsDownIdleModules) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScriptedRun session = Run({KINETA_PROBE_MODULE, KINETA_PROBE_MODULE}, false);
    session.closeInput = false;
    // Waiting for both lines matters: a signal on the first alone could arrive while the second
    // module is still starting, and the expected output would not hold.
    session.signalWhen = "probe: launched\nprobe: launched\n";  // both are up
    session.signal = signal;
    const RunResult outcome = RunKineta(session);
    EXPECT_EQ(outcome.ShellStatus(), 128 + signal) << outcome.err;
    EXPECT_TRUE(outcome.err.empty()) << "Halt and Teardown were answered: " << outcome.err;
    EXPECT_EQ(outcome.out,
              "probe: launched\nprobe: launched\n"
              "probe: halt\nprobe: halt\nprobe: teardown\nprobe: teardown\n")
        << "Halt to each module, then Teardown to each";
  }
}

// Each restart time, in time order whatever the order given: Halt to every
// module, then Launch to each; shutdown later halts each module once.
TEST_F(KinetaRunTest, RestartTimesHaltThenLaunchEveryModuleAgain) {
  ScriptedRun session = Run({KINETA_PROBE_MODULE, KINETA_PROBE_MODULE});
  // The later time is given first, and in the other spelling, so the sorting and both forms of the
  // option are exercised. Stderr must name 0.200 s before 0.500 s. For two modules that makes
  // three rounds of launches, the start and two restarts, and three rounds of halts, two restarts
  // and the shutdown.
  session.arguments.insert(session.arguments.begin() + 1,
                           {"--restart-at", "0.5", "--restart-at=0.2"});
  const RunResult outcome = RunKineta(session);
  EXPECT_EQ(outcome.ShellStatus(), 1) << "the fast run ends as usual, with nothing to do";
  const std::string restart = "probe: halt\nprobe: halt\nprobe: launched\nprobe: launched\n";
  EXPECT_EQ(outcome.out, "probe: launched\nprobe: launched\n" + restart + restart +
                             "probe: halt\nprobe: halt\nprobe: teardown\nprobe: teardown\n");
  EXPECT_EQ(outcome.err,
            "kineta: restart at 0.200 s: Halt, then Launch to every module\n"
            "kineta: restart at 0.500 s: Halt, then Launch to every module\n"
            "kineta: no module ran an entry for 60 simulated seconds; stopping\n");
}

// Built by hand because Run() would pass its own table without connections. The file holds a
// comment line and a comment after the two service names, so the six received lines also show that
// both kinds of comment are skipped.
TEST_F(KinetaRunTest, ConnectionTableFileJoinsTwoModulesOfItsOwn) {
  const std::string table = storage + "/counter-table";
  (void)std::system(("printf '# counter channel\\n" + std::string(counter::kSubjectService) + " " +
                     counter::kObserverService + "  # subject, observer\\n' > '" + table + "'")
                        .c_str());
  ScriptedRun session;
  session.arguments = {"run",
                       "--fast",
                       "--storage",
                       storage,
                       "--connect",
                       table,
                       KINETA_COUNTER_SUBJECT_MODULE,
                       KINETA_COUNTER_OBSERVER_MODULE};
  const RunResult outcome = RunKineta(session);
  EXPECT_EQ(outcome.ShellStatus(), 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "received 1\nreceived 2\nreceived 3\nreceived 4\nreceived 5\nreceived 6\n");
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;
}

// `crash` is taken by one console module, which dies by signal 9, and the lines after it go to the
// other. The three prompts match the three lines read. The death shows on stderr only: `bye` still
// powers off with status 0.
TEST_F(KinetaRunTest, ModuleThatDiesIsReportedAndTheOthersKeepRunning) {
  ScriptedRun session = Run({KINETA_CONSOLE_MODULE, KINETA_CONSOLE_MODULE});
  session.input = "crash\nhello\nbye\n";
  const RunResult outcome = RunKineta(session);
  EXPECT_EQ(outcome.ShellStatus(), 0) << outcome.err;
  EXPECT_NE(outcome.err.find("module console_module (oid "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("killed by signal 9"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, "say > say > heard: hello\nsay > ") << "the second module took over";
}

TEST_F(KinetaRunTest, FastSimulationWithNothingToDoStopsAfterSixtySimulatedSeconds) {
  const RunResult outcome = RunKineta(Run({KINETA_PROBE_MODULE}));
  EXPECT_EQ(outcome.ShellStatus(), 1);
  EXPECT_NE(outcome.err.find("no module ran an entry for 60 simulated seconds"), std::string::npos)
      << outcome.err;
  // Far below the 60 s that the same idle time would take on a real clock.
  EXPECT_LT(outcome.seconds, 10.0) << "virtual time, not wall time";
}

// The command line itself is well formed, so the status is 1 and not the 2 of a usage error.
TEST_F(KinetaRunTest, ModuleThatCannotBeStartedIsNamedAndTheRobotStops) {
  const RunResult outcome = RunKineta(Run({"/nonexistent/module"}));
  EXPECT_EQ(outcome.ShellStatus(), 1);
  EXPECT_NE(outcome.err.find("cannot start module /nonexistent/module"), std::string::npos)
      << outcome.err;
}

// A bare name is looked for beside kineta, not in the folder it is typed in:
// the line says so, and how to name a module of one's own. A path given gets
// no such hint.
TEST_F(KinetaRunTest, AMissingBareModuleNameSaysWhereItWasLookedForAndHowToGiveAPath) {
  const std::string kineta = kineta_test::KinetaPath();
  // The folder part without its final slash: "/a/bin/kineta" gives "/a/bin".
  const std::string besideKineta = kineta.substr(0, kineta.rfind('/'));
  struct Case {
    std::string module;
    std::string said;
    bool hinted;
  };
  const Case cases[] = {
      {"no_such_module",
       "cannot start module " + besideKineta +
           "/no_such_module: No such file or directory; a bare name is looked for beside kineta (" +
           besideKineta +
           "), a module of your own is given by its path, e.g. ./build/no_such_module\n",
       true},
      {"./no_such_module", "cannot start module ./no_such_module: No such file or directory\n",
       false},
  };
  for (const Case& c : cases) {
    const RunResult outcome = RunKineta(Run({c.module}));
    EXPECT_EQ(outcome.ShellStatus(), 1) << c.module;
    EXPECT_NE(outcome.err.find(c.said), std::string::npos) << c.module << "\n" << outcome.err;
    // Compares presence with the flag, so the hint is required for the bare name and forbidden for
    // the path.
    EXPECT_EQ(outcome.err.find("a bare name") != std::string::npos, c.hinted) << c.module << "\n"
                                                                              << outcome.err;
  }
}

// With 0-2 closed, the next files a process opens take those numbers, and console output could
// land in them. The session still has to reach its usual end: status 1, as for any fast run with
// idle modules.
TEST_F(KinetaRunTest, ClosedStandardDescriptorsAtStartAreSurvived) {
  ScriptedRun session = Run({KINETA_PROBE_MODULE});
  session.closeStandardDescriptors = true;
  const RunResult outcome = RunKineta(session);
  EXPECT_FALSE(outcome.TimedOut());
  EXPECT_EQ(outcome.ShellStatus(), 1) << "the fast run ends as usual, on /dev/null";
}

}  // namespace
}  // namespace platform_test
