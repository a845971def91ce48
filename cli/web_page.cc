#include "cli/web_page.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

std::string ExecutableDir() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? "." : dir.substr(0, slash);
}

std::unique_ptr<web::WebServer> StartWebPage(const web::WebAddress& address,
                                             const std::vector<std::string>& hostNames,
                                             const std::string& storageDir, web::LiveFeed* live) {
  web::WebSettings settings;
  settings.address = address;
  settings.hostNames = hostNames;
  settings.storageDir = storageDir;
  settings.pageFolder = web::PageFolderBeside(ExecutableDir());
  settings.live = live;
  auto server = std::make_unique<web::WebServer>(settings);
  std::string error;
  if (!server->Start(&error)) {
    std::fprintf(stderr, "kineta: web page not started: %s\n", error.c_str());
    return nullptr;
  }
  std::fprintf(stderr, "kineta: web page at %s\n", server->Url().c_str());
  if (!web::IsLoopback(address.host)) {
    const std::string where = web::IsWildcardAddress(address.host)
                                  ? "on every address of this one, by address"
                                  : "on " + address.host + ", by that address";
    std::fprintf(stderr,
                 "kineta: the page (read-only) is reachable from other machines %s or by a name "
                 "given with --web-host\n",
                 where.c_str());
  }
  return server;
}

}  // namespace platform
