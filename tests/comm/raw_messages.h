#pragma once
// Raw channel messages built and read word by word at their documented
// offsets, independent of the wire structs, for the scripted far ends.

#include <cstdint>
#include <string>
#include <vector>

#include "host/testing/fake_kernel.h"

namespace raw {

struct Entry {
  uint32_t oid;
  int32_t selector;
};

struct Item {
  uint32_t handle;
  uint32_t region;
  uint32_t offset;
  uint32_t size;
};

struct Pair {
  uint32_t region;
  uint32_t offset;
};

fake::Bytes Control(int32_t command, Entry observer, uint32_t skip = 0, uint32_t minSize = 1,
                    uint32_t maxSize = 1, const std::string& text = "");
fake::Bytes ControlReply(int32_t status, Entry subject, int32_t protocol);
fake::Bytes Connect(int32_t action, Entry subject, const std::string& text = "");
fake::Bytes Ready(int32_t value, Entry observer, const std::vector<uint32_t>& handles = {});
fake::Bytes ReadyV10(int32_t value, Entry observer, const std::vector<Pair>& pairs = {});
fake::Bytes Notify(Entry subject, const std::vector<Item>& items, int16_t units = 1);
// An ONotifyMessage from ready-made record bytes.
fake::Bytes ONotify(Entry subject, int32_t records, const fake::Bytes& data);
fake::Bytes RegionRecord(uint32_t region, uint32_t offset);
fake::Bytes InlineRecord(const std::string& bytes);
fake::Bytes KindOnly(uint32_t kind);

// A received NotifyMessage.
struct NotifyView {
  uint32_t type = 0;
  Entry subject{};
  int16_t count = 0;
  int16_t units = 0;
  std::vector<Item> items;
};
NotifyView ReadNotify(const fake::Bytes& bytes);

// A received ONotifyMessage's kind-2 records.
struct ONotifyView {
  uint32_t type = 0;
  Entry subject{};
  uint32_t records = 0;
  uint32_t used = 0;
  std::vector<Pair> pairs;
};
ONotifyView ReadONotify(const fake::Bytes& bytes);

// A received ControlMessage.
struct ControlView {
  uint32_t type = 0;
  int32_t command = 0;
  Entry observer{};
  uint32_t skip = 0, minSize = 0, maxSize = 0;
  std::string text;
};
ControlView ReadControl(const fake::Bytes& bytes);

// A received ReadyMessage or ReadyMessageV10 (pairs read as two words each).
struct ReadyView {
  uint32_t type = 0;
  int32_t value = 0;
  Entry observer{};
  int32_t count = 0;
  std::vector<uint32_t> words;  // handles, or region/offset words
};
ReadyView ReadReady(const fake::Bytes& bytes, size_t wordsPerItem);

fake::Bytes Concat(std::initializer_list<fake::Bytes> parts);

}  // namespace raw
