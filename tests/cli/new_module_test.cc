// `kineta new-module`: the names it takes, the templates renamed for them, and
// the folder it writes or refuses to write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/module_template.h"
#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using platform::NamesOf;
using platform::TemplateFilesFor;
using platform::WhyNotAModuleName;

// WhyNotAModuleName returns the reason for a refusal, or an empty string when the name is taken.
// The cases sit on the edges: 40 characters pass and 41 do not, a leading digit or underscore is
// refused though both are fine later on, and a letter outside ASCII counts as no letter. `test`
// and `all` are well formed, but CMake reserves them as target names.
TEST(ModuleName, OnlyNamesThatMakeATargetAFileAndAnIdentifierAreTaken) {
  struct Case {
    std::string name;
    std::string why;  // a word of the refusal; empty: taken
  };
  const Case cases[] = {
      {"hello", ""},
      {"arm_probe2", ""},
      {"A", ""},
      {std::string(40, 'x'), ""},
      {std::string(41, 'x'), "longer than 40"},
      {"", "empty"},
      {"2x", "start with a letter"},
      {"_x", "start with a letter"},
      {"my-module", "only letters"},
      {"a b", "only letters"},
      {"x/../y", "only letters"},
      {"caf\xc3\xa9", "only letters"},
      {"test", "CMake"},
      {"all", "CMake"},
  };
  for (const Case& c : cases) {
    const std::string why = WhyNotAModuleName(c.name);
    // An empty text is found in any string, so a name that should be taken needs the comparison
    // with "" instead of find.
    if (c.why.empty()) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
  }
}

// Underscores vanish and the character after them is raised, where it has a raised form:
// `arm_probe` gives ArmProbe, `probe_2nd` gives Probe2nd. The lower form differs in its first
// letter alone, so HELLO becomes hELLO, and runs or trailing underscores add nothing: `x__y_`
// gives XY and xY.
TEST(ModuleName, GivesTheClassAndTheObjectTheirCamelCase) {
  struct Case {
    const char* name;
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"hello", "Hello", "hello"}, {"arm_probe", "ArmProbe", "armProbe"},
      {"x__y_", "XY", "xY"},       {"HELLO", "HELLO", "hELLO"},
      {"a1_b2", "A1B2", "a1B2"},   {"probe_2nd", "Probe2nd", "probe2nd"},
  };
  for (const Case& c : cases) {
    const auto names = NamesOf(c.name);
    EXPECT_EQ(names.upperCamel, c.upper) << c.name;
    EXPECT_EQ(names.lowerCamel, c.lower) << c.name;
  }
}

// Lets one search for "hello" catch Hello and HELLO as well. The lambda takes unsigned char
// because tolower is undefined for negative values, which a plain char may hold for bytes beyond
// ASCII.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A place of the template that renaming misses would build a module that
// registers the template's service names, or a file named after it.
TEST(ModuleTemplate, LeavesNoTraceOfTheTemplatesOwnNameForAnother) {
  for (const std::string& name : platform::TemplateNames()) {
    // `arm_probe` has an underscore, so its plain, upper and lower camel forms all differ.
    const auto files = TemplateFilesFor(name, NamesOf("arm_probe"));
    // An empty list would let the loop below pass without checking a single file.
    ASSERT_FALSE(files.empty()) << name;
    for (const auto& file : files) {
      EXPECT_EQ(Lower(file.path).find("hello"), std::string::npos) << name << ": " << file.path;
      EXPECT_EQ(Lower(file.text).find("hello"), std::string::npos) << name << ": " << file.path;
    }
  }
}

TEST(ModuleTemplate, EachTemplateWritesItsBuildFileSourcesAndReadme) {
  struct Case {
    const char* templateName;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"hello", {"CMakeLists.txt", "README.md", "arm.cc"}},
      {"channel",
       {"CMakeLists.txt", "README.md", "arm_receiver.cc", "arm_sender.cc", "connections.txt"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (const auto& file : TemplateFilesFor(c.templateName, NamesOf("arm"))) {
      paths.push_back(file.path);
    }
    // Compares whole vectors, so an extra file, a missing one or another order fails. The module's
    // name appears in the source files only; the build file, the README and connections.txt keep
    // fixed names.
    EXPECT_EQ(paths, c.paths) << c.templateName;
  }
  // An unknown template yields an empty list, not an error.
  EXPECT_TRUE(TemplateFilesFor("nope", NamesOf("arm")).empty());
}

class NewModuleCommand : public ::testing::Test {
 protected:
  cli::CliFolder folder{"kineta-new-module"};
};

TEST_F(NewModuleCommand, RefusesBadUsageAndWritesNothing) {
  struct Case {
    const char* arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"new-module", 2, "needs the module's NAME"},
      {"new-module 2x", 2, "'2x' is not a module name: it must start with a letter"},
      {"new-module x y z", 2, "at most one DIR"},
      {"new-module --template nope x", 2, "--template needs hello or channel"},
      {"new-module --template", 2, "--template needs hello or channel"},
      {"new-module --force x", 2, "unknown option '--force'"},
      {"new-module x no/such/folder", 1, "cannot make no/such/folder"},
  };
  // The cases share one folder, so a file left behind by one would also show in the checks of the
  // next. Status 2 marks bad usage, 1 a folder that could not be made.
  for (const Case& c : cases) {
    const auto run = folder.Kineta(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(fs::exists(folder.Path() / "x")) << c.arguments;
    // A missing parent is not created on the way to the folder asked for.
    EXPECT_FALSE(fs::exists(folder.Path() / "no")) << c.arguments;
  }
}

TEST_F(NewModuleCommand, LeavesAnExistingFolderAsItWas) {
  fs::create_directory(folder.Path() / "hello");
  // The temporary stream is destroyed at the end of this statement, so the text is on file before
  // kineta runs. The name is the one the hello template would write for this module, which makes
  // an overwrite visible.
  std::ofstream(folder.Path() / "hello" / "hello.cc") << "mine\n";
  const auto run = folder.Kineta("new-module hello");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("hello already exists; nothing written"), std::string::npos) << run.err;
  EXPECT_EQ(cli::Slurp(folder.Path() / "hello" / "hello.cc"), "mine\n");
  // Refusing is all or nothing: files that would not have clashed are not added either.
  EXPECT_FALSE(fs::exists(folder.Path() / "hello" / "CMakeLists.txt"));
}

TEST_F(NewModuleCommand, WritesTheTemplateIntoTheFolderNamedAndSaysHowToBuildIt) {
  // The second argument sets the folder and the first still names the sources, so talk_sender.cc
  // lands in elsewhere/. The folder is repeated in the message as typed, slash included.
  const auto run = folder.Kineta("new-module --template=channel talk elsewhere/");
  // Fatal, since the file and output checks below mean nothing after a failed run.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("in elsewhere/:\n"), std::string::npos) << run.out;
  for (const char* file :
       {"CMakeLists.txt", "README.md", "talk_receiver.cc", "talk_sender.cc", "connections.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "elsewhere" / file)) << file;
    EXPECT_NE(run.out.find(std::string("  ") + file + "\n"), std::string::npos) << run.out;
  }
  // The suggested command has to name both programs and the table that joins them, as they are
  // called for this module.
  EXPECT_NE(run.out.find("kineta run --fast --connect connections.txt ./build/talk_sender "
                         "./build/talk_receiver\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
