// A sweep plan is run one line at a time by tools that trust its line breaks.
// Whatever bytes the names it carries hold, every line must stay one command
// that starts kineta and nothing else: a name that would split a line is
// refused before any line is printed, every other name is quoted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli_process.h"

namespace {

namespace fs = std::filesystem;

const char kOneSession[] = "sweep --joint RFLEG_J1 --p 16 --target 30 --plan";

// Every file named PWNED or PWNED1 ... below `root`: what a split or unquoted
// line would make. (Other names may hold the word: the hostile names do.)
std::vector<fs::path> Planted(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("PWNED", 0) == 0 && name.size() <= 6) found.push_back(entry.path());
  }
  return found;
}

// Runs a plan the way the README's runners do: each line on its own through sh.
cli::Finished RunLineByLine(const cli::CliFolder& folder, const std::string& plan) {
  std::ofstream(folder.Path() / "plan.txt") << plan;
  return folder.Shell("while IFS= read -r line; do sh -c \"$line\" || exit 1; done < plan.txt");
}

struct SplittingName {
  const char* what;
  const char* setup;      // shell commands run first, in the test's folder
  const char* arguments;  // after the one-session sweep; the shell expands them
  const char* says;
};

TEST(HostilePlanNames, ANameThatWouldSplitALineIsRefusedBeforeAnyLineIsPrinted) {
  const SplittingName cases[] = {
      {"line feed in --keep", "", "--keep \"$(printf 'x\\ntouch PWNED #')\"", "--keep '"},
      {"carriage return in --keep", "", "--keep \"$(printf 'x\\rtouch PWNED #')\"",
       "a plan line cannot hold a control character"},
      {"tab in --keep", "", "--keep \"$(printf 'x\ty')\"",
       "a plan line cannot hold a control character"},
      {"escape in --keep", "", "--keep \"$(printf 'x\\033[2Ky')\"",
       "a plan line cannot hold a control character"},
      {"line feed in the --robot file's name", "touch \"$(printf 'r\\ntouch PWNED #.toml')\"",
       "--robot \"$(printf 'r\\ntouch PWNED #.toml')\"", "--robot '"},
      {"line feed in the current folder, default --keep",
       "mkdir \"$(printf 'w\\ntouch PWNED #')\" && cd \"$(printf 'w\\ntouch PWNED #')\"", "",
       "--keep '"},
  };
  for (const SplittingName& c : cases) {
    cli::CliFolder folder("hostile-plan");
    const std::string setup = *c.setup == '\0' ? "" : std::string(c.setup) + " && ";
    const cli::Finished f =
        folder.Shell(setup + "\"$KINETA\" " + kOneSession + " " + c.arguments + " < /dev/null");
    EXPECT_EQ(f.status, 2) << c.what << "\n" << f.err;
    EXPECT_EQ(f.out, "") << c.what;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << c.what << "\n" << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << c.what << "\n" << f.err;
    (void)RunLineByLine(folder, f.out);
    EXPECT_TRUE(Planted(folder.Path()).empty()) << c.what;
  }
}

struct QuotedName {
  const char* what;
  const char* keep;    // as the shell should hand it to kineta, in single quotes
  const char* robot;   // "" for the built-in robot
  const char* folder;  // the --keep folder's name as kineta sees it
};

TEST(HostilePlanNames, EveryOtherNameStaysOneWordAndEachLineRunsOnlyItsSession) {
  const QuotedName cases[] = {
      {"command separators and substitutions",
       "k;touch PWNED1;$(touch PWNED2)`touch PWNED3`|touch PWNED4&", "",
       "k;touch PWNED1;$(touch PWNED2)`touch PWNED3`|touch PWNED4&"},
      {"quotes, globs, a backslash and a leading dash", "-k '\\'' \" * ?\\n[a]", "",
       "-k ' \" * ?\\n[a]"},
      {"a robot file named as a command", "kept", "r'\\''; touch PWNED5; $(touch PWNED6).toml",
       "kept"},
  };
  for (const QuotedName& c : cases) {
    cli::CliFolder folder("quoted-plan");
    std::string arguments = std::string(kOneSession) + " --keep './" + c.keep + "'";
    std::string setup;
    if (*c.robot != '\0') {
      setup = "printf '' > '" + std::string(c.robot) + "' && ";
      arguments += " --robot '" + std::string(c.robot) + "'";
    }
    const cli::Finished plan = folder.Shell(setup + "\"$KINETA\" " + arguments + " < /dev/null");
    ASSERT_EQ(plan.status, 0) << c.what << "\n" << plan.err;
    EXPECT_EQ(std::count(plan.out.begin(), plan.out.end(), '\n'), 1) << c.what << "\n" << plan.out;
    const cli::Finished ran = RunLineByLine(folder, plan.out);
    EXPECT_EQ(ran.status, 0) << c.what << "\n" << ran.err;
    EXPECT_TRUE(Planted(folder.Path()).empty()) << c.what << "\n" << plan.out;
    // The one session ran, in the folder named exactly as given.
    EXPECT_TRUE(fs::exists(folder.Path() / c.folder / "p16_i4_d1_t30/KINETA/MW/DATA/P/step"))
        << c.what << "\n"
        << plan.out;
  }
}

}  // namespace
