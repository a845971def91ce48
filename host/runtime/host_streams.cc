/*
 * Builds C library streams whose reads, writes, seeks and closes go to a table of calls handed in
 * by the caller. OpenHostStream keeps the descriptor and the table's address in a list node, and
 * the C library passes that node back as the cookie on each operation. Closing a stream removes
 * its node. The console streams replace stdin, stdout and stderr only when all three could be
 * opened.
 */
#include "host/runtime/host_streams.h"

#include <sys/types.h>

#include <cerrno>
#include <initializer_list>
#include <list>

namespace {

// What a stream's cookie points to: its descriptor and the calls behind it.
struct StreamCookie {
  int32_t descriptor;
  const kernel::StreamCalls* calls;
};

// Every open stream's cookie, kept for as long as the process: streams are
// used while statics are destroyed, and the console streams are never closed.
std::list<StreamCookie>& OpenCookies() {
  // A list, because cookies are node addresses and must stay valid while other streams open and
  // close.
  static auto* cookies = new std::list<StreamCookie>;
  return *cookies;
}

StreamCookie& CookieOf(void* cookie) {
  return *static_cast<StreamCookie*>(cookie);
}

ssize_t ReadStream(void* cookie, char* buffer, size_t size) {
  const StreamCookie& stream = CookieOf(cookie);
  return static_cast<ssize_t>(stream.calls->read(stream.descriptor, buffer, size));
}

ssize_t WriteStream(void* cookie, const char* buffer, size_t size) {
  const StreamCookie& stream = CookieOf(cookie);
  return static_cast<ssize_t>(stream.calls->write(stream.descriptor, buffer, size));
}

int SeekStream(void* cookie, off64_t* offset, int whence) {
  const StreamCookie& stream = CookieOf(cookie);
  int64_t position = *offset;
  const int result = stream.calls->seek(stream.descriptor, &position, whence);
  // After a failed seek the C library's offset stays as it was.
  if (result == 0) *offset = position;
  return result;
}

int CloseStream(void* cookie) {
  const StreamCookie* stream = &CookieOf(cookie);
  const int result = stream->calls->close(stream->descriptor);
  // Matched by address, since two streams may share a descriptor. The cookie goes even when close
  // reported an error.
  OpenCookies().remove_if([stream](const StreamCookie& open) { return &open == stream; });
  return result;
}

constexpr cookie_io_functions_t kStreamFunctions{ReadStream, WriteStream, SeekStream, CloseStream};

}  // namespace

FILE* kernel::OpenHostStream(int32_t descriptor, const char* mode, const StreamCalls& calls) {
  std::list<StreamCookie>& cookies = OpenCookies();
  // Only the address of `calls` is stored, so the table must outlive the stream.
  cookies.push_back(StreamCookie{descriptor, &calls});
  FILE* stream = fopencookie(&cookies.back(), mode, kStreamFunctions);
  if (stream == nullptr) cookies.pop_back();
  return stream;
}

bool runtime::AttachConsoleStreams(const kernel::StreamCalls& calls) {
  FILE* input = kernel::OpenHostStream(0, "r", calls);
  FILE* output = kernel::OpenHostStream(1, "w", calls);
  FILE* error = kernel::OpenHostStream(2, "w", calls);
  if (input == nullptr || output == nullptr || error == nullptr) {
    for (FILE* stream : {input, output, error}) {
      if (stream != nullptr) (void)fclose(stream);  // console close does nothing
    }
    return false;
  }
  (void)setvbuf(output, nullptr, _IONBF, 0);
  (void)setvbuf(error, nullptr, _IONBF, 0);
  stdin = input;
  stdout = output;
  stderr = error;
  return true;
}
