/*
 * Turns kineta's command line into a ParsedCommandLine that names the command and carries its
 * options. ParseCommandLine chooses by the first word: run and serve are parsed here word by word,
 * while the other commands get only the index where their own arguments begin. The helpers that
 * take a separate value move the loop's index onto it, so the loop does not read that value as an
 * option. The first mistake ends the parse with kBad and a message. Rules between options are
 * checked after the loop, so their order on the line is free.
 */
#include "cli/run_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "cli/web_options.h"

namespace platform {
namespace {

// Starts from a fresh result, so nothing parsed before the mistake reaches the caller, only kBad
// and the message.
ParsedCommandLine Bad(std::string error) {
  ParsedCommandLine parsed;
  parsed.command = Command::kBad;
  parsed.error = std::move(error);
  return parsed;
}

bool IsHelp(std::string_view word) {
  return word == "--help" || word == "-h";
}

// Takes the value of an option that needs one: "--storage DIR" or "--storage=DIR".
bool TakeValue(std::string_view option, int argc, char** argv, int& index, std::string& value) {
  // The caller has already matched the option's name, so if no '=' follows it here, the value must
  // be the next word.
  const std::string_view word = argv[index];
  if (word.size() > option.size() && word.substr(0, option.size()) == option &&
      word[option.size()] == '=') {
    value = std::string(word.substr(option.size() + 1));
    // "--storage=" is refused just as a missing value is.
    return !value.empty();
  }
  if (index + 1 >= argc || argv[index + 1][0] == '\0') return false;
  // With "--storage runs" at 2 and 3, index becomes 3 and the caller's ++i goes on at 4.
  value = argv[++index];
  return true;
}

// The longest restart time taken: a day of robot time is far beyond any session.
constexpr double kLongestRestartSeconds = 86400.0;

// "1.5" -> 1500000: plain decimal seconds, from 0 to a day.
bool ParseSeconds(const std::string& text, uint64_t& micros) {
  // A plain char can be negative for bytes beyond ASCII, and isdigit is undefined for such values,
  // hence the cast.
  const size_t digits = static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  }));
  const size_t points = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
  // Digits and points must make up the whole text, which shuts out the signs, spaces, exponents
  // and words such as "inf" that strtod would read. "1.5" counts 2 + 1 = 3 characters and passes,
  // as do ".5" and "5."; "1e3" counts only 2 of 3 and fails.
  if (digits == 0 || points > 1 || digits + points != text.size()) return false;
  const double seconds = std::strtod(text.c_str(), nullptr);
  // Digits too many for a double become infinity and are refused here as well, so the product
  // below is at most 86400000000 and fits llround's result.
  if (seconds > kLongestRestartSeconds) return false;
  // Rounding to the nearest microsecond, not cutting off, keeps a decimal that a double holds
  // slightly too small from ending up one microsecond short.
  micros = static_cast<uint64_t>(std::llround(seconds * 1e6));
  return true;
}

// "7" -> 7: a plain CPU number; whether the CPU exists is checked at start.
bool ParseCpu(const std::string& text, int& cpu) {
  // Five digits give at most 99999, which fits an int; atoi is undefined for a number that does
  // not.
  constexpr size_t kMostDigits = 5;
  if (text.empty() || text.size() > kMostDigits ||
      !std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return false;
  }
  cpu = std::atoi(text.c_str());
  return true;
}

// The name of the option `word` gives ("--storage" of "--storage=DIR").
std::string OptionName(std::string_view word) {
  // Without '=' find returns npos, and substr then gives the whole word.
  return std::string(word.substr(0, word.find('=')));
}

// A value option given twice would keep only its last value without a word.
// (--restart-at and --web-host are lists: each may be given more than once.)
bool GivenTwice(std::string_view word, std::set<std::string>& given) {
  // A new option that keeps one value must be added here, or a repeat goes unnoticed. Flags such
  // as --fast are left out because giving them again changes nothing.
  static const std::set<std::string> kSingleValued = {
      "--storage", "--connect", "--web", "--cpu", "--robot", "--seed", "--physics", "--results"};
  const std::string name = OptionName(word);
  // Only names in the list reach the insert, whose second member is false when the name was
  // already there. Since the name is cut at '=', "--storage=a" followed by "--storage b" counts as
  // twice.
  return kSingleValued.count(name) != 0 && !given.insert(name).second;
}

