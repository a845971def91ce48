#pragma once
// Reading a file the user named (a robot description, a connection table, a
// data file, a run journal) without trusting what the name stands for. The
// file is opened non-blocking and looked at through the open descriptor, so a
// fifo without a writer cannot stall the read, a device cannot feed it
// forever, a folder is called a folder, and nothing is read unless it is a
// regular file of at most `maxBytes`. What is refused gets one reason,
// without the path, for the caller's line: "is a folder, not a file".

#include <cstddef>
#include <string>

namespace platform {

// The whole file at `path` in `text`; false with the reason in `reason`.
[[nodiscard]] bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* text,
                                   std::string* reason);

// The same for `relative`, a path inside `folder`, opened so that nothing
// outside the folder is reached: a symlink or ".." leading out of it is
// refused, whatever it points at, before anything is read.
[[nodiscard]] bool ReadBoundedFileInside(const std::string& folder, const std::string& relative,
                                         size_t maxBytes, std::string* text, std::string* reason);

// "1 MiB", "16 KiB" or "100 bytes": a bound as a reason states it.
std::string SizeText(size_t bytes);

}  // namespace platform
