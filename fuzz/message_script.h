#pragma once
// Cuts a fuzz input into a series of messages for a handler set. Each step is
// a three-byte header (who sends, selector, body length) and the body, cut
// short at the end of the input, so every byte string is a valid script and
// the fuzzer's mutations move whole messages as easily as single bytes.

#include <cstddef>
#include <cstdint>

struct FuzzStep {
  uint8_t sender = 0;
  uint8_t selector = 0;
  const uint8_t* body = nullptr;
  size_t size = 0;
};

class MessageScript {
 public:
  MessageScript(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Next(FuzzStep* step) {
    if (size_ - at_ < 3) return false;
    step->sender = data_[at_];
    step->selector = data_[at_ + 1];
    const size_t wanted = data_[at_ + 2];
    at_ += 3;
    step->size = wanted < size_ - at_ ? wanted : size_ - at_;
    step->body = data_ + at_;
    at_ += step->size;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};
