// Sweeps and searches whose sessions a batch engine runs: GNU parallel for
// real, Slurm through stand-ins for sbatch, squeue and scancel that record
// what they were given (the one-node Slurm itself is tests/scripts'
// slurm_engine test). The table must be the local one byte for byte; a line
// that never ran or failed is named and run again by --resume.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSweep =
    "sweep --joint RFLEG_J1 --p 16,64 --d 1,4 --target 10,30 --format csv";
constexpr const char* kTune =
    "tune --joint RFLEG_J1 --targets 10,40 --max-overshoot 4 --max-settling 200 --budget 12";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// sbatch, squeue and scancel as a test needs them. sbatch writes its words one
// a line to sbatch.words; in "run" mode it runs every task of the array at
// once, side by side, before it answers, in "hold" mode none, and
// squeue then says the array is pending for ever.
void WriteFakeSlurm(const cli::CliFolder& folder, const std::string& mode) {
  const fs::path bin = folder.Path() / "fake-slurm";
  fs::create_directories(bin);
  std::ofstream(bin / "sbatch") << R"(#!/bin/sh
printf '%s\n' "$@" > ")" << (folder.Path() / "sbatch.words").string()
                                << R"("
for word; do
  case $word in --array=*) last=${word#--array=0-}; last=${last%%\%*} ;; esac
done
while [ $# -gt 3 ]; do shift; done
if [ ")" << mode << R"(" = run ]; then
  for task in $(seq 0 "$last"); do SLURM_ARRAY_TASK_ID=$task sh "$1" "$2" "$3" & done >/dev/null 2>&1
  wait
fi
echo 4242
)";
  std::ofstream(bin / "squeue") << "#!/bin/sh\n" << (mode == "run" ? "exit 0\n" : "echo PENDING\n");
  std::ofstream(bin / "scancel") << "#!/bin/sh\necho \"$@\" >> '"
                                 << (folder.Path() / "scancel.words").string() << "'\n";
  for (const char* tool : {"sbatch", "squeue", "scancel"}) {
    fs::permissions(bin / tool, fs::perms::owner_all, fs::perm_options::add);
  }
}

const std::string kFakePath = "PATH=\"$PWD/fake-slurm:$PATH\" ";

TEST(BatchEngines, ParallelAndSlurmPrintTheLocalTableByteForByte) {
  cli::CliFolder folder("batch-same-table");
  WriteFakeSlurm(folder, "run");
  const cli::Finished local = folder.Kineta(std::string(kSweep) + " --jobs 4");
  ASSERT_EQ(local.status, 0) << local.err;
  ASSERT_EQ(Lines(local.out).size(), 9u) << local.out;
  const cli::Finished parallel =
      folder.Kineta(std::string(kSweep) + " --engine parallel --jobs 4 --keep par");
  ASSERT_EQ(parallel.status, 0) << parallel.err;
  EXPECT_EQ(parallel.out, local.out);
  EXPECT_TRUE(fs::exists(folder.Path() / "par/kineta-joblog.txt"));
  const cli::Finished slurm =
      folder.Shell(kFakePath + "\"$KINETA\" " + kSweep +
                   " --engine slurm --jobs 2 --bundle 3 --keep sl --partition short --account lab"
                   " --time-limit 5 --cpus-per-task 2 --sbatch-arg '--comment=a b; $(touch pwned)'"
                   " --sbatch-arg=--qos=low < /dev/null");
  ASSERT_EQ(slurm.status, 0) << slurm.err;
  EXPECT_EQ(slurm.out, local.out);
  EXPECT_NE(slurm.err.find("submitted job array 4242: 3 tasks, 8 sessions"), std::string::npos)
      << slurm.err;
  const std::vector<std::string> words = Lines(cli::Slurp(folder.Path() / "sbatch.words"));
  for (const char* word : {"--array=0-2%2", "--partition=short", "--account=lab", "--time=5",
                           "--cpus-per-task=2", "--comment=a b; $(touch pwned)", "--qos=low"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "pwned")) << "an sbatch word went through a shell";
  // The collected folder gives the same table again.
  const cli::Finished collected = folder.Kineta("sweep --collect sl --format csv");
  EXPECT_EQ(collected.status, 0) << collected.err;
  EXPECT_EQ(collected.out, local.out);
}

