// --web and --web-host of `kineta run` and `kineta serve`: a value that does
// not read as [ADDR:]PORT, or an address and port that cannot be had, is
// refused in one line with status 2, and never taken for a module name (as
// "--web 99999" once was, binding 8080 and then failing to start
// ".../bin/99999").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_options.h"
#include "cli/web_options.h"
#include "cli_process.h"

namespace {

// Checks the web options at two levels. Parse hands words straight to the command line parser, so
// tests can compare the command, the error and the parsed fields without starting a process; later
// tests run the program and look at its status and stderr. Parse puts the program name and the
// command in front, as main would receive them. It casts const away only to fit argv's type: the
// words are string literals, so the parser must not write to them.
platform::ParsedCommandLine Parse(const char* command, const std::vector<const char*>& words) {
  std::vector<char*> argv{const_cast<char*>("kineta"), const_cast<char*>(command)};
  for (const char* word : words) argv.push_back(const_cast<char*>(word));
  return platform::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(WebOption, AValueThatIsNoAddressAndPortIsRefusedAndNeverRunAsAModule) {
  const std::string rule = platform::kWebOptionError;
  struct Case {
    std::vector<const char*> words;
    std::string error;
  };
  // 65536 is one above the highest port, "8O80" has a letter O in it, and ":8081" has a colon but
  // no address. `--web=` passes an empty value and is refused, unlike a bare `--web`, which takes
  // the default. A `--web-host` with nothing after it has no value to quote, so its error is the
  // rule alone.
  const Case cases[] = {
      {{"--web", "localhost"}, rule + "; not 'localhost'"},
      {{"--web", ":8081"}, rule + "; not ':8081'"},
      {{"--web", "99999"}, rule + "; not '99999'"},
      {{"--web", "65536"}, rule + "; not '65536'"},
      {{"--web", "8O80"}, rule + "; not '8O80'"},
      {{"--web", "host.example:8080"}, rule + "; not 'host.example:8080'"},
      {{"--web", "limb_trainer"}, rule + "; not 'limb_trainer'"},
      {{"--web=99999"}, rule + "; not '99999'"},
      {{"--web="}, rule + "; not ''"},
      {{"--web-host"}, platform::kWebHostOptionError},
      {{"--web", "8080", "--web-host", "robot:8080"},
       std::string(platform::kWebHostOptionError) + "; not 'robot:8080'"},
      {{"--web", "8080", "--web-host=a b"},
       std::string(platform::kWebHostOptionError) + "; not 'a b'"},
  };
  for (const char* command : {"run", "serve"}) {
    for (const Case& c : cases) {
      // The last word tells the rows apart, because the refused value stands there in each of
      // them.
      SCOPED_TRACE(std::string(command) + " " + c.words.back());
      const platform::ParsedCommandLine parsed = Parse(command, c.words);
      EXPECT_EQ(parsed.command, platform::Command::kBad);
      EXPECT_EQ(parsed.error, c.error);
    }
  }
  // The name itself is well formed; it is refused because no page is asked for.
  EXPECT_EQ(Parse("run", {"--web-host", "robot"}).error, "--web-host needs --web");
}

TEST(WebOption, ABareWebServesTheDefaultAndTheNamesAreKeptInLowerCase) {
  // The word after --web is another option, so it must not be taken as the value: the default
  // applies and --fast still counts.
  const platform::ParsedCommandLine bare = Parse("run", {"--web", "--fast"});
  ASSERT_EQ(bare.command, platform::Command::kRun) << bare.error;
  // Has to stop the test when empty, since the next lines dereference it.
  ASSERT_TRUE(bare.run.web.has_value());
  EXPECT_EQ(bare.run.web->host, "127.0.0.1");
  EXPECT_EQ(bare.run.web->port, 8080);
  EXPECT_TRUE(bare.run.fast);

  // Here --web is the last word, with nothing after it to look at, and the module named before it
  // must survive.
  const platform::ParsedCommandLine last = Parse("run", {"probe", "--web"});
  ASSERT_EQ(last.command, platform::Command::kRun) << last.error;
  EXPECT_EQ(last.run.modules, std::vector<std::string>{"probe"});

  // --web-host may be repeated, in either spelling, and the names add up in the order given.
  const platform::ParsedCommandLine named = Parse(
      "serve", {"--web", "0.0.0.0:8731", "--web-host", "Robot-PC.lab", "--web-host=10.1.2.3"});
  ASSERT_EQ(named.command, platform::Command::kServe) << named.error;
  EXPECT_EQ(named.serve.web.host, "0.0.0.0");
  EXPECT_EQ(named.serve.web.port, 8731);
  EXPECT_EQ(named.serve.webHosts, (std::vector<std::string>{"robot-pc.lab", "10.1.2.3"}));
}

// True for exactly one line that is ended: "a\n" passes, "a" and "a\nb\n" do not. The empty check
// has to come first: for "" size() - 1 wraps round to npos, which is also what find returns, so
// the comparison alone would be true.
bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(WebOption, KinetaRefusesABadValueWithOneLineAndStatusTwo) {
  const cli::CliFolder folder("kineta-web-option");
  for (const char* command : {"run", "serve"}) {
    for (const char* value : {"localhost", ":8081", "99999", "8O80"}) {
      SCOPED_TRACE(std::string(command) + " --web " + value);
      const cli::Finished finished =
          folder.Kineta(std::string(command) + " --storage . --web '" + value + "'");
      EXPECT_EQ(finished.status, 2);
      EXPECT_TRUE(OneLine(finished.err)) << finished.err;
      EXPECT_NE(finished.err.find("--web takes [ADDR:]PORT"), std::string::npos) << finished.err;
      // A mention of a module would mean the value had been read as a module name.
      EXPECT_EQ(finished.err.find("module"), std::string::npos) << finished.err;
    }
  }
}

// A second server on a port in use would share its requests with the first;
// an address of no interface here cannot be bound at all.
TEST(WebOption, APortInUseOrAnAddressOfAnotherMachineIsRefusedWithStatusTwo) {
  const cli::CliFolder folder("kineta-web-port");
  // Port 0 lets the system pick a free port, which the script reads from the first server's
  // stderr, trying 200 times at 0.05 s, about 10 s; without one it ends with 9. The refused starts
  // run one after another while that server is up, each echoing its status and keeping its stderr
  // in a file of its own.
  const cli::Finished finished = folder.Shell(R"sh(
mkdir -p storage
"$KINETA" serve --web 0 2> first.err &
first=$!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's|^kineta: web page at http://127.0.0.1:\([0-9]*\)/?token=[0-9a-f]*$|\1|p' first.err)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat first.err; kill $first; exit 9; }
"$KINETA" serve --web "$port" 2> serve.err; echo "serve $?"
"$KINETA" serve --web "0.0.0.0:$port" 2> wildcard.err; echo "wildcard $?"
"$KINETA" run --web "$port" < /dev/null 2> run.err; echo "run $?"
"$KINETA" serve --web 192.0.2.1:8080 2> elsewhere.err; echo "elsewhere $?"
kill $first; wait $first; echo "first $?"
"$KINETA" serve --web 0.0.0.0:0 2> wide.err &
wide=$!
for _ in $(seq 200); do [ "$(wc -l < wide.err)" -ge 3 ] && break; sleep 0.05; done
kill $wide; wait $wide
echo "$port" > port
)sh");
  ASSERT_EQ(finished.status, 0) << finished.out << finished.err;
  // The last entry shows that the first server outlived the refused starts and ended normally when
  // killed.
  EXPECT_EQ(finished.out, "serve 2\nwildcard 2\nrun 2\nelsewhere 2\nfirst 0\n");
  const std::string port = cli::Slurp(folder.Path() / "port");
  // echo ended the file with a newline, which the shorter substr drops: "40123\n" becomes "40123".
  const std::string where = "127.0.0.1:" + port.substr(0, port.size() - 1);
  const std::string serveErr = cli::Slurp(folder.Path() / "serve.err");
  EXPECT_EQ(serveErr,
            "kineta: web page not started: cannot listen on " + where + ": the port is in use\n");
  const std::string runErr = cli::Slurp(folder.Path() / "run.err");
  // Both commands must word the refusal identically.
  EXPECT_EQ(runErr, serveErr);
  // The wildcard address covers loopback too, so it clashes with the first server. Only "in use"
  // and the single line are required, not the full text.
  const std::string wildcardErr = cli::Slurp(folder.Path() / "wildcard.err");
  EXPECT_TRUE(OneLine(wildcardErr)) << wildcardErr;
  EXPECT_NE(wildcardErr.find("in use"), std::string::npos) << wildcardErr;
  const std::string wide = cli::Slurp(folder.Path() / "wide.err");
  // The leading newline requires the notice to start a line of its own after earlier output. The
  // script waits for three lines before it kills this server, so the notice has time to appear.
  EXPECT_NE(wide.find("\nkineta: the page is reachable from other machines on every address of "
                      "this one, by address or by a name given with --web-host; tests start only "
                      "with its token\n"),
            std::string::npos)
      << wide;
  // The address comes from a block reserved for documentation, so no interface should carry it.
  EXPECT_EQ(cli::Slurp(folder.Path() / "elsewhere.err"),
            "kineta: web page not started: cannot listen on 192.0.2.1:8080: 192.0.2.1 is no "
            "address of this machine\n");
}

}  // namespace
