#pragma once
// The address the web page is served on, from "--web [ADDR:]PORT": PORT alone
// binds the loopback address, so the page is reachable from this machine only
// unless the operator names another address.

#include <cstdint>
#include <string>

namespace web {

inline constexpr const char* kLoopbackAddress = "127.0.0.1";
inline constexpr int kDefaultPort = 8080;

struct WebAddress {
  std::string host = kLoopbackAddress;
  int port = kDefaultPort;  // 0: any free port, chosen at bind
};

// "8080", "127.0.0.1:8080", "0.0.0.0:0", "[::1]:8080". False for anything
// else: no port ("localhost"), a port outside 0 to 65535 or not in plain
// digits, an empty address (":8080": all addresses are asked for by
// 0.0.0.0, never by leaving the address out), an address that is not a
// numeric IPv4 or bracketed IPv6 one or "localhost".
[[nodiscard]] bool ParseWebAddress(const std::string& text, WebAddress* address);

bool IsLoopback(const std::string& host);

// A numeric IPv4 or IPv6 address (without brackets).
bool IsAddressLiteral(const std::string& text);

// 0.0.0.0 or ::, every address of the machine.
bool IsWildcardAddress(const std::string& host);

}  // namespace web
