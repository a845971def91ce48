// kineta's command line on its own: the options of run and serve in either
// form, their defaults, and what each refusal says.

#include "cli/run_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/web_options.h"

namespace cli_test {
namespace {

// Hands platform::ParseCommandLine argument arrays built in memory and checks the
// ParsedCommandLine that comes back, so no kineta process is started. Each array begins with
// "kineta", as a real argv does; ParseRun and ParseServe also put the subcommand in front, so
// their callers list only the words after it. Tests look at the command first, since it tells a
// parsed run or serve from a refusal, and then at that command's options or at the error text.
// They share no state, so their order does not matter.
struct GoodCommandLine {
  std::vector<const char*> words;
  bool fast;
  const char* storage;
  const char* connect;
  std::vector<std::string> modules;
};

TEST(RunOptionsTest, RunTakesItsOptionsInEitherFormAndDefaultsToTheTuningModule) {
  // A lone "--" ends the options: in the last case "--fast" after it becomes a module name and
  // fast stays false.
  const GoodCommandLine cases[] = {
      {{"run"}, false, "storage", "", {"limb_trainer"}},
      {{"run", "--fast", "--storage", "/tmp/s"}, true, "/tmp/s", "", {"limb_trainer"}},
      {{"run", "--storage=/tmp/s", "--connect=t.txt", "a", "./b"},
       false,
       "/tmp/s",
       "t.txt",
       {"a", "./b"}},
      {{"run", "--", "--fast"}, false, "storage", "", {"--fast"}},
  };
  for (const GoodCommandLine& good : cases) {
    // argv holds char*, hence the casts, but the words are string literals, so the parser must not
    // write through them. No null pointer closes the array either; the count passed below is its
    // only bound.
    std::vector<char*> argv{const_cast<char*>("kineta")};
    for (const char* word : good.words) argv.push_back(const_cast<char*>(word));
    const platform::ParsedCommandLine parsed =
        platform::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(parsed.command, platform::Command::kRun) << parsed.error;
    EXPECT_EQ(parsed.run.fast, good.fast);
    EXPECT_EQ(parsed.run.storageDir, good.storage);
    EXPECT_EQ(parsed.run.connectFile, good.connect);
    EXPECT_EQ(parsed.run.modules, good.modules);
  }
}

// With an empty list this parses a bare "run", which is how the tests read the defaults.
platform::ParsedCommandLine ParseRun(std::vector<const char*> words) {
  std::vector<char*> argv{const_cast<char*>("kineta"), const_cast<char*>("run")};
  for (const char* word : words) argv.push_back(const_cast<char*>(word));
  return platform::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(RunOptionsTest, RestartTimesArePlainSecondsUpToADayAndMayRepeat) {
  const platform::ParsedCommandLine parsed = ParseRun(
      {"--restart-at", "1.5", "--restart-at=.25", "--restart-at", "0", "--restart-at", "86400"});
  ASSERT_EQ(parsed.command, platform::Command::kRun) << parsed.error;
  // Seconds become whole microseconds, so .25 gives 250000, and a full day gives 86400000000, too
  // large for 32 bits. The times stay in the order given, not sorted: 1.5 s comes before 0.25 s
  // and 0.
  EXPECT_EQ(parsed.run.restartAtMicros, (std::vector<uint64_t>{1500000, 250000, 0, 86400000000}));
  EXPECT_TRUE(ParseRun({}).run.restartAtMicros.empty()) << "no restart unless asked for";

  // strtod would read 1e3, 0x10, inf and nan as numbers, so the option has to be stricter than
  // that. 86400.5 lies just past the longest time accepted above.
  for (const char* bad : {"", "-1", "1e3", "0x10", "1.2.3", "1s", "inf", "nan", "86400.5"}) {
    SCOPED_TRACE(bad);
    // The "=" form keeps even the empty value attached to its option. The named string keeps the
    // characters alive while they are parsed.
    const std::string word = std::string("--restart-at=") + bad;
    const platform::ParsedCommandLine refused = ParseRun({word.c_str()});
    EXPECT_EQ(refused.command, platform::Command::kBad);
    EXPECT_NE(refused.error.find("--restart-at"), std::string::npos) << refused.error;
  }
}

TEST(RunOptionsTest, TheRobotIsChosenByFileAndItsNoiseBySeed) {
  const platform::ParsedCommandLine parsed =
      ParseRun({"--robot", "my robot.toml", "--seed=18446744073709551615"});
  ASSERT_EQ(parsed.command, platform::Command::kRun) << parsed.error;
  EXPECT_EQ(parsed.run.robot.descriptionFile, "my robot.toml");
  EXPECT_EQ(parsed.run.robot.seed, 18446744073709551615ull);
  const platform::ParsedCommandLine defaults = ParseRun({});
  EXPECT_EQ(defaults.run.robot.descriptionFile, "") << "the built-in robot unless asked";
  EXPECT_EQ(defaults.run.robot.seed, 1u);

  struct Refused {
    std::vector<const char*> words;
    const char* error;
  };
  const char* kSeedError = "--seed needs a whole number from 0 to 18446744073709551615";
  for (const Refused& bad :
       {Refused{{"--robot"}, "--robot needs a robot description file"},
        Refused{{"--robot="}, "--robot needs a robot description file"},
        Refused{{"--seed"}, kSeedError}, Refused{{"--seed", "-1"}, kSeedError},
        Refused{{"--seed=1.5"}, kSeedError}, Refused{{"--seed", "0x10"}, kSeedError},
        Refused{{"--seed", "18446744073709551616"}, kSeedError}}) {
    SCOPED_TRACE(bad.words[0]);
    const platform::ParsedCommandLine refused = ParseRun(bad.words);
    EXPECT_EQ(refused.command, platform::Command::kBad);
    EXPECT_EQ(refused.error, bad.error);
  }
}

TEST(ServeOptionsTest, AWordAfterABareWebIsNamedAsItsBadValue) {
  struct Case {
    std::vector<const char*> words;
    const char* error;
  };
  const std::string webError = platform::kWebOptionError;
  // A null error marks the case where --web already has its port, 8080, so "abc" is a stray
  // argument of serve and not a bad value of --web.
  for (const Case& c : {Case{{"--web", "abc"}, "; not 'abc'"}, Case{{"--web=abc"}, "; not 'abc'"},
                        Case{{"--web", "8080", "abc"}, nullptr}}) {
    SCOPED_TRACE(c.words.back());
    std::vector<char*> argv{const_cast<char*>("kineta"), const_cast<char*>("serve")};
    for (const char* word : c.words) argv.push_back(const_cast<char*>(word));
    const platform::ParsedCommandLine refused =
        platform::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(refused.command, platform::Command::kBad);
    if (c.error == nullptr) {
      EXPECT_EQ(refused.error, "serve: unknown argument 'abc'") << "the port was given";
    } else {
      EXPECT_EQ(refused.error, webError + c.error);
    }
  }
}

platform::ParsedCommandLine ParseServe(std::vector<const char*> words) {
  std::vector<char*> argv{const_cast<char*>("kineta"), const_cast<char*>("serve")};
  for (const char* word : words) argv.push_back(const_cast<char*>(word));
  return platform::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The page's tests run on the robot serve is given; --web-readonly and
// --results are the page's, so run takes them only with --web.
TEST(ServeOptionsTest, ThePagesTestOptionsAreTakenByServeAndByRunWithItsPage) {
  const platform::ParsedCommandLine serve =
      ParseServe({"--robot", "weak.toml", "--seed=7", "--web-readonly", "--results", "sweeps"});
  ASSERT_EQ(serve.command, platform::Command::kServe) << serve.error;
  EXPECT_EQ(serve.serve.robot.descriptionFile, "weak.toml");
  EXPECT_EQ(serve.serve.robot.seed, 7u);
  EXPECT_TRUE(serve.serve.webReadOnly);
  EXPECT_EQ(serve.serve.resultsDir, "sweeps");
  const platform::ParsedCommandLine plain = ParseServe({});
  EXPECT_FALSE(plain.serve.webReadOnly);
  EXPECT_EQ(plain.serve.resultsDir, "");
  // --web may stand without a value: the option after it is read as an option, not as a bad port
  // like "abc" above.
  const platform::ParsedCommandLine run = ParseRun({"--web", "--web-readonly", "--results=r"});
  ASSERT_EQ(run.command, platform::Command::kRun) << run.error;
  EXPECT_TRUE(run.run.webReadOnly);
  EXPECT_EQ(run.run.resultsDir, "r");

  struct Refused {
    platform::ParsedCommandLine parsed;
    const char* error;
  };
  // The command lines are parsed while this array is filled, so the loop only compares results. A
  // second --seed is refused instead of replacing the first, unlike --restart-at, which may
  // repeat.
  const Refused refused[] = {
      {ParseRun({"--web-readonly"}), "--web-readonly needs --web"},
      {ParseRun({"--results", "r"}), "--results needs --web"},
      {ParseServe({"--results"}), "--results needs a folder"},
      {ParseServe({"--seed", "7", "--seed", "8"}),
       "option --seed is given twice; give each option once"},
      {ParseServe({"--results=a", "--results=b"}),
       "option --results is given twice; give each option once"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(r.parsed.command, platform::Command::kBad) << r.error;
    EXPECT_EQ(r.parsed.error, r.error);
  }
}

}  // namespace
}  // namespace cli_test
