#pragma once
// Starts kineta's web page for `run --web` and `serve`, with the engine that
// runs the tests it starts, and says on stderr where it is: its address with
// the access token (and, bound beyond the loopback address, that other
// machines can reach it).

#include <memory>
#include <string>
#include <vector>

#include "cli/robot_options.h"
#include "web/live_feed.h"
#include "web/sweep_engine.h"
#include "web/web_address.h"
#include "web/web_server.h"

namespace platform {

struct WebPageOptions {
  web::WebAddress address;
  std::vector<std::string> hostNames;  // --web-host
  std::string storageDir;              // absolute
  web::LiveFeed* live = nullptr;       // null: no session
  bool readOnly = false;               // --web-readonly
  std::string resultsDir;              // --results; empty: STORAGE.grids
  RobotOptions robot;                  // what the page's tests run on
};

// The server and the engine it runs tests with; the server goes first.
struct WebPage {
  std::unique_ptr<web::SweepEngine> engine;
  std::unique_ptr<web::WebServer> server;
  void Stop() { server->Stop(); }
};

// Null after a one-line complaint on stderr (a port in use, an address not
// of this machine, the page's files missing, a robot description that cannot
// be read).
std::unique_ptr<WebPage> StartWebPage(const WebPageOptions& options);

// kineta's status when the page cannot start: the command line asked for
// what cannot be had.
inline constexpr int kWebPageRefused = 2;

// The folder of the kineta executable: modules and the page are found there.
std::string ExecutableDir();

}  // namespace platform
