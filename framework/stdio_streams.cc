/*
 * Makes fopen open files through the file service while callers keep using ordinary FILE streams.
 * The mode string becomes open flags, the file service returns a descriptor, and a host stream is
 * built around it with the four callbacks here. Those callbacks forward reads, writes, seeks and
 * closes to the client and turn its last error into errno.
 */
#include "framework/stdio_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "framework/file_service_client.h"
#include "kernel/host_streams.h"

namespace {

// Returns -1 so that a callback can set errno and report failure in one expression. It must run
// before another client call can replace the last error.
int SetErrorNumber() {
  errno = ErrorNumberOf(fileServiceClient.LastError());
  return -1;
}

int64_t ReadStream(int32_t descriptor, char* buffer, size_t size) {
  const int64_t read = fileServiceClient.Read(descriptor, buffer, size);
  return read < 0 ? SetErrorNumber() : read;
}

int64_t WriteStream(int32_t descriptor, const char* buffer, size_t size) {
  const int64_t written = fileServiceClient.Write(descriptor, buffer, size);
  return written < 0 ? SetErrorNumber() : written;
}

// `offset` is both input and output: on success it receives the resulting position, on failure it
// keeps the requested one.
int SeekStream(int32_t descriptor, int64_t* offset, int whence) {
  if (*offset < INT32_MIN || *offset > INT32_MAX) {
    errno = EOVERFLOW;  // the file service's offsets are 32-bit
    return -1;
  }
  const int32_t result = fileServiceClient.Seek(descriptor, static_cast<int32_t>(*offset), whence);
  if (result < 0) return SetErrorNumber();
  *offset = result;
  return 0;
}

int CloseStream(int32_t descriptor) {
  return fileServiceClient.Close(descriptor) < 0 ? SetErrorNumber() : 0;
}

constexpr kernel::StreamCalls kClientStreamCalls{ReadStream, WriteStream, SeekStream, CloseStream};

// The plain form of `mode` the host's streams understand ("r", "w+", ...).
const char* StreamModeOf(int flags) {
  const bool both = (flags & O_ACCMODE) == O_RDWR;
  // Append is tested first because it decides the mode whatever the other flags say. "wb+" arrives
  // as O_RDWR with O_TRUNC and yields "w+"; "r+" has neither flag and falls through to the last
  // line.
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
    // The descriptor has no stream to own it, so it is closed here; errno is saved because that
    // close may overwrite the reason for the failure.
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
    // Only the access bits are replaced, so "w+" keeps O_CREAT and O_TRUNC. Other letters, such as
    // 'b', are ignored.
    if (*at == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*at == 'x') flags |= O_EXCL;
  }
  return flags;
}

// A const object at namespace scope has internal linkage by default; `extern` lets other units
// link to this pointer.
extern const kernel::StreamCalls* const clientStreamCalls = &kClientStreamCalls;

FILE* OpenClientStream(int32_t descriptor, const char* mode) {
  return kernel::OpenHostStream(descriptor, mode, kClientStreamCalls);
}

// The linker's --wrap option sends calls to fopen here; C linkage keeps the symbol name it looks
// for.
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  return OpenFileStream(path, mode);
}

extern "C" FILE* __wrap_fopen64(const char* path, const char* mode) {
  return OpenFileStream(path, mode);
}
