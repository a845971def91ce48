#pragma once
// Starts kineta's web page for `run --web` and `serve`, and says on stderr
// where it is (and, bound beyond the loopback address, that other machines
// can read it).

#include <memory>
#include <string>
#include <vector>

#include "web/live_feed.h"
#include "web/web_address.h"
#include "web/web_server.h"

namespace platform {

// Null after a one-line complaint on stderr (a port in use, an address not
// of this machine, the page's files missing). `live` may be null (no
// session); `hostNames` are the --web-host names.
std::unique_ptr<web::WebServer> StartWebPage(const web::WebAddress& address,
                                             const std::vector<std::string>& hostNames,
                                             const std::string& storageDir, web::LiveFeed* live);

// kineta's status when the page cannot start: the command line asked for
// what cannot be had.
inline constexpr int kWebPageRefused = 2;

// The folder of the kineta executable: modules and the page are found there.
std::string ExecutableDir();

}  // namespace platform
