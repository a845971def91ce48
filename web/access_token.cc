/*
 * Makes the page's random token, compares a presented one with it and picks a named value out of a
 * Cookie header. A failure to read random bytes yields an empty token, which TokenMatches refuses
 * whatever is given.
 */
#include "web/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace web {
namespace {

constexpr size_t kTokenBytes = 16;

}  // namespace

std::string MakeAccessToken() {
  uint8_t bytes[kTokenBytes];
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted, so it is called until the
  // buffer is full.
  while (got < sizeof bytes) {
    const ssize_t count = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return "";
    got += static_cast<size_t>(count);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const uint8_t byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0x0f]);
  }
  return token;
}

bool TokenMatches(std::string_view token, std::string_view given) {
  if (token.empty() || given.size() != token.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    // Gathers differing bits over the full length instead of returning at the first; only a length
    // mismatch ends early.
    difference |= static_cast<unsigned char>(token[i] ^ given[i]);
  }
  return difference == 0;
}

std::string CookieValue(std::string_view cookieHeader, std::string_view name) {
  size_t start = 0;
  while (start <= cookieHeader.size()) {
    size_t end = cookieHeader.find(';', start);
    if (end == std::string_view::npos) end = cookieHeader.size();
    std::string_view pair = cookieHeader.substr(start, end - start);
    while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
    const size_t equals = pair.find('=');
    // The whole name must match, and the first such cookie wins.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      std::string_view value = pair.substr(equals + 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      return std::string(value);
    }
    // After the last pair this is one past the size, which ends the loop.
    start = end + 1;
  }
  return "";
}

}  // namespace web
