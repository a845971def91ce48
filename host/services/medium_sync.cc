/*
 * Flushes files and folders with fsync, repeating it when a signal interrupts, after an optional
 * delay. SyncFolder goes through SyncToMedium, so it gets the same delay and retry.
 */
#include "host/services/medium_sync.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// Bounded so a typing slip cannot stall a save for hours.
constexpr long kLongestDelayMs = 10000;

long DelayMs() {
  // The environment is read once, at the first flush; later changes have no effect.
  static const long delay = [] {
    const char* text = std::getenv("KINETA_SYNC_DELAY_MS");
    if (text == nullptr || *text == '\0') return 0L;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing text turns the delay off: "50ms" gives 0, while "20000" is cut to 10000.
    if (*end != '\0' || value < 0) return 0L;
    return value > kLongestDelayMs ? kLongestDelayMs : value;
  }();
  return delay;
}

void Delay(long milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep writes the time left back into `left`, so an interrupted wait resumes instead of
  // starting over.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool SyncToMedium(int fd) {
  if (const long delay = DelayMs(); delay > 0) Delay(delay);
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool SyncFolder(int folder) {
  // fsync refuses an O_PATH descriptor, so the folder is opened again for reading.
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return false;
  const bool synced = SyncToMedium(readable);
  const int error = errno;
  (void)::close(readable);
  errno = error;
  return synced;
}

}  // namespace platform
