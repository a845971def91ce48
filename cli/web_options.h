#pragma once
// "--web [ADDR:]PORT" and "--web-host NAME" of `kineta run` and `kineta
// serve`. The value of --web may be left out ("--web" alone serves on
// 127.0.0.1:8080) only at the end of the line or before another option: any
// other word after it is its value and must read as one, so a bad value is
// refused instead of being run as a module.

#include <string>
#include <vector>

#include "web/web_address.h"

namespace platform {

enum class WebOptionResult { kNotMine, kTaken, kBad };

// Looks at argv[index]; on kTaken `index` is at the last word used, on kBad
// `error` says why in one line.
WebOptionResult TakeWebOption(int argc, char** argv, int& index, web::WebAddress* address,
                              std::string* error);
// --web-host NAME (repeatable): adds the name, lower case, to `names`.
WebOptionResult TakeWebHostOption(int argc, char** argv, int& index,
                                  std::vector<std::string>* names, std::string* error);

inline constexpr const char* kWebOptionError =
    "--web takes [ADDR:]PORT: a port from 1 to 65535 (0: any free one), and a numeric address "
    "or localhost (0.0.0.0 for all addresses)";
inline constexpr const char* kWebHostOptionError =
    "--web-host takes a host name or a numeric address, without a port";

}  // namespace platform
