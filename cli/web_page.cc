/*
 * Builds the web page's parts in the order they depend on each other: the checked robot, the
 * engine that runs tests on it, then the server, which holds a plain pointer to that engine. The
 * results folder and robot settings go to both sides, so the page describes what its tests use. A
 * failure before the server is up returns null, and what was built is released.
 */
#include "cli/web_page.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/robot_choice.h"
#include "sim/physics.h"
#include "tuning/case_runner.h"
#include "web/access_token.h"

namespace platform {
namespace {

// Made absolute so that it no longer depends on the current folder, and normalized, so
// "/data/a/../b" becomes "/data/b". If that fails, the path is used as given.
std::string ResultsFolder(const WebPageOptions& options) {
  if (options.resultsDir.empty()) return options.storageDir + ".grids";
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(options.resultsDir, ec);
  return ec ? options.resultsDir : absolute.lexically_normal().string();
}

}  // namespace

std::string ExecutableDir() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the one added below. A failure
  // falls back to the current folder.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  // "/opt/kineta/bin/kineta" gives "/opt/kineta/bin".
  return slash == std::string::npos ? "." : dir.substr(0, slash);
}

std::unique_ptr<WebPage> StartWebPage(const WebPageOptions& options) {
  RobotOptions robot = options.robot;
  std::string error;
  // The page's tests would each fail on a description that cannot be read.
  if (!tools::CheckRobotChoice(&robot, &error)) {
    std::fprintf(stderr, "kineta: %s\n", error.c_str());
    return nullptr;
  }
  auto page = std::make_unique<WebPage>();
  web::SweepEngineSettings engine;
  engine.kineta = tools::KinetaExecutable();
  engine.robotWords = tools::RobotRunWords(robot);
  engine.storageDir = options.storageDir;
  engine.resultsDir = ResultsFolder(options);
  // The page owns the engine before the server gets its address, and WebPage's member order
  // destroys the server first.
  page->engine = std::make_unique<web::SweepEngine>(engine);

  web::WebSettings settings;
  settings.address = options.address;
  settings.hostNames = options.hostNames;
  settings.storageDir = options.storageDir;
  settings.pageFolder = web::PageFolderBeside(ExecutableDir());
  settings.live = options.live;
  settings.readOnly = options.readOnly;
  settings.engine = page->engine.get();
  settings.resultsDir = engine.resultsDir;
  settings.robot = robot.descriptionFile.empty() ? "built-in" : robot.descriptionFile;
  settings.seed = robot.seed;
  settings.physics = std::string(robot::PhysicsName(robot.physics));
  // A read-only page gets no token. When making one fails, the page still starts, but without
  // tests.
  if (!options.readOnly) {
    settings.token = web::MakeAccessToken();
    if (settings.token.empty()) {
      std::fprintf(stderr, "kineta: no random token could be made: the page starts no tests\n");
    }
  }
  page->server = std::make_unique<web::WebServer>(settings);
  if (!page->server->Start(&error)) {
    std::fprintf(stderr, "kineta: web page not started: %s\n", error.c_str());
    return nullptr;
  }
  std::fprintf(stderr, "kineta: web page at %s\n", page->server->UrlWithToken().c_str());
  if (options.readOnly) {
    std::fprintf(stderr, "kineta: the page is read-only (--web-readonly): it starts no tests\n");
  }
  if (!web::IsLoopback(options.address.host)) {
    const std::string where = web::IsWildcardAddress(options.address.host)
                                  ? "on every address of this one, by address"
                                  : "on " + options.address.host + ", by that address";
    std::fprintf(stderr,
                 "kineta: the page is reachable from other machines %s or by a name given with "
                 "--web-host; tests start only with its token\n",
                 where.c_str());
  }
  return page;
}

}  // namespace platform
