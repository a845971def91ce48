#pragma once
// Which Host headers the page answers. A browser sends the name in the page's
// address bar, so a name that an attacker's DNS points at this machine (DNS
// rebinding) arrives as that name: only names that cannot be rebound (an
// address literal, localhost) or that the operator listed with --web-host are
// answered. The port, when the header gives one, must be the bound port; a
// header without one is answered too (with --web 80 browsers leave it out).

#include <string>
#include <string_view>
#include <vector>

namespace web {

struct HostRule {
  std::string boundAddress;        // numeric, as bound ("127.0.0.1", "0.0.0.0", "::1")
  int port = 0;                    // the port bound
  std::vector<std::string> names;  // --web-host, lower case
};

[[nodiscard]] bool HostAllowed(const HostRule& rule, std::string_view hostHeader);

// A --web-host value: a DNS name (letters, digits, '-' between dots) or an
// address literal, without a port; lower-cased into `name`.
[[nodiscard]] bool ParseHostName(std::string_view text, std::string* name);

}  // namespace web