// What a kept search leaves: each kept file's bytes by name, the search's own
// file among them, and the number of journal lines.
std::map<std::string, std::string> KeptSearch(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder / "KINETA/MW/DATA/P")) {
    files[entry.path().filename().string()] = cli::Slurp(entry.path());
  }
  files["kineta-search.json"] = cli::Slurp(folder / "kineta-search.json");
  size_t lines = 0;
  for (const std::string& line : Lines(cli::Slurp(folder.string() + ".journal"))) {
    lines += line.empty() || line[0] == '#' ? 0 : 1;
  }
  files["journal lines"] = std::to_string(lines);
  return files;
}

TEST(BatchEngines, ASearchOnAnEngineEndsWhereTheLocalSearchEnds) {
  cli::CliFolder folder("batch-same-search");
  WriteFakeSlurm(folder, "run");
  const cli::Finished local = folder.Kineta(std::string(kTune) + " --jobs 4");
  ASSERT_EQ(local.status, 0) << local.err;
  // Kept, the answer is the same, and so is every run kept, whatever ran it.
  const cli::Finished kept = folder.Kineta(std::string(kTune) + " --jobs 4 --keep local");
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, local.out);
  const cli::Finished parallel =
      folder.Kineta(std::string(kTune) + " --engine parallel --jobs 4 --keep parallel");
  EXPECT_EQ(parallel.status, 0) << parallel.err;
  EXPECT_EQ(parallel.out, local.out);
  const cli::Finished slurm = folder.Shell(kFakePath + "\"$KINETA\" " + kTune +
                                           " --engine slurm --keep rounds < /dev/null");
  EXPECT_EQ(slurm.status, 0) << slurm.err;
  EXPECT_EQ(slurm.out, local.out);
  const std::map<std::string, std::string> locally = KeptSearch(folder.Path() / "local");
  EXPECT_GT(locally.size(), 3u);
  EXPECT_NE(locally.at("kineta-search.json").find("\"best\""), std::string::npos);
  EXPECT_EQ(std::to_string(locally.size() - 2), locally.at("journal lines"))
      << "a journal line for each kept file";
  for (const char* engine : {"parallel", "rounds"}) {
    EXPECT_EQ(KeptSearch(folder.Path() / engine), locally) << engine;
    for (const auto& entry : fs::directory_iterator(folder.Path() / engine)) {
      EXPECT_NE(entry.path().filename().string()[0], '.')
          << "the rounds' work folder is removed: " << entry.path();
    }
  }
  // A second search into the same folder would mix its runs with the first's.
  const cli::Finished again = folder.Kineta(std::string(kTune) + " --jobs 4 --keep local");
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("holds kept runs already"), std::string::npos) << again.err;
}

TEST(BatchEngines, LinesThatNeverRanOrFailedAreNamedAndResumedAlone) {
  cli::CliFolder folder("batch-resume");
  const cli::Finished local = folder.Kineta(std::string(kSweep) + " --jobs 4");
  ASSERT_EQ(local.status, 0) << local.err;
  ASSERT_EQ(folder.Kineta(std::string(kSweep) + " --engine parallel --jobs 4 --keep b").status, 0);
  const fs::path b = folder.Path() / "b";
  EXPECT_EQ(cli::Slurp(b / "kineta-queue-1.tsv"), cli::Slurp(b / "kineta-manifest.tsv"))
      << "the engine ran other lines than the manifest holds";
  // One line as if its task never started, one as if kineta failed in it.
  for (const char* leftover : {"p64_i4_d4_t30", "p64_i4_d4_t30.journal", "p64_i4_d4_t30.log",
                               "p64_i4_d4_t30.started", "p64_i4_d4_t30.status"}) {
    fs::remove_all(b / leftover);
  }
  fs::remove_all(b / "p16_i4_d1_t10/KINETA");
  std::ofstream(b / "p16_i4_d1_t10.status") << "1\n";
  std::ofstream(b / "p16_i4_d1_t10.log") << "kineta: first\nkineta: the medium is full\n";
  const cli::Finished collected = folder.Kineta("sweep --collect b --format csv");
  EXPECT_EQ(collected.status, 1);
  EXPECT_EQ(Lines(collected.out).size(), 7u) << "the table still shows what ran";
  EXPECT_NE(collected.err.find("p64_i4_d4_t30: never ran"), std::string::npos) << collected.err;
  EXPECT_NE(
      collected.err.find("p16_i4_d1_t10: kineta exited with status 1: kineta: the medium is full"),
      std::string::npos)
      << collected.err;
  EXPECT_NE(collected.err.find("2 of the manifest's lines left no row"), std::string::npos);
  const cli::Finished resumed =
      folder.Kineta("sweep --resume b --engine parallel --jobs 2 --format csv");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, local.out);
  EXPECT_NE(resumed.err.find("resuming 2 of the manifest's 8 lines"), std::string::npos)
      << resumed.err;
  const std::vector<std::string> queue = Lines(cli::Slurp(b / "kineta-queue-2.tsv"));
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].rfind("p16_i4_d1_t10\t", 0), 0u);
  EXPECT_EQ(queue[1].rfind("p64_i4_d4_t30\t", 0), 0u);
  // Nothing is left to resume: no submission, the table as it is.
  const cli::Finished again = folder.Kineta("sweep --resume b --engine parallel --format csv");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, local.out);
  EXPECT_FALSE(fs::exists(b / "kineta-queue-3.tsv"));
}

