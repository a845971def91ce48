#pragma once
// The module's standard output. Every line the system prints without going to
// the system logger (channel and shared memory errors, log records printed when
// there is no logger) goes through here, and from here to the console write trap.

#include <cstddef>

namespace kernel {

void ConsoleWrite(const char* text, size_t length);

// printf-style; the whole text goes out in one console write.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kernel
