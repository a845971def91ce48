/*
 * Sorts received bytes by the empty line that ends the head: one starting at offset 16380 still
 * fits, 16381 does not.
 */
#include "web/request_head.h"

namespace web {

RequestHead ScanRequestHead(std::string_view received) {
  const size_t end = received.find("\r\n\r\n");
  if (end != std::string_view::npos) {
    return end + 4 <= kLargestRequestHead ? RequestHead::kComplete : RequestHead::kTooLarge;
  }
  return received.size() >= kLargestRequestHead ? RequestHead::kTooLarge : RequestHead::kPartial;
}

}  // namespace web
