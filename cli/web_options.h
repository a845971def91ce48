#pragma once
// "--web [ADDR:]PORT" of `kineta run` and `kineta serve`. The value may be left
// out ("--web" alone serves on 127.0.0.1:8080); a following word is taken as
// the value only when it reads as one, so a module name is never swallowed.

#include <optional>
#include <string>

#include "web/web_address.h"

namespace platform {

enum class WebOptionResult { kNotMine, kTaken, kBad };

// Looks at argv[index]; on kTaken `index` is at the last word used.
WebOptionResult TakeWebOption(int argc, char** argv, int& index, web::WebAddress* address);

inline constexpr const char* kWebOptionError =
    "--web takes [ADDR:]PORT: a port from 0 to 65535 (0: any free one), and a numeric address "
    "or localhost";

}  // namespace platform
