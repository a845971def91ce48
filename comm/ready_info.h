#pragma once
// ReadyInfo: what the ready entry hands to the subject's owner after the
// subject's ReadyHandler has run, whatever it returned.

#include <cstdint>
#include <cstring>

#include "framework/service_entry.h"
#include "wire/channel_messages.h"

class ReadyInfo {
 public:
  ReadyInfo(int32_t subjectIndex, const ServiceEntry& observer, int32_t readyValue)
      : index(subjectIndex), observerEntry(observer), value(readyValue) {}

  // From a received ready message of either form: value at offset 4, the
  // observer's entry at offset 8. `message` is a delivered buffer (at least the
  // largest message long).
  static ReadyInfo FromMessage(int32_t subjectIndex, const void* message) {
    int32_t words[4] = {};
    std::memcpy(words, message, sizeof words);
    return ReadyInfo(subjectIndex, ServiceEntry{static_cast<OID>(words[2]), words[3]}, words[1]);
  }

  int32_t GetIndex() const { return index; }
  const ServiceEntry& GetObserver() const { return observerEntry; }
  bool IsReadyOn() const { return value == ReadyOn; }
  bool IsReadyOff() const { return value == ReadyOff; }

 private:
  int32_t index;
  ServiceEntry observerEntry;
  int32_t value;
};