// The '=' test keeps "--web-host" from matching "--web", while "--web=8080" does match.
bool Matches(std::string_view word, std::string_view option) {
  return word == option || (word.size() > option.size() &&
                            word.substr(0, option.size()) == option && word[option.size()] == '=');
}

// Reads the words after "run" in one pass: options fill parsed.run, and words without a leading
// dash become modules in the order given. Each branch that takes a value returns at once when the
// value is missing or bad.
ParsedCommandLine ParseRun(int argc, char** argv) {
  ParsedCommandLine parsed;
  parsed.command = Command::kRun;
  bool optionsEnd = false;
  std::string webError;
  std::set<std::string> given;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    // The empty test must come before word[0] is read; an empty word is kept as a module name.
    if (optionsEnd || word.empty() || word[0] != '-') {
      parsed.run.modules.emplace_back(word);
    } else if (GivenTwice(word, given)) {
      return Bad("option " + OptionName(word) + " is given twice; give each option once");
    } else if (word == "--") {
      // From here on each word is a module name, even one such as "--fast".
      optionsEnd = true;
    } else if (IsHelp(word)) {
      // Help ends the parse at once, so mistakes further along the line are not reported, while an
      // earlier one has already been returned.
      parsed.command = Command::kHelp;
      return parsed;
    } else if (word == "--fast") {
      parsed.run.fast = true;
    } else if (Matches(word, "--storage")) {
      if (!TakeValue("--storage", argc, argv, i, parsed.run.storageDir))
        return Bad("--storage needs a folder");
    } else if (Matches(word, "--connect")) {
      if (!TakeValue("--connect", argc, argv, i, parsed.run.connectFile))
        return Bad("--connect needs a file");
    } else if (Matches(word, "--restart-at")) {
      std::string value;
      uint64_t micros = 0;
      if (!TakeValue("--restart-at", argc, argv, i, value) || !ParseSeconds(value, micros))
        return Bad("--restart-at needs a robot time in seconds, from 0 to 86400");
      // The times are kept in the order given; nothing here sorts them or drops repeats.
      parsed.run.restartAtMicros.push_back(micros);
    } else if (Matches(word, "--web")) {
      web::WebAddress address;
      if (TakeWebOption(argc, argv, i, &address, &webError) != WebOptionResult::kTaken)
        return Bad(webError);
      // Setting the address is what turns the page on for a run; the checks after the loop test
      // whether it is set.
      parsed.run.web = address;
    } else if (Matches(word, "--web-host")) {
      if (TakeWebHostOption(argc, argv, i, &parsed.run.webHosts, &webError) !=
          WebOptionResult::kTaken)
        return Bad(webError);
    } else if (word == "--web-readonly") {
      parsed.run.webReadOnly = true;
    } else if (Matches(word, "--results")) {
      if (!TakeValue("--results", argc, argv, i, parsed.run.resultsDir))
        return Bad("--results needs a folder");
    } else if (Matches(word, "--cpu")) {
      std::string value;
      if (!TakeValue("--cpu", argc, argv, i, value) || !ParseCpu(value, parsed.run.cpu))
        return Bad("--cpu needs a CPU number");
    } else if (std::string error;
               TakeRobotOption(argc, argv, i, parsed.run.robot, error) != OptionTaken::kNotMine) {
      // A taken option leaves error empty and a bad one fills it, so the text alone tells the two
      // apart.
      if (!error.empty()) return Bad(error);
    } else {
      return Bad("unknown option '" + std::string(word) + "'");
    }
  }
  // These three checks wait until the whole line is read, so "--web-host NAME --web 8080" is
  // accepted although the host name comes first.
  if (!parsed.run.webHosts.empty() && !parsed.run.web) return Bad("--web-host needs --web");
  if (parsed.run.webReadOnly && !parsed.run.web) return Bad("--web-readonly needs --web");
  if (!parsed.run.resultsDir.empty() && !parsed.run.web) return Bad("--results needs --web");
  // The default is added only when no module was named, so named modules replace it instead of
  // joining it.
  if (parsed.run.modules.empty()) parsed.run.modules.emplace_back(kDefaultModule);
  return parsed;
}

