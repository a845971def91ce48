// What a web client may put into a request target: the data file name after
// "/files/" or "/api/runs/", and the live stream's frame cursor. Whatever the
// name parser accepts must be one plain component of the data folder: no
// slash or backslash, not "." or "..", no NUL or control byte, and the medium
// path it makes must parse to exactly that one name under the data folder.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/services/file_service_errors.h"
#include "host/services/medium_path.h"
#include "web/data_file_name.h"
#include "web/frame_cursor_param.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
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
