#pragma once
// The one way the framework and the application write text. SystemLog formats
// the text into the module's 256-byte log record and hands it to the system
// logger; with no logger registered, or when the caller is the logger itself, it
// prints the record on the module's standard output instead (kernel console
// output), so everything still ends in one place.

#include <cstdarg>
#include <cstdint>

#include "kernel/kernel_types.h"
#include "wire/log_record.h"

// Log levels: kLogConsole and kLogPlain (wire/log_record.h), and
inline constexpr int32_t kLogError = 1;  // failure reports of the framework and the application

// 0 when the record reached the system logger, or was printed because the caller
// is the logger; 2 (framework::kLogNotDelivered) otherwise. Texts longer than 243
// characters are cut.
[[nodiscard]] OStatus SystemLog(int32_t level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[nodiscard]] OStatus SystemLogV(int32_t level, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// SystemLog at level kLogConsole: console dialogue text, no line feed added.
[[nodiscard]] OStatus ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Forgets the module's own ID and the logger's ID, as at module start. For tests,
// which run many scenarios in one process.
void ResetSystemLogState();