TEST(BatchEngines, APlanHasAManifestSoCollectNamesTheLinesNotRun) {
  cli::CliFolder folder("batch-plan-manifest");
  const cli::Finished plan =
      folder.Kineta("sweep --joint RFLEG_J1 --p 16,64 --target 10 --plan --keep p");
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::vector<std::string> manifest =
      Lines(cli::Slurp(folder.Path() / "p/kineta-manifest.tsv"));
  const std::vector<std::string> lines = Lines(plan.out);
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest[0], "p16_i4_d1_t10\t" + lines[0]);
  EXPECT_EQ(manifest[1], "p64_i4_d1_t10\t" + lines[1]);
  std::ofstream(folder.Path() / "plan.txt") << plan.out;
  ASSERT_EQ(folder.Shell("head -n 1 plan.txt | sh").status, 0);
  const cli::Finished collected = folder.Kineta("sweep --collect p --format csv");
  EXPECT_EQ(collected.status, 1);
  EXPECT_EQ(Lines(collected.out).size(), 2u);
  EXPECT_NE(collected.err.find("p64_i4_d1_t10: never ran"), std::string::npos) << collected.err;
}

// Ctrl-C, a kill and a closed terminal all cancel the array, say so and end
// kineta as the shell reports a command a signal ended.
TEST(BatchEngines, CtrlCATermOrAHangupCancelsTheArrayAndSaysSo) {
  const struct {
    const char* signal;
    int status;
  } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  for (const auto& c : cases) {
    cli::CliFolder folder(std::string("batch-interrupt-") + c.signal);
    WriteFakeSlurm(folder, "hold");
    const cli::Finished f =
        folder.Shell(kFakePath + "\"$KINETA\" " + kSweep +
                     " --engine slurm --keep held < /dev/null & pid=$!\n"
                     "while [ ! -s sbatch.words ]; do sleep 0.05; done; sleep 0.2; kill -" +
                     c.signal + " $pid; wait $pid");
    EXPECT_EQ(f.status, c.status) << c.signal << "\n" << f.err;
    EXPECT_NE(f.err.find("interrupted: cancelled job array 4242 (scancel 4242)"), std::string::npos)
        << c.signal << "\n"
        << f.err;
    EXPECT_NE(f.err.find("interrupted: 8 of 8 sessions did not run to their end"),
              std::string::npos)
        << c.signal << "\n"
        << f.err;
    EXPECT_EQ(cli::Slurp(folder.Path() / "scancel.words"), "4242\n") << c.signal;
  }
}

// Under nohup a hangup is ignored, as asked: the array lives on until a
// later Ctrl-C, which is the interrupt kineta reports.
TEST(BatchEngines, UnderNohupAHangupLeavesTheArrayToRun) {
  cli::CliFolder folder("batch-nohup");
  WriteFakeSlurm(folder, "hold");
  const cli::Finished f =
      folder.Shell("trap '' HUP\n" + kFakePath + "\"$KINETA\" " + kSweep +
                   " --engine slurm --keep held < /dev/null & pid=$!\n"
                   "while [ ! -s sbatch.words ]; do sleep 0.05; done; sleep 0.2; kill -HUP $pid\n"
                   "sleep 0.2; kill -INT $pid; wait $pid");
  EXPECT_EQ(f.status, 130) << "the hangup was taken for an interrupt\n" << f.err;
  EXPECT_EQ(cli::Slurp(folder.Path() / "scancel.words"), "4242\n");
}