// Unlike run, serve takes no modules and no "--", so a word that is not one of its options is an
// error. Its web address is a plain value that is there without --web, which is why --web-host,
// --web-readonly and --results need no check after the loop.
ParsedCommandLine ParseServe(int argc, char** argv) {
  ParsedCommandLine parsed;
  parsed.command = Command::kServe;
  std::string webError;
  std::set<std::string> given;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (IsHelp(word)) {
      parsed.command = Command::kHelp;
      return parsed;
    } else if (GivenTwice(word, given)) {
      return Bad("option " + OptionName(word) + " is given twice; give each option once");
    } else if (Matches(word, "--storage")) {
      if (!TakeValue("--storage", argc, argv, i, parsed.serve.storageDir))
        return Bad("--storage needs a folder");
    } else if (word == "--web-readonly") {
      parsed.serve.webReadOnly = true;
    } else if (Matches(word, "--results")) {
      if (!TakeValue("--results", argc, argv, i, parsed.serve.resultsDir))
        return Bad("--results needs a folder");
    } else if (std::string error;
               TakeRobotOption(argc, argv, i, parsed.serve.robot, error) != OptionTaken::kNotMine) {
      // As in ParseRun, an empty text means the option was taken and the index already stands on
      // its value.
      if (!error.empty()) return Bad(error);
    } else if (Matches(word, "--web")) {
      if (TakeWebOption(argc, argv, i, &parsed.serve.web, &webError) != WebOptionResult::kTaken)
        return Bad(webError);
    } else if (Matches(word, "--web-host")) {
      if (TakeWebHostOption(argc, argv, i, &parsed.serve.webHosts, &webError) !=
          WebOptionResult::kTaken)
        return Bad(webError);
    } else {
      return Bad("serve: unknown argument '" + std::string(word) + "'");
    }
  }
  return parsed;
}

}  // namespace

// argv[0] is the program and argv[1] the command, so fewer than two words leave nothing to choose
// by. Help is tested first, as a command of its own; a help word further along is left to the
// command it follows.
ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  if (argc < 2) return Bad("no command given");
  const std::string_view command = argv[1];
  if (IsHelp(command) || command == "help") {
    ParsedCommandLine parsed;
    parsed.command = Command::kHelp;
    return parsed;
  }
  if (command == "run") return ParseRun(argc, argv);
  if (command == "serve") return ParseServe(argc, argv);
  if (command == "robot") {
    ParsedCommandLine parsed;
    parsed.command = Command::kRobot;
    // The index of the first word behind the command; this parser leaves the words from there on
    // unread, so a mistake in them is not found here.
    parsed.firstToolArgument = 2;
    return parsed;
  }
  // Commands that differ only in their enum value share this table, so another tool of this kind
  // needs just a row here, besides its own Command value and a line in the usage text.
  static constexpr std::pair<std::string_view, Command> kTools[] = {
      {"analyze", Command::kAnalyze},      {"plot", Command::kPlot},
      {"sweep", Command::kSweep},          {"tune", Command::kTune},
      {"new-module", Command::kNewModule}, {"probe", Command::kProbe}};
  for (const auto& [name, tool] : kTools) {
    if (command != name) continue;
    ParsedCommandLine parsed;
    parsed.command = tool;
    parsed.firstToolArgument = 2;
    return parsed;
  }
  return Bad("unknown command '" + std::string(command) + "'");
}

