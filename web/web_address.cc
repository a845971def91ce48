/*
 * Turns an address given as text into a host and port, and answers questions about numeric
 * addresses. The text is split at its last colon: what follows must be a port, and what comes
 * before, if there is a colon, must be localhost or a numeric address, bracketed when it is IPv6.
 * The caller's WebAddress is written only once both parts have passed.
 */
#include "web/web_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace web {
namespace {

bool ParsePort(const std::string& text, int* port) {
  // Five characters at most keep std::stoi within int: 99999 converts and is then refused by the
  // range check, and 00080 passes as 80.
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  const int value = std::stoi(text);
  if (value > 65535) return false;
  *port = value;
  return true;
}

}  // namespace

bool ParseWebAddress(const std::string& text, WebAddress* address) {
  WebAddress parsed;
  const size_t colon = text.rfind(':');
  std::string port = text;
  if (colon != std::string::npos) {
    std::string host = text.substr(0, colon);
    port = text.substr(colon + 1);
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    // "::1:8080" could be read two ways; a v6 address takes brackets.
    if ((host.find(':') != std::string::npos) != bracketed) return false;
    if (host != "localhost" && !IsAddressLiteral(host)) return false;
    parsed.host = host == "localhost" ? kLoopbackAddress : host;
  }
  if (!ParsePort(port, &parsed.port)) return false;
  *address = parsed;
  return true;
}

bool IsAddressLiteral(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;  // inet_pton would stop there
  unsigned char bytes[16];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

bool IsWildcardAddress(const std::string& host) {
  unsigned char bytes[16] = {};
  const int family = host.find(':') == std::string::npos ? AF_INET : AF_INET6;
  if (host.find('\0') != std::string::npos || inet_pton(family, host.c_str(), bytes) != 1) {
    return false;
  }
  // Only the bytes inet_pton filled count: 4 for IPv4, 16 for IPv6.
  const size_t size = family == AF_INET ? 4 : 16;
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

bool IsLoopback(const std::string& host) {
  return host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace web