// A kill or a hangup may reach the local engine's kineta alone (Ctrl-C
// reaches its sessions from the terminal): it passes the signal on, so no
// session runs on after the sweep. The test holds the sessions stopped until
// the signal shows pending in them, then lets them go.
TEST(BatchEngines, ATermOrAHangupIsPassedOnToTheLocalEnginesSessions) {
  const struct {
    const char* signal;
    int number;
  } cases[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}};
  for (const auto& c : cases) {
    cli::CliFolder folder(std::string("local-interrupt-") + c.signal);
    const cli::Finished f = folder.Shell(
        "setsid \"$KINETA\" sweep --joint RFLEG_J1 --p 1:64:+1 --target 30 --jobs 2 "
        "> out.txt 2> err.txt < /dev/null &\n"
        "k=$!; kids=; i=0\n"
        "until [ -n \"$kids\" ] || [ $i -ge 400 ]; do\n"
        "  kids=$(cat /proc/$k/task/$k/children 2>/dev/null); sleep 0.02; i=$((i+1))\n"
        "done\n"
        "kill -STOP $kids 2>/dev/null; kill -" +
        std::string(c.signal) +
        " $k\n"
        "told=no; i=0\n"
        "while [ $told = no ] && [ $i -lt 400 ]; do\n"
        "  told=none\n"
        "  for kid in $kids; do\n"
        "    grep -q '^State:.*T' /proc/$kid/status 2>/dev/null || continue\n"
        "    [ $told = none ] && told=yes\n"
        "    m=$(sed -n 's/^ShdPnd:[[:space:]]*//p' /proc/$kid/status)\n"
        "    [ $(( (0x$m >> " +
        std::to_string(c.number - 1) +
        ") & 1 )) = 1 ] || told=no\n"
        "  done\n"
        "  sleep 0.05; i=$((i+1))\n"
        "done\n"
        "kill -CONT $kids 2>/dev/null; wait $k; echo $? > status.txt; echo $told > told.txt\n");
    const std::string err = cli::Slurp(folder.Path() / "err.txt");
    EXPECT_EQ(cli::Slurp(folder.Path() / "told.txt"), "yes\n") << c.signal << "\n" << err;
    EXPECT_EQ(cli::Slurp(folder.Path() / "status.txt"), std::to_string(128 + c.number) + "\n")
        << c.signal << "\n"
        << err;
    EXPECT_NE(err.find("kineta sweep: interrupted: "), std::string::npos) << c.signal << "\n"
                                                                          << err;
  }
}

// The kineta that followed an array is gone (a closed terminal, a login node
// rebooted) while the array lives on: its lines are not called lost, and
// none is submitted again while its first task may still run it.
TEST(BatchEngines, AFolderWhoseArrayIsStillQueuedIsNotResumedAndItsLinesAreNotCalledLost) {
  cli::CliFolder folder("batch-still-queued");
  const cli::Finished local = folder.Kineta(std::string(kSweep) + " --jobs 4");
  ASSERT_EQ(local.status, 0) << local.err;
  WriteFakeSlurm(folder, "hold");
  const cli::Finished gone = folder.Shell(
      kFakePath + "\"$KINETA\" " + kSweep +
      " --engine slurm --keep held < /dev/null & pid=$!\n"
      "while [ ! -s held/kineta-slurm-jobs.txt ]; do sleep 0.05; done; kill -KILL $pid; wait $pid");
  ASSERT_EQ(gone.status, 137) << gone.err;
  EXPECT_EQ(cli::Slurp(folder.Path() / "held/kineta-slurm-jobs.txt"), "4242\n");
  const cli::Finished resumed =
      folder.Shell(kFakePath + "\"$KINETA\" sweep --resume held --engine slurm < /dev/null");
  EXPECT_EQ(resumed.status, 2) << resumed.err;
  EXPECT_NE(resumed.err.find("job array 4242 is still in Slurm's queue"), std::string::npos)
      << resumed.err;
  EXPECT_FALSE(fs::exists(folder.Path() / "held/kineta-queue-2.tsv")) << "submitted again";
  const cli::Finished collected =
      folder.Shell(kFakePath + "\"$KINETA\" sweep --collect held --format csv < /dev/null");
  EXPECT_EQ(collected.status, 1) << collected.err;
  EXPECT_NE(collected.err.find("p16_i4_d1_t10: not started yet"), std::string::npos)
      << collected.err;
  EXPECT_EQ(collected.err.find("never ran"), std::string::npos) << collected.err;
  EXPECT_NE(collected.err.find("8 of the manifest's lines have no row yet: job array 4242 is "
                               "still in Slurm's queue"),
            std::string::npos)
      << collected.err;
  // Once it has left the queue, the lines it never ran are resumed.
  WriteFakeSlurm(folder, "run");
  const cli::Finished later = folder.Shell(
      kFakePath + "\"$KINETA\" sweep --resume held --engine slurm --format csv < /dev/null");
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(later.out, local.out);
}

