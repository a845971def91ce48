/*
 * Decides whether a Host header names this server. HostAllowed splits the header into name and
 * port, compares a given port with the bound one, and then tries the name against the listed names
 * and the bound address. ParseHostName brings the operator's names to the same form, lower case
 * and without brackets, so that listed names can be matched as plain text.
 */
#include "web/host_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "web/web_address.h"

namespace web {
namespace {

constexpr size_t kLongestName = 253;
constexpr size_t kLongestLabel = 63;

struct HostParts {
  std::string name;  // lower case; an IPv6 literal without its brackets
  bool hasPort = false;
  int port = 0;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Five digits at most keep the value within int, at 99999; 0 and anything above 65535 are then
// refused.
bool ParseHeaderPort(std::string_view text, HostParts* parts) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value == 0 || value > 65535) return false;
  parts->hasPort = true;
  parts->port = value;
  return true;
}

// "name", "name:port", "[v6]", "[v6]:port".
bool SplitHostHeader(std::string_view header, HostParts* parts) {
  // A blank, control or NUL byte is part of no name (and a NUL would end
  // the text that the address parser sees).
  if (!std::all_of(header.begin(), header.end(),
                   [](unsigned char c) { return c > 0x20 && c < 0x7f; })) {
    return false;
  }
  std::string_view rest;
  if (!header.empty() && header.front() == '[') {
    const size_t close = header.find(']');
    if (close == std::string_view::npos) return false;
    parts->name = Lower(header.substr(1, close - 1));
    if (!IsAddressLiteral(parts->name) || parts->name.find(':') == std::string::npos) return false;
    rest = header.substr(close + 1);
  } else {
    // The first colon ends the name, so a bare "::1" gives an empty name and is refused below.
    const size_t colon = header.find(':');
    parts->name = Lower(header.substr(0, colon));
    if (colon != std::string_view::npos) rest = header.substr(colon);
  }
  if (parts->name.empty()) return false;
  if (rest.empty()) return true;
  // "[::1]x" and a bare "name:" both fail here.
  return rest.front() == ':' && ParseHeaderPort(rest.substr(1), parts);
}

// Compares the parsed bytes, so "0:0:0:0:0:0:0:1" equals "::1". Text that is no address, or
// addresses of two families, never match.
bool SameAddress(const std::string& a, const std::string& b) {
  std::array<unsigned char, 16> left{};
  std::array<unsigned char, 16> right{};
  for (const int family : {AF_INET, AF_INET6}) {
    if (inet_pton(family, a.c_str(), left.data()) == 1 &&
        inet_pton(family, b.c_str(), right.data()) == 1) {
      return left == right;
    }
  }
  return false;
}

bool IsLoopbackName(const std::string& name) {
  return name == "localhost" || SameAddress(name, "127.0.0.1") || SameAddress(name, "::1");
}

bool NameAllowed(const HostRule& rule, const std::string& name) {
  if (std::find(rule.names.begin(), rule.names.end(), name) != rule.names.end()) return true;
  if (SameAddress(name, rule.boundAddress)) return true;
  // A wildcard bind answers on every address of the machine, and a literal
  // address is no name that DNS could move.
  if (IsWildcardAddress(rule.boundAddress)) return IsAddressLiteral(name) || name == "localhost";
  return IsLoopback(rule.boundAddress) && IsLoopbackName(name);
}

bool IsDnsLabel(std::string_view label) {
  if (label.empty() || label.size() > kLongestLabel) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

bool IsDnsName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = name.find('.', start);
    // At the last label dot is npos, and substr cuts the huge length to what remains. A trailing
    // dot leaves an empty label, which is refused.
    if (!IsDnsLabel(name.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

bool HostAllowed(const HostRule& rule, std::string_view hostHeader) {
  HostParts parts;
  if (!SplitHostHeader(hostHeader, &parts)) return false;
  if (parts.hasPort && parts.port != rule.port) return false;
  return NameAllowed(rule, parts.name);
}

bool ParseHostName(std::string_view text, std::string* name) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
    // "[::1]" loses its brackets, but "[example]" is refused.
    if (text.find(':') == std::string_view::npos) return false;
  }
  std::string lower = Lower(text);
  if (!IsAddressLiteral(lower) && !IsDnsName(lower)) return false;
  *name = std::move(lower);
  return true;
}

}  // namespace web