// The adjacent literals join into one constant string, so the pointer stays valid for the whole
// program. Limits and defaults are written out by hand: the seed default of 1, for example, must
// be kept in step with RobotOptions, and the option lists with ParseRun and ParseServe.
const char* UsageText() {
  return "usage: kineta run [--fast] [--storage DIR] [--connect FILE] [--restart-at SECONDS]\n"
         "                  [--cpu N] [--web [ADDR:]PORT] [--web-host NAME] [--web-readonly]\n"
         "                  [--results DIR] [--robot FILE] [--seed N]\n"
         "                  [--physics joints|body|rig] [MODULE ...]\n"
         "       kineta serve [--storage DIR] [--web [ADDR:]PORT] [--web-host NAME]\n"
         "                    [--web-readonly] [--results DIR] [--robot FILE] [--seed N]\n"
         "                    [--physics joints|body|rig]\n"
         "       kineta robot --defaults | --mjcf\n"
         "       kineta new-module [--template hello|channel] NAME [DIR]\n"
         "       kineta analyze|plot|sweep|tune|probe ... (each with its own --help)\n"
         "\n"
         "run      start the simulated robot with its system objects and the modules\n"
         "         (default: limb_trainer, found beside kineta); the console is this terminal\n"
         "  --fast          virtual time: runs as fast as the CPU allows, deterministically\n"
         "  --storage DIR   the removable medium \"/RM\" (default ./storage, created if missing)\n"
         "  --connect FILE  connection table, one \"SUBJECT-SERVICE OBSERVER-SERVICE\" a line,\n"
         "                  '#' starts a comment (replaces the built-in table)\n"
         "  --restart-at SECONDS\n"
         "                  developer's option: at this robot time (seconds since boot, e.g.\n"
         "                  1.5) send Halt to every module, wait for their replies, then send\n"
         "                  Launch to each again; may be given more than once. It comes\n"
         "                  between entries: a module waiting at a console prompt is\n"
         "                  restarted once the operator has answered\n"
         "  --cpu N         kineta and its modules run on CPU N only (a fast session\n"
         "                  otherwise keeps to the CPU it started on); sessions run side\n"
         "                  by side each get a CPU of their own\n"
         "  --web [ADDR:]PORT\n"
         "                  serve the live web page of the session (default 127.0.0.1:8080;\n"
         "                  PORT alone binds the loopback address, 0 picks a free port,\n"
         "                  0.0.0.0:PORT all addresses); a port in use is refused\n"
         "  --web-host NAME a name the page may be asked for besides its address and\n"
         "                  localhost (the machine's name, when bound beyond loopback);\n"
         "                  may be given more than once\n"
         "  --web-readonly  the page starts no tests (its address then has no token)\n"
         "  --results DIR   where the page keeps its grids and finds those kept with\n"
         "                  kineta sweep --keep (default: DIR.grids beside --storage DIR)\n"
         "  --robot FILE    the robot description to simulate (TOML, as printed by\n"
         "                  kineta robot --defaults) instead of the built-in robot\n"
         "  --seed N        the encoder noise of the run (default 1): the same seed and\n"
         "                  the same answers give the same data files\n"
         "  --physics joints|body|rig\n"
         "                  what moves the joints: joints (the default), each a servo on\n"
         "                  its own link; body, the whole robot standing on a floor\n"
         "                  (MuJoCo); rig, the same body with its torso held in the air\n"
         "  MODULE          a module executable: a name is looked up beside kineta,\n"
         "                  a path (with '/') is used as given\n"
         "serve    the web page of a storage folder's runs, until Ctrl-C; the tests it\n"
         "         starts run as kineta sweep runs them\n"
         "  --storage DIR   the storage folder (default ./storage)\n"
         "  --web [ADDR:]PORT  where to serve it (default 127.0.0.1:8080)\n"
         "  --web-host NAME    a name the page may be asked for, as with run\n"
         "  --web-readonly, --results DIR  as with run\n"
         "  --robot FILE, --seed N, --physics joints|body|rig\n"
         "                  the robot the page's tests run on, as with run\n"
         "analyze  step response metrics of a data file\n"
         "plot     plot a data file\n"
         "sweep    one fast session per combination of gains and target, a table of metrics\n"
         "tune     search the gains that meet step limits over several targets\n"
         "probe    one fast session of the probe module: a joint's frequency response\n"
         "robot    --defaults: print the built-in robot description, a comment per key;\n"
         "         --mjcf: print the body's MJCF model\n"
         "new-module  write a module's folder to build against the installed kit\n";
}

}  // namespace platform