TEST(BatchEngines, CtrlCATermOrAHangupStopsGnuParallelStartingTasksAndTheTableShowsWhatRan) {
  const struct {
    const char* signal;
    int status;
  } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  for (const auto& c : cases) {
    cli::CliFolder folder(std::string("batch-parallel-interrupt-") + c.signal);
    const cli::Finished f =
        folder.Shell("\"$KINETA\" " + std::string(kSweep) +
                     " --engine parallel --jobs 1 --keep b < /dev/null & pid=$!\n"
                     "while [ ! -e b/p16_i4_d1_t10.status ]; do sleep 0.01; done; kill -" +
                     c.signal + " $pid; wait $pid");
    EXPECT_EQ(f.status, c.status) << c.signal << "\n" << f.err;
    size_t ended = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path() / "b")) {
      if (entry.path().extension() == ".status") ++ended;
    }
    EXPECT_GE(ended, 1u) << c.signal;
    EXPECT_LT(ended, 8u) << c.signal << ": parallel went on starting tasks";
    EXPECT_EQ(Lines(f.out).size(), ended + 1) << c.signal << ": the table shows what ran";
    EXPECT_NE(
        f.err.find("interrupted: " + std::to_string(8 - ended) + " of 8 sessions did not run"),
        std::string::npos)
        << c.signal << "\n"
        << f.err;
  }
}

TEST(BatchEngines, ASubmissionThatFailsIsOneLineNotOnePerSession) {
  cli::CliFolder folder("batch-no-sbatch");
  // An sbatch that refuses every job, as one does without a cluster.
  fs::create_directories(folder.Path() / "refusing");
  std::ofstream(folder.Path() / "refusing/sbatch")
      << "#!/bin/sh\necho 'sbatch: error: Batch job submission failed: Invalid partition' >&2\n"
         "exit 1\n";
  std::ofstream(folder.Path() / "refusing/squeue") << "#!/bin/sh\n";
  std::ofstream(folder.Path() / "refusing/scancel") << "#!/bin/sh\n";
  for (const char* tool : {"sbatch", "squeue", "scancel"}) {
    fs::permissions(folder.Path() / "refusing" / tool, fs::perms::owner_all, fs::perm_options::add);
  }
  const cli::Finished f = folder.Shell("PATH=\"$PWD/refusing:$PATH\" \"$KINETA\" " +
                                       std::string(kSweep) + " --engine slurm < /dev/null");
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.out, "");
  // After the line that says the folder lies in /tmp, one line, not eight.
  EXPECT_EQ(Lines(f.err).back(),
            "kineta sweep: none of the 8 sessions ran: not submitted: sbatch: error: Batch job "
            "submission failed: Invalid partition")
      << f.err;
  EXPECT_EQ(Lines(f.err).size(), 2u) << f.err;
}

// Without a cluster's configuration sbatch prints a line for each place it
// looked, then the one that matters.
TEST(BatchEngines, ASubmissionWithoutASlurmConfigurationSaysSo) {
  cli::CliFolder folder("batch-no-slurm-conf");
  WriteFakeSlurm(folder, "run");
  std::ofstream(folder.Path() / "fake-slurm/sbatch")
      << "#!/bin/sh\n"
         "echo 'sbatch: error: resolve_ctls_from_dns_srv: res_nsearch error: Unknown host' >&2\n"
         "echo 'sbatch: error: fetch_config: DNS SRV lookup failed' >&2\n"
         "echo 'sbatch: fatal: Could not establish a configuration source' >&2\n"
         "exit 1\n";
  const cli::Finished f = folder.Shell("unset SLURM_CONF; " + kFakePath + "\"$KINETA\" " + kSweep +
                                       " --engine slurm < /dev/null");
  EXPECT_EQ(f.status, 1);
  const std::string said =
      "none of the 8 sessions ran: not submitted: sbatch: fatal: Could not "
      "establish a configuration source";
  EXPECT_NE(f.err.find(said), std::string::npos) << f.err;
  if (!fs::exists("/etc/slurm/slurm.conf")) {
    EXPECT_NE(f.err.find(said + " (SLURM_CONF is not set"), std::string::npos) << f.err;
  }
}

