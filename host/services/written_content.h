#pragma once
// The bytes of a file being written afresh, kept while they are known to be
// the whole file: written front to back from its empty start, with no seek or
// read moving the position elsewhere, and small enough to keep. Whoever hears
// of the save (the journal of runs) can then digest the file without reading
// it back. The bytes are written from this copy, so they are exactly what the
// file received even if the client changes its buffer meanwhile.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class WrittenContent {
 public:
  // A data file is a few kilobytes; a larger file is read back if needed.
  static constexpr size_t kMostKeptBytes = 1u << 20;

  // The file is empty and every byte written from now on is kept.
  void Start();
  // Takes `count` bytes about to be written at the position and gives where
  // to write them from: this copy while the content is known, else `bytes`.
  const uint8_t* Take(const uint8_t* bytes, size_t count);
  // After the write of what Take was given: `written` of them reached the file.
  void Wrote(size_t written);
  // After a read of `count` bytes or a seek to `position`.
  void Read(size_t count);
  void MovedTo(off_t position);

  // The whole file's bytes, or nullptr when they are not known.
  const std::string* Bytes() const { return known_ ? &bytes_ : nullptr; }

 private:
  void Forget();

  std::string bytes_;
  size_t taken_ = 0;  // bytes of the last Take, not yet confirmed by Wrote
  bool known_ = false;
};

}  // namespace platform
