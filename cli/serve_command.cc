/*
 * Serves the pages of a storage folder until a signal ends the process. RunServe resolves the
 * folder, blocks the end signals, starts the server and then sleeps in sigwait. The mask has to be
 * set before the server starts its threads, or one of them could take the signal and the wait
 * would not see it.
 */
#include "cli/serve_command.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/web_page.h"

namespace platform {
namespace {

// The storage folder's real path; false after a complaint.
bool ResolveStorage(const std::string& dir, std::string* absolute) {
  struct stat info {};
  char resolved[PATH_MAX];
  // realpath is tried only on a folder that exists, and writes at most PATH_MAX bytes.
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      ::realpath(dir.c_str(), resolved) == nullptr) {
    std::fprintf(stderr, "kineta: %s is not a storage folder: %s\n", dir.c_str(),
                 errno != 0 ? std::strerror(errno) : "not a folder");
    return false;
  }
  *absolute = resolved;
  return true;
}

}  // namespace

int RunServe(const ServeOptions& options) {
  std::string storage;
  if (!ResolveStorage(options.storageDir, &storage)) return 1;
  // The server's threads inherit the mask, so only sigwait below takes these.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endSignals, signal);
  (void)::signal(SIGPIPE, SIG_IGN);
  if (pthread_sigmask(SIG_BLOCK, &endSignals, nullptr) != 0) return 1;
  WebPageOptions web;
  web.address = options.web;
  web.hostNames = options.webHosts;
  web.storageDir = storage;
  web.readOnly = options.webReadOnly;
  web.resultsDir = options.resultsDir;
  web.robot = options.robot;
  const auto server = StartWebPage(web);
  // Returning here keeps a page that did not start from waiting for a signal.
  if (server == nullptr) return kWebPageRefused;
  std::fprintf(stderr, "kineta: serving the runs of %s until Ctrl-C\n", storage.c_str());
  int received = 0;
  (void)sigwait(&endSignals, &received);
  server->Stop();
  return 0;
}

}  // namespace platform
