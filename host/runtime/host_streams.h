#pragma once
// The C library's side of a module's streams: OpenHostStream makes a stream
// over a descriptor's four calls with the C library's cookie streams, and
// AttachConsoleStreams gives the module its stdin, stdout and stderr on the
// console descriptors. This shim owns only the C library's stream objects; it
// knows nothing of files or of the console beyond the calls it is handed.

#include "kernel/host_streams.h"

namespace runtime {

// Makes stdin, stdout and stderr streams over descriptors 0, 1 and 2 with
// `calls`; output is unbuffered, because prompts have no line feed. False when
// a stream cannot be made (the old streams then stay).
[[nodiscard]] bool AttachConsoleStreams(const kernel::StreamCalls& calls);

}  // namespace runtime
