// What a web client may put into a request target: the data file name after
// "/files/" or "/api/runs/", and the live stream's frame cursor. Whatever the
// name parser accepts must be one plain component of the data folder: no
// slash or backslash, not "." or "..", no NUL or control byte, and the medium
// path it makes must parse to exactly that one name under the data folder.
// The same bytes as a Host header (a loopback page answers loopback names
// only), as the bytes of a request head so far, and as the operator's --web
// and --web-host values.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/services/file_service_errors.h"
#include "host/services/medium_path.h"
#include "web/data_file_name.h"
#include "web/frame_cursor_param.h"
#include "web/host_check.h"
#include "web/request_head.h"
#include "web/web_address.h"

namespace {

bool StartsWithLoopbackName(std::string_view host) {
  std::string lower(host);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string_view name : {"localhost", "127.0.0.1", "[::1]", "[0:0:0:0:0:0:0:1]"}) {
    if (lower.rfind(name, 0) == 0 && (lower.size() == name.size() || lower[name.size()] == ':')) {
      return true;
    }
  }
  // Other spellings of ::1 in brackets.
  return !lower.empty() && lower.front() == '[';
}

void CheckHost(std::string_view raw) {
  const web::HostRule loopback{"127.0.0.1", 8080, {}};
  if (web::HostAllowed(loopback, raw) && !StartsWithLoopbackName(raw)) std::abort();
  for (const unsigned char c : raw) {
    if ((c <= 0x20 || c >= 0x7f) && web::HostAllowed(web::HostRule{"0.0.0.0", 80, {}}, raw)) {
      std::abort();  // no blank or control byte is part of an answered name
    }
  }
  std::string name;
  if (!web::ParseHostName(raw, &name)) return;
  const bool v6 = name.find(':') != std::string::npos;
  const std::string header = (v6 ? "[" + name + "]" : name) + ":8080";
  if (!web::HostAllowed(web::HostRule{"10.0.0.1", 8080, {name}}, header)) std::abort();
}

void CheckHead(std::string_view raw) {
  const web::RequestHead head = web::ScanRequestHead(raw);
  const size_t end = raw.find("\r\n\r\n");
  const bool complete = end != std::string_view::npos && end + 4 <= web::kLargestRequestHead;
  if ((head == web::RequestHead::kComplete) != complete) std::abort();
  if (head == web::RequestHead::kPartial && raw.size() >= web::kLargestRequestHead) std::abort();
}

void CheckWebAddress(std::string_view raw) {
  web::WebAddress address;
  if (!web::ParseWebAddress(std::string(raw), &address)) return;
  if (address.port < 0 || address.port > 65535 || !web::IsAddressLiteral(address.host)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  CheckHost(raw);
  CheckHead(raw);
  CheckWebAddress(raw);
  uint64_t after = 0;
  (void)web::ParseFrameCursor(raw, &after);
  std::string name;
  if (!web::ParseDataFileName(raw, &name)) return 0;
  if (name.empty() || name == "." || name == "..") std::abort();
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  }
  platform::MediumPath path;
  if (platform::MediumPath::Parse("/RM/KINETA/MW/DATA/P/" + name, &path) != platform::kFileOK) {
    std::abort();  // the web side accepted a name the medium would not
  }
  if (path.Components().size() != 5 || path.Components().back() != name) std::abort();
  return 0;
}
