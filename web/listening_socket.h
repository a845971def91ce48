#pragma once
// The page's listening socket. Bound without SO_REUSEPORT, so a second kineta
// asking for a port in use is refused instead of sharing it (and the
// requests) with the first; SO_REUSEADDR only lets a restarted kineta bind
// while the old connections linger in TIME_WAIT.

#include <string>

#include "web/web_address.h"

namespace web {

// A non-blocking listening socket, or -1 with a one-line reason. `port` is
// the port bound (the one chosen when the address asks for 0).
[[nodiscard]] int OpenListeningSocket(const WebAddress& address, int* port, std::string* error);

}  // namespace web
