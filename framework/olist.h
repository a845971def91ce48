#pragma once
// OList<T, MaxSize>: a doubly linked list of at most MaxSize elements kept in one
// block, without heap memory. Nodes are indices; the nodes that hold no element
// form the free chain, linked through `next_`, and a freed node is the first to
// be reused.
//
// Dereferencing an iterator that was never attached to a list is a fatal error:
// three lines on the standard output, then the kernel's Abort.

#include <cstdint>

#include "framework/status.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_types.h"

template <typename T, int32_t MaxSize>
class OList {
  static_assert(MaxSize > 0);

 public:
  static constexpr int32_t kNone = -1;

  class Iterator {
   public:
    Iterator() = default;
    Iterator(OList* list, int32_t node) : list_(list), node_(node) {}

    T& operator*() const {
      if (list_ == nullptr) FatalUninitialised();
      if (node_ == kNone) {
        list_->dummy_ = T{};
        return list_->dummy_;
      }
      return list_->data_[node_];
    }
    Iterator& operator++() {
      if (list_ != nullptr && node_ != kNone) node_ = list_->next_[node_];
      return *this;
    }
    bool operator==(const Iterator& other) const {
      return list_ == other.list_ && node_ == other.node_;
    }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

    // The node the iterator stands at; kNone at the end position.
    int32_t Node() const { return node_; }

   private:
    friend class OList;

    [[noreturn]] static void FatalUninitialised() {
      kernel::ConsolePrintf("### FATAL ERROR ### %s\n", "OList<T,MaxSize>::Iterator::operator*()");
      kernel::ConsolePrintf("### FATAL ERROR ### %s\n", "UNINITIALIZED ITERATOR IS REFERRED.");
      kernel::ConsolePrintf("### FATAL ERROR ### EXCEPTION ...\n");
      kernel::Abort();
    }

    OList* list_ = nullptr;
    int32_t node_ = kNone;
  };

  OList() {
    for (int32_t i = 0; i < MaxSize; ++i) {
      prev_[i] = kNone;
      next_[i] = i + 1 < MaxSize ? i + 1 : kNone;
    }
  }

  int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  static constexpr int32_t Capacity() { return MaxSize; }

  Iterator Begin() { return Iterator(this, head_); }
  Iterator End() { return Iterator(this, kNone); }

  [[nodiscard]] OStatus PushBack(const T& element) {
    if (count_ == MaxSize) return framework::kListFull;
    const int32_t node = freeHead_;
    freeHead_ = next_[node];
    data_[node] = element;
    prev_[node] = tail_;
    next_[node] = kNone;
    if (tail_ == kNone) {
      head_ = node;
    } else {
      next_[tail_] = node;
    }
    tail_ = node;
    ++count_;
    return framework::kOK;
  }

  [[nodiscard]] OStatus PopFront() {
    if (count_ == 0) return framework::kListEmpty;
    const int32_t node = head_;
    head_ = next_[node];
    if (head_ == kNone) {
      tail_ = kNone;
    } else {
      prev_[head_] = kNone;
    }
    Release(node);
    return framework::kOK;
  }

  [[nodiscard]] OStatus PopBack() {
    if (count_ == 0) return framework::kListEmpty;
    const int32_t node = tail_;
    tail_ = prev_[node];
    if (tail_ == kNone) {
      head_ = kNone;
    } else {
      next_[tail_] = kNone;
    }
    Release(node);
    return framework::kOK;
  }

  // An iterator of another list, or of a node that holds no element, is refused
  // as the end position: unlinking it would corrupt both chains.
  [[nodiscard]] OStatus Erase(const Iterator& at) {
    if (count_ == 0) return framework::kListEmpty;
    if (at.list_ != this || !Holds(at.node_)) return framework::kIteratorAtEnd;
    if (at.node_ == head_) return PopFront();
    if (at.node_ == tail_) return PopBack();
    const int32_t node = at.node_;
    next_[prev_[node]] = next_[node];
    prev_[next_[node]] = prev_[node];
    Release(node);
    return framework::kOK;
  }

 private:
  // Puts `node` at the front of the free chain.
  void Release(int32_t node) {
    prev_[node] = kNone;
    next_[node] = freeHead_;
    freeHead_ = node;
    --count_;
  }

  // True when `node` is linked into the list (walks it: MaxSize is small).
  bool Holds(int32_t node) const {
    for (int32_t at = head_; at != kNone; at = next_[at]) {
      if (at == node) return true;
    }
    return false;
  }

  T data_[MaxSize] = {};
  int32_t prev_[MaxSize];
  int32_t next_[MaxSize];
  int32_t count_ = 0;
  int32_t head_ = kNone;
  int32_t tail_ = kNone;
  int32_t freeHead_ = 0;
  T dummy_ = {};
};
