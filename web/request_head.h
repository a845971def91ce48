#pragma once
// Whether the bytes a client has sent so far hold a whole request head (the
// request line and headers, up to the empty line). A connection reaches a
// worker only then, so a client that sends its head slowly holds no worker.

#include <cstddef>
#include <string_view>

namespace web {

enum class RequestHead { kPartial, kComplete, kTooLarge };

// The request line and headers may take this many bytes at most.
inline constexpr size_t kLargestRequestHead = 16384;

RequestHead ScanRequestHead(std::string_view received);

}  // namespace web
