#include "cli/run_command.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/unfinished_saves.h"
#include "cli/run_journal_hook.h"
#include "cli/session_cpu.h"
#include "cli/session_watch.h"
#include "cli/web_page.h"
#include "host/kernel/boot_sequence.h"
#include "host/kernel/console.h"
#include "host/kernel/event_loop.h"
#include "host/kernel/kernel.h"
#include "host/services/connection_table.h"
#include "sim/robot_description.h"
#include "sim/robot_description_reader.h"

namespace platform {
namespace {

// The folders of the medium's layout under the storage folder.
constexpr const char* kMediumLayout[] = {"KINETA", "KINETA/MW", "KINETA/MW/DATA",
                                         "KINETA/MW/DATA/P"};

bool MakeFolder(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    error = path + ": not a folder";
    return false;
  }
  error = path + ": " + std::strerror(errno);
  return false;
}

// Creates the storage folder and its layout; `absolute` is its real path.
bool PrepareStorage(const std::string& dir, std::string& absolute, std::string& error) {
  if (!MakeFolder(dir, error)) return false;
  for (const char* folder : kMediumLayout) {
    if (!MakeFolder(dir + "/" + folder, error)) return false;
  }
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) == nullptr) {
    error = dir + ": " + std::strerror(errno);
    return false;
  }
  absolute = resolved;
  return true;
}

bool ReadConnectionTable(const std::string& file, std::string& text, std::string& error) {
  if (!ConnectionTable::ReadFile(file, &text, &error)) return false;
  if (text.empty()) text.push_back('\n');  // an empty file is an empty table, not the built-in one
  return true;
}

// The robot to simulate, read (and for a body, checked to stand) before anything starts.
bool ChooseRobot(const RobotOptions& options, robot::RobotDescription& description,
                 std::string& error) {
  return LoadChosenRobot(options, description, error);
}

void AddSystemObjects(Kernel& kernel, Console& console, const std::string& storageDir,
                      SessionWatch& watch, web::LiveFeed* live,
                      const robot::RobotDescription& robot, const RobotOptions& choice) {
  SystemObjectList objects;
  AddServiceObjects(objects);
  AddRobotObjects(objects, robot, choice.seed, choice.physics);
  AttachRunJournal(objects, storageDir, OriginOf(choice));
  watch.Attach(objects, console, live);
  for (auto& object : objects) (void)kernel.AddSystemObject(std::move(object));
}

void Complain(const std::string& line) {
  std::fprintf(stderr, "kineta: %s\n", line.c_str());
}

}  // namespace

int RunRobot(const RunOptions& options) {
  Console::EnsureStandardDescriptors();
  (void)signal(SIGPIPE, SIG_IGN);  // a closed console reader must not end the robot
  // A file-size limit makes the write or region that passes it fail with
  // EFBIG, which is reported like any other failure, instead of ending kineta.
  (void)signal(SIGXFSZ, SIG_IGN);

  KernelSettings settings;
  settings.fast = options.fast;
  settings.moduleDir = ExecutableDir();
  std::string error;
  robot::RobotDescription robot;
  if (!ChooseRobot(options.robot, robot, error)) {
    Complain(error);
    return 2;
  }
  if (!options.connectFile.empty() &&
      !ReadConnectionTable(options.connectFile, settings.connectionTable, error)) {
    Complain(error);
    return 2;
  }
  if (!PrepareStorage(options.storageDir, settings.storageDir, error)) {
    Complain("cannot prepare the storage folder: " + error);
    return 1;
  }
  // Before any module runs: whatever a save cut short by a crash left.
  const std::string recovered = tools::DescribeSaveRecovery(
      tools::FinishUnfinishedSaves(settings.storageDir), settings.storageDir);
  if (!recovered.empty()) std::fputs(recovered.c_str(), stderr);
  if (!BootSequence::BlockSignals()) {
    Complain("cannot block signals");
    return 1;
  }
  const bool oneCpu = options.fast || options.cpu != kAnyCpu;
  if (oneCpu && KeepToOneCpu(options.cpu, error) == kAnyCpu) {
    Complain(error);
    return 2;
  }
  EventLoop loop;
  if (!loop.Open()) {
    Complain("cannot open the event loop");
    return 1;
  }
  loop.SetPollBeforeSleep(!oneCpu);
  // The web side's threads start after the signals are blocked, so signals
  // still reach the loop alone; the feed outlives the server that reads it.
  std::unique_ptr<web::LiveFeed> live;
  std::unique_ptr<WebPage> page;
  if (options.web) {
    live = std::make_unique<web::LiveFeed>();
    WebPageOptions web;
    web.address = *options.web;
    web.hostNames = options.webHosts;
    web.storageDir = settings.storageDir;
    web.live = live.get();
    web.readOnly = options.webReadOnly;
    web.resultsDir = options.resultsDir;
    web.robot = options.robot;
    page = StartWebPage(web);
    if (page == nullptr) return kWebPageRefused;
  }
  Console console(loop);
  Kernel kernel(loop, console, settings);
  SessionWatch watch;
  AddSystemObjects(kernel, console, settings.storageDir, watch, live.get(), robot, options.robot);
  BootSequence boot(loop, console, kernel, options.modules);
  boot.RestartAt(options.restartAtMicros);
  boot.DescribeInterruptWith([&watch]() { return watch.InterruptedWork(); });
  return boot.Run();
}

}  // namespace platform
