#pragma once
// Flushing a file or a folder to the medium. The developer setting
// KINETA_SYNC_DELAY_MS=N makes every flush take N ms longer, as a slow or
// hiccuping medium would, so that a session can show its frames keep their
// deadlines while the file service waits for the disk.

namespace platform {

// fsync(fd), after the developer delay if one is set; false with errno.
[[nodiscard]] bool SyncToMedium(int fd);

// Flushes the folder `folder` is a descriptor of (O_PATH will do).
[[nodiscard]] bool SyncFolder(int folder);

}  // namespace platform
