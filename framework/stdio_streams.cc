#include "framework/stdio_streams.h"

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "framework/file_service_client.h"

namespace {

int32_t DescriptorOf(void* cookie) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(cookie));
}

// The cookie carries the descriptor itself and points nowhere.
void* CookieOf(int32_t descriptor) {
  return reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr): never dereferenced
      static_cast<intptr_t>(descriptor));
}

int SetErrorNumber() {
  errno = ErrorNumberOf(fileServiceClient.LastError());
  return -1;
}

ssize_t ReadStream(void* cookie, char* buffer, size_t size) {
  const int64_t read = fileServiceClient.Read(DescriptorOf(cookie), buffer, size);
  return read < 0 ? SetErrorNumber() : static_cast<ssize_t>(read);
}

ssize_t WriteStream(void* cookie, const char* buffer, size_t size) {
  const int64_t written = fileServiceClient.Write(DescriptorOf(cookie), buffer, size);
  return written < 0 ? SetErrorNumber() : static_cast<ssize_t>(written);
}

int SeekStream(void* cookie, off64_t* offset, int whence) {
  if (*offset < INT32_MIN || *offset > INT32_MAX) {
    errno = EOVERFLOW;  // the file service's offsets are 32-bit
    return -1;
  }
  const int32_t result =
      fileServiceClient.Seek(DescriptorOf(cookie), static_cast<int32_t>(*offset), whence);
  if (result < 0) return SetErrorNumber();
  *offset = result;
  return 0;
}

int CloseStream(void* cookie) {
  return fileServiceClient.Close(DescriptorOf(cookie)) < 0 ? SetErrorNumber() : 0;
}

constexpr cookie_io_functions_t kClientStreamFunctions{ReadStream, WriteStream, SeekStream,
                                                       CloseStream};

// The plain form of `mode` that fopencookie understands ("r", "w+", ...).
const char* StreamModeOf(int flags) {
  const bool both = (flags & O_ACCMODE) == O_RDWR;
  if ((flags & O_APPEND) != 0) return both ? "a+" : "a";
  if ((flags & O_ACCMODE) == O_RDONLY) return "r";
  if ((flags & O_TRUNC) != 0) return both ? "w+" : "w";
  return "r+";
}

FILE* OpenFileStream(const char* path, const char* mode) {
  const int flags = OpenFlagsOfMode(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  const int32_t descriptor = fileServiceClient.Open(path, FileOpenFlags(flags));
  if (descriptor < 0) {
    (void)SetErrorNumber();
    return nullptr;
  }
  FILE* stream = OpenClientStream(descriptor, StreamModeOf(flags));
  if (stream == nullptr) {
    const int error = errno;
    (void)fileServiceClient.Close(descriptor);
    errno = error;
  }
  return stream;
}

}  // namespace

int OpenFlagsOfMode(const char* mode) {
  if (mode == nullptr) return -1;
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return -1;
  }
  for (const char* at = mode + 1; *at != '\0'; ++at) {
    if (*at == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*at == 'x') flags |= O_EXCL;
  }
  return flags;
}

FILE* OpenClientStream(int32_t descriptor, const char* mode) {
  return fopencookie(CookieOf(descriptor), mode, kClientStreamFunctions);
}

bool AttachConsoleStreams() {
  FILE* input = OpenClientStream(0, "r");
  FILE* output = OpenClientStream(1, "w");
  FILE* error = OpenClientStream(2, "w");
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

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  return OpenFileStream(path, mode);
}

extern "C" FILE* __wrap_fopen64(const char* path, const char* mode) {
  return OpenFileStream(path, mode);
}