// Ctrl-C as a round's last sessions end: every session of the round ran,
// but the search stops short of its budget, so it is an interrupted one.
TEST(BatchEngines, ASearchInterruptedAsARoundEndsReportsNoAnswer) {
  cli::CliFolder folder("batch-tune-interrupt");
  WriteFakeSlurm(folder, "run");
  // squeue sends kineta (its parent) SIGINT when asked about the second round.
  std::ofstream(folder.Path() / "fake-slurm/squeue")
      << "#!/bin/sh\n"
         "calls=$(cat squeue.calls 2>/dev/null || echo 0)\n"
         "echo $((calls + 1)) > squeue.calls\n"
         "[ \"$calls\" -ne 1 ] || kill -INT $PPID\n";
  const cli::Finished f = folder.Shell(kFakePath + "\"$KINETA\" " + kTune +
                                       " --engine slurm --keep rounds < /dev/null");
  EXPECT_EQ(f.status, 130) << f.err;
  EXPECT_EQ(f.out, "") << "an interrupted search printed an answer";
  EXPECT_NE(f.err.find("interrupted"), std::string::npos) << f.err;
}

TEST(BatchEngines, OptionsThatCannotGoTogetherAreRefusedBeforeAnythingRuns) {
  cli::CliFolder folder("batch-usage");
  ASSERT_EQ(folder.Kineta("sweep --joint RFLEG_J1 --target 10 --plan --keep used").status, 0);
  const struct {
    std::string arguments;
    const char* said;
  } cases[] = {
      {std::string(kSweep) + " --engine cloud", "--engine 'cloud': one of local, parallel, slurm"},
      {std::string(kSweep) + " --bundle 2", "--bundle is for a batch engine"},
      {std::string(kSweep) + " --engine parallel --partition short",
       "--partition is handed to sbatch: give --engine slurm"},
      {std::string(kSweep) + " --engine slurm --bundle 0", "--bundle '0'"},
      {std::string(kSweep) + " --engine slurm --cpus-per-task x", "--cpus-per-task 'x'"},
      {std::string(kSweep) + " --engine slurm --sbatch-arg ''", "an empty word"},
      {std::string(kSweep) + " --engine parallel --plan", "--plan prints the lines"},
      {"sweep --collect used --engine parallel", "--collect only reads a folder"},
      {"sweep --resume used", "--resume runs a manifest's lines again"},
      {"sweep --resume nowhere --engine parallel", "no kineta-manifest.tsv in it"},
      {std::string(kSweep) + " --engine parallel --keep used", "holds a sweep already"},
      {std::string(kTune) + " --keep swept", "--keep swept: it holds kept runs already"},
      {std::string(kTune) + " --engine slurm --engine local", "given twice"},
  };
  std::ofstream(folder.Path() / "swept.journal") << "";  // as a kept sweep leaves it
  for (const auto& c : cases) {
    const cli::Finished f = folder.Kineta(c.arguments);
    EXPECT_EQ(f.status, 2) << c.arguments << "\n" << f.err;
    EXPECT_NE(f.err.find(c.said), std::string::npos) << c.arguments << "\n" << f.err;
    EXPECT_EQ(f.out, "") << c.arguments;
  }
  // Without the engine's programs: refused before a manifest is written.
  fs::create_directories(folder.Path() / "nothing");
  for (const char* engine : {"slurm", "parallel"}) {
    const cli::Finished f =
        folder.Shell("PATH=\"$PWD/nothing\" \"$KINETA\" " + std::string(kSweep) + " --engine " +
                     engine + " < /dev/null");
    EXPECT_EQ(f.status, 2) << engine << "\n" << f.err;
    EXPECT_NE(f.err.find(" is not on PATH"), std::string::npos) << f.err;
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "sweep")) << "a refused sweep made its folder";
}

}  // namespace
