#pragma once
// Starts kineta's web page for `run --web` and `serve`, and says on stderr
// where it is (and, bound beyond the loopback address, that other machines
// can read it).

#include <memory>
#include <string>

#include "web/live_feed.h"
#include "web/web_address.h"
#include "web/web_server.h"

namespace platform {

// Null after a one-line complaint on stderr. `live` may be null (no session).
std::unique_ptr<web::WebServer> StartWebPage(const web::WebAddress& address,
                                             const std::string& storageDir, web::LiveFeed* live);

// The folder of the kineta executable: modules and the page are found there.
std::string ExecutableDir();

}  // namespace platform
