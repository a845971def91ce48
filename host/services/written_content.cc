#include "host/services/written_content.h"

namespace platform {

void WrittenContent::Start() {
  bytes_.clear();
  taken_ = 0;
  known_ = true;
}

const uint8_t* WrittenContent::Take(const uint8_t* bytes, size_t count) {
  if (!known_) return bytes;
  if (count > kMostKeptBytes - bytes_.size()) {
    Forget();
    return bytes;
  }
  const size_t start = bytes_.size();
  bytes_.append(reinterpret_cast<const char*>(bytes), count);
  taken_ = count;
  return reinterpret_cast<const uint8_t*>(bytes_.data()) + start;
}

void WrittenContent::Wrote(size_t written) {
  if (!known_) return;
  bytes_.resize(bytes_.size() - taken_ + written);
  taken_ = 0;
}

void WrittenContent::Read(size_t count) {
  // The position is at the end of what was written: a read that got bytes
  // means the file holds more than is known.
  if (count > 0) Forget();
}

void WrittenContent::MovedTo(off_t position) {
  if (known_ && static_cast<size_t>(position) != bytes_.size()) Forget();
}

void WrittenContent::Forget() {
  known_ = false;
  taken_ = 0;
  std::string().swap(bytes_);
}

}  // namespace platform
