#pragma once
// A pool of N ready-made objects handed out before the general heap is
// touched. Idle slots are default-constructed objects whose addresses wait in
// `freeSlots`; they are reused last in, first out, so a fresh pool hands out
// slot N-1 first.
//
// The pool only keeps the slots: which object takes one and when it comes back
// is decided by the class's own allocation functions.

#include <cstdint>
#include <functional>
#include <new>

#include "shm/array_stack.h"

template <typename T, int32_t N>
class StackAllocator {
 public:
  StackAllocator() : freeSlots(N), slots(new (std::nothrow) T[N]) {
    if (slots == nullptr) return;
    for (int32_t i = 0; i < N; ++i) freeSlots.Push(&slots[i]);
  }

  // Destroys the slots from N-1 down to 0: a slot still live gives back what
  // it holds, an idle one nothing.
  virtual ~StackAllocator() {
    delete[] slots;
    slots = nullptr;
  }

  StackAllocator(const StackAllocator&) = delete;
  StackAllocator& operator=(const StackAllocator&) = delete;

  // The storage of an idle slot, or null when every slot is taken.
  void* Allocate() {
    if (freeSlots.IsEmpty()) return nullptr;
    return freeSlots.Pop();
  }

  bool Owns(const void* p) const {
    if (slots == nullptr) return false;
    const std::less<const void*> before;
    return !before(p, &slots[0]) && before(p, &slots[N]);
  }

  // Turns the storage of a destroyed slot object back into an idle slot.
  void Deallocate(void* p) {
    T* slot = ::new (p) T();
    freeSlots.Push(slot);
  }

  uint32_t IdleCount() const { return freeSlots.Count(); }
  const T* Slot(int32_t index) const { return &slots[index]; }

 private:
  ArrayStack<T*> freeSlots;
  T* slots;
};
