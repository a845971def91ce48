#pragma once
// The one part of a request path the web page lets a client choose: the name
// of a data file in the storage folder's data folder, as in "/files/NAME".
// Read from the raw request target, before any decoding, so that nothing a
// client encodes can turn into a path: a name is accepted only if, decoded, it
// is one plain component of the characters the medium allows for file names
// (letters, digits and "$&#{}~%'()-@^`!_."), not "." or "..", and short
// enough for a medium path (106 bytes). An encoded "/" or "\", a NUL, a query or anything else is
// refused.

#include <string>
#include <string_view>

namespace web {

// `raw` is what follows the route's prefix in the request target.
[[nodiscard]] bool ParseDataFileName(std::string_view raw, std::string* name);

}  // namespace web
