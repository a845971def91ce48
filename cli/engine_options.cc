/*
 * Turns the engine options into a ready batch engine in steps. TakeEngineOption stores the values
 * as text and notes each option in `given`. CheckEngineOptions then checks ranges and refuses
 * options the chosen engine does not take, which has to wait for the whole command line because
 * --engine may come last. CheckEngineTools looks for the programs, and MakeBatchEngine converts
 * the texts to settings, relying on the earlier check for their ranges. WarnWhenNotShared prints
 * advice and stops nothing.
 */
#include "cli/engine_options.h"

#include <cstdio>
#include <filesystem>

#include "analysis/printable_text.h"
#include "tuning/child_command.h"
#include "tuning/parallel_engine.h"
#include "tuning/slurm_engine.h"

namespace tools {
namespace {

constexpr long kMaxBundle = 10000;
constexpr long kMaxCpusPerTask = 1024;

// --bundle suits both batch engines. CheckEngineOptions skips --engine before asking, so the
// answer for it does not matter.
bool SlurmOnly(const std::string& option) {
  return option != "--bundle";
}

// An empty text gives the fallback. The result of the parse is ignored, so the text must have
// passed CheckEngineOptions: ParseBoundedInt writes out-of-range numbers too.
long NumberOr(const std::string& text, long fallback) {
  long value = fallback;
  if (!text.empty()) (void)ParseBoundedInt(text, 1, kMaxBundle, &value);
  return value;
}

// The slash keeps /tmpdata from counting as a folder under /tmp.
bool Under(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

}  // namespace

const char kEngineUsage[] =
    "  --engine local|parallel|slurm  what runs the sessions: this machine's own\n"
    "                  pool (default), GNU parallel, or one Slurm job array; the\n"
    "                  batch engines write a manifest, a task script and each\n"
    "                  session's folder into the --keep DIR, which the nodes must share\n"
    "  --bundle N      sessions one task runs, one after the other (default 1)\n"
    "  --partition P, --account A, --time-limit T, --cpus-per-task N\n"
    "                  handed to sbatch as its --partition, --account, --time and\n"
    "                  --cpus-per-task (default 1)\n"
    "  --sbatch-arg WORD  one more word for sbatch, as it is (again for more)\n";

const char* EngineName(EngineKind kind) {
  switch (kind) {
    case EngineKind::kLocal:
      return "local";
    case EngineKind::kParallel:
      return "parallel";
    case EngineKind::kSlurm:
      return "slurm";
  }
  // Reached only by a value outside the enum; every named kind returns above.
  return "local";
}

// kNotMine leaves the reader where it was, so the caller can try the word as another option; kBad
// comes with `error` set.
platform::OptionTaken TakeEngineOption(ArgumentReader& args, EngineOptions* o, std::string* error) {
  using platform::OptionTaken;
  // The bare name, so that --bundle=4 and --bundle 4 leave the same entry in `given`.
  const std::string name = args.Word().substr(0, args.Word().find('='));
  if (args.Is("--engine")) {
    std::string text;
    if (!args.Value(&text, error)) return OptionTaken::kBad;
    if (text == "local") {
      o->kind = EngineKind::kLocal;
    } else if (text == "parallel") {
      o->kind = EngineKind::kParallel;
    } else if (text == "slurm") {
      o->kind = EngineKind::kSlurm;
    } else {
      *error = "--engine '" + text + "': one of local, parallel, slurm";
      return OptionTaken::kBad;
    }
    o->given.insert(name);
    return OptionTaken::kTaken;
  }
  if (args.Is("--sbatch-arg")) {
    std::string word;
    // RepeatedValue skips the once-only check that Value makes, and cuts at the first '=' alone:
    // --sbatch-arg=--mem=2G gives --mem=2G.
    if (!args.RepeatedValue(&word, error)) return OptionTaken::kBad;
    o->sbatchWords.push_back(word);
    o->given.insert(name);
    return OptionTaken::kTaken;
  }
  std::string* slot = args.FieldFor({{"--bundle", &o->bundle},
                                     {"--partition", &o->partition},
                                     {"--account", &o->account},
                                     {"--time-limit", &o->timeLimit},
                                     {"--cpus-per-task", &o->cpusPerTask}});
  if (slot == nullptr) return OptionTaken::kNotMine;
  if (!args.Value(slot, error)) return OptionTaken::kBad;
  o->given.insert(name);
  return OptionTaken::kTaken;
}

bool CheckEngineOptions(const EngineOptions& o, std::string* error) {
  // Only a place for ParseBoundedInt to write; MakeBatchEngine parses the texts again for the
  // settings.
  long value = 0;
  if (!o.bundle.empty() && !ParseBoundedInt(o.bundle, 1, kMaxBundle, &value)) {
    *error = "--bundle '" + o.bundle + "': a whole number of sessions a task from 1 to " +
             std::to_string(kMaxBundle);
    return false;
  }
  if (!o.cpusPerTask.empty() && !ParseBoundedInt(o.cpusPerTask, 1, kMaxCpusPerTask, &value)) {
    *error = "--cpus-per-task '" + o.cpusPerTask + "': a whole number from 1 to " +
             std::to_string(kMaxCpusPerTask);
    return false;
  }
  // `given` is sorted, so with several misplaced options the message names the alphabetically
  // first: --account before --partition.
  for (const std::string& option : o.given) {
    if (option == "--engine") continue;
    if (o.kind == EngineKind::kLocal) {
      *error = option + " is for a batch engine: give --engine parallel or --engine slurm";
      return false;
    }
    if (o.kind == EngineKind::kParallel && SlurmOnly(option)) {
      *error = option + " is handed to sbatch: give --engine slurm";
      return false;
    }
  }
  for (const std::string& word : o.sbatchWords) {
    if (word.empty()) {
      *error = "--sbatch-arg '': an empty word";
      return false;
    }
  }
  return true;
}

bool CheckEngineTools(const EngineOptions& o, std::string* error) {
  std::vector<std::string> tools;
  if (o.kind == EngineKind::kParallel) tools = {"parallel"};
  if (o.kind == EngineKind::kSlurm) tools = {"sbatch", "squeue", "scancel"};
  // Stops at the first missing program; the list is empty for the local engine, which needs none.
  for (const std::string& tool : tools) {
    if (!FindProgram(tool).empty()) continue;
    *error = std::string("--engine ") + EngineName(o.kind) + ": " + tool + " is not on PATH (" +
             (o.kind == EngineKind::kSlurm ? "run kineta where Slurm's commands are, a "
                                             "cluster's login node"
                                           : "install GNU parallel") +
             ")";
    return false;
  }
  return true;
}

std::unique_ptr<SessionEngine> MakeBatchEngine(const EngineOptions& o, int jobs,
                                               const std::string& kineta,
                                               const std::vector<std::string>& runWords,
                                               const std::string& label, bool announce) {
  const auto bundle = static_cast<size_t>(NumberOr(o.bundle, 1));
  if (o.kind == EngineKind::kParallel) {
    return std::make_unique<ParallelEngine>(kineta, runWords, ParallelSettings{jobs, bundle});
  }
  if (o.kind != EngineKind::kSlurm) return nullptr;
  SlurmSettings settings;
  settings.bundle = bundle;
  settings.throttle = jobs;
  settings.partition = o.partition;
  settings.account = o.account;
  settings.timeLimit = o.timeLimit;
  long cpus = 1;
  // Parsed here because NumberOr checks against the bundle's limit, not kMaxCpusPerTask.
  if (!o.cpusPerTask.empty()) (void)ParseBoundedInt(o.cpusPerTask, 1, kMaxCpusPerTask, &cpus);
  settings.cpusPerTask = static_cast<int>(cpus);
  settings.sbatchWords = o.sbatchWords;
  settings.label = label;
  settings.announce = announce;
  return std::make_unique<SlurmEngine>(kineta, runWords, settings);
}

void WarnWhenNotShared(const EngineOptions& o, const std::string& folder,
                       const std::string& label) {
  if (o.kind != EngineKind::kSlurm) return;
  std::error_code ec;
  // Resolves links and .. parts, so a folder reached through a link into /tmp is caught; the
  // folder need not exist yet. On an error the path is empty, matches nothing and no warning is
  // given.
  const std::string path = std::filesystem::weakly_canonical(folder, ec).string();
  for (const char* local : {"/tmp", "/var/tmp", "/dev/shm", "/run"}) {
    if (!Under(path, local)) continue;
    std::fprintf(stderr,
                 "%s: %s is under %s, which is each machine's own on most clusters: the nodes "
                 "must share it (give --keep a folder on shared storage)\n",
                 label.c_str(), PrintableText(path).c_str(), local);
    return;
  }
}

}  // namespace tools
