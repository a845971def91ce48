#pragma once
// Streams of the host's C library over descriptors the module serves itself
// (the file service client's files and its console). How the C library makes
// such a stream is the host's business: whoever hosts the module defines
// OpenHostStream, as it defines `kernelCallTable`. The system names the four
// calls behind a stream and hands its own to the host in `clientStreamCalls`.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kernel {

// As read, write, lseek and close on `descriptor`: -1 with errno set on failure.
struct StreamCalls {
  int64_t (*read)(int32_t descriptor, char* buffer, size_t size);
  int64_t (*write)(int32_t descriptor, const char* buffer, size_t size);
  // Moves to `*offset` from `whence` and sets `*offset` to the new position.
  int (*seek)(int32_t descriptor, int64_t* offset, int whence);
  int (*close)(int32_t descriptor);
};

// A stream over `descriptor` with `calls` (which must outlive it); `mode` as
// fopen takes it, without 'x'. Null with errno set when none can be made.
FILE* OpenHostStream(int32_t descriptor, const char* mode, const StreamCalls& calls);

}  // namespace kernel

// The calls of the module's file service client, defined by the system's
// standard-file glue, so the host can give the module its console streams.
extern const kernel::StreamCalls* const clientStreamCalls;
