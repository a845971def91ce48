#pragma once
// The "after" parameter of the live stream: the number of the last frame the
// page already has, so the stream sends only newer ones. Plain decimal digits,
// at most 19 (always below 2^63); anything else is refused.

#include <cstdint>
#include <string_view>

namespace web {

[[nodiscard]] bool ParseFrameCursor(std::string_view text, uint64_t* after);

}  // namespace web
