#pragma once
// The runtime library's standard streams on the file service client. A module
// executable links the target kineta_stdio, which wraps `fopen` at link time:
// every fopen of the module (its own code and the libraries linked into it)
// opens a file of the file service through `fileServiceClient`, never a file of
// the host; fprintf, fputs, fwrite, fread, fseek and fclose on the stream then
// reach the client's read, write, seek and close. The host makes the streams
// (kernel/host_streams.h) and, at start, makes stdin, stdout and stderr streams
// on the client's console descriptors 0 to 2 with the same calls.

#include <cstdint>
#include <cstdio>

// A stream on a descriptor of `fileServiceClient`; closing the stream closes the
// descriptor. `mode` as for fopen. Null (errno set) when the stream cannot be made.
FILE* OpenClientStream(int32_t descriptor, const char* mode);

// The runtime library's open flags (O_WRONLY | O_CREAT ...) of an fopen mode; -1
// for a mode fopen refuses.
int OpenFlagsOfMode(const char* mode);

extern "C" {
// What every `fopen` of a module linked with kineta_stdio calls.
FILE* __wrap_fopen(const char* path, const char* mode);
FILE* __wrap_fopen64(const char* path, const char* mode);
}
