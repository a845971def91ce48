/*
 * Formats text and hands it to the console write trap, one record per print. ConsolePrintf tries a
 * stack buffer first and takes heap memory only for longer text; ConsoleWrite skips empty text and
 * drops the trap's status.
 */
#include "kernel/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/kernel_calls.h"
#include "kernel/traps.h"

namespace kernel {

void ConsoleWrite(const char* text, size_t length) {
  if (length == 0) return;
  trap::ConsoleRecord record{1, const_cast<char*>(text), length, 1};
  (void)Trap(trap::kGroupConsole, trap::kConsoleWrite, &record);
}

void ConsolePrintf(const char* format, ...) {
  char local[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(copy, args);
  const int needed = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  // 511 characters fit with their NUL; 512 go to the heap.
  if (static_cast<size_t>(needed) < sizeof local) {
    va_end(copy);
    ConsoleWrite(local, static_cast<size_t>(needed));
    return;
  }
  const size_t size = static_cast<size_t>(needed) + 1;
  std::unique_ptr<char[]> large(new (std::nothrow) char[size]);
  if (large == nullptr) {
    va_end(copy);
    ConsoleWrite(local, sizeof local - 1);  // what fits is better than nothing
    return;
  }
  std::vsnprintf(large.get(), size, format, copy);
  va_end(copy);
  ConsoleWrite(large.get(), static_cast<size_t>(needed));
}

}  // namespace kernel
