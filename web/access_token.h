#pragma once
// The page's key: a random 128-bit token made when kineta starts, given to
// the operator in the page's address (?token=...), without which nothing can
// be started from the page. Anyone who can read the page's address (the
// operator's terminal) can start tests; another site in the same browser,
// or another user of the machine, cannot.

#include <string>
#include <string_view>

namespace web {

// 32 lower-case hex digits from the kernel's random source; empty (after
// which the page starts nothing) when it cannot be read.
std::string MakeAccessToken();

// Whether `given` is the token, in a time that does not depend on where they
// first differ. An empty token matches nothing.
[[nodiscard]] bool TokenMatches(std::string_view token, std::string_view given);

// The value of cookie `name` in a Cookie header ("a=1; kineta_token=..."),
// empty when it has none.
std::string CookieValue(std::string_view cookieHeader, std::string_view name);

inline constexpr const char* kTokenHeader = "X-Kineta-Token";
inline constexpr const char* kTokenCookie = "kineta_token";

}  // namespace web
