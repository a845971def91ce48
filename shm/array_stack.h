#pragma once
// Fixed-capacity stack of values. Overflow and underflow are printed, never
// reported to the caller: a value pushed onto a full stack is dropped, and a
// pop from an empty one yields a zero value.
//
// A stack whose storage could not be obtained has capacity 0.

#include <cstdint>
#include <new>

#include "kernel/console_output.h"

template <typename T>
class ArrayStack {
 public:
  explicit ArrayStack(int32_t n) : count(0), capacity(0), data(nullptr) {
    if (n == 0) return;
    if (n > 0) data = new (std::nothrow) T[static_cast<uint32_t>(n)]();
    if (data == nullptr) {
      kernel::ConsolePrintf("Error ! ArrayStack::ArrayStack( int n )\n");
      kernel::ConsolePrintf("\tCannot allocate memory\n");
      return;
    }
    capacity = n;
  }
  ~ArrayStack() { delete[] data; }
  ArrayStack(const ArrayStack&) = delete;
  ArrayStack& operator=(const ArrayStack&) = delete;

  void Push(const T& value) {
    if (count < static_cast<uint32_t>(capacity)) {
      data[count] = value;
      ++count;
      return;
    }
    kernel::ConsolePrintf("Error ! ArrayStack<T>::Push()\n");
    kernel::ConsolePrintf("\tCannot push any more data\n");
  }

  T Pop() {
    if (count > 0) {
      --count;
      return data[count];
    }
    kernel::ConsolePrintf("Error ! ArrayStack<T>::Pop()\n");
    kernel::ConsolePrintf("\tNo data to pop out\n");
    return T{};
  }

  uint32_t Count() const { return count; }
  int32_t Capacity() const { return capacity; }
  bool IsEmpty() const { return count == 0; }

 private:
  uint32_t count;
  int32_t capacity;
  T* data;
};
