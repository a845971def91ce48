/*
 * Builds and reads the channel's messages as plain bytes, with each field at a fixed offset, so
 * the tests check the wire layout without using the message types of the code under test. A
 * builder sizes a zero-filled buffer, writes the type word at offset 0 and then the fields, so
 * bytes it does not write stay zero. The readers take the same offsets back into views and leave
 * the type for the test to check. Record builders make the pieces that Concat joins into the data
 * area of ONotify.
 */
#include "tests/comm/raw_messages.h"

#include <cstring>

namespace raw {

using fake::Bytes;
using fake::GetI32;
using fake::GetU16;
using fake::GetU32;
using fake::PutU16;
using fake::PutU32;

namespace {

// An entry takes 8 bytes, the OID and then the selector; a selector of -1 is stored as 0xffffffff.
void PutEntry(Bytes& b, size_t offset, Entry e) {
  PutU32(b, offset, e.oid);
  PutU32(b, offset + 4, static_cast<uint32_t>(e.selector));
}

Entry GetEntry(const Bytes& b, size_t offset) {
  return Entry{GetU32(b, offset), GetI32(b, offset + 4)};
}

// Writes no terminator and checks no bounds. Callers leave at least one zero byte after the text.
void PutText(Bytes& b, size_t offset, const std::string& text) {
  std::memcpy(b.data() + offset, text.data(), text.size());
}

}  // namespace

Bytes Control(int32_t command, Entry observer, uint32_t skip, uint32_t minSize, uint32_t maxSize,
              const std::string& text) {
  // 28 bytes of fields and 128 of text. Cutting the text to 127 keeps the last byte zero.
  Bytes b(156, 0);
  PutU32(b, 0, 12);
  PutU32(b, 4, static_cast<uint32_t>(command));
  PutEntry(b, 8, observer);
  PutU32(b, 16, skip);
  PutU32(b, 20, minSize);
  PutU32(b, 24, maxSize);
  PutText(b, 28, text.substr(0, 127));
  return b;
}

Bytes ControlReply(int32_t status, Entry subject, int32_t protocol) {
  Bytes b(20, 0);
  PutU32(b, 0, 13);
  PutU32(b, 4, static_cast<uint32_t>(status));
  PutEntry(b, 8, subject);
  PutU32(b, 16, static_cast<uint32_t>(protocol));
  return b;
}

Bytes Connect(int32_t action, Entry subject, const std::string& text) {
  // The length follows the text, which is not cut: "LimbTrainer" gives 16 + 11 + 1 = 28 bytes.
  Bytes b(16 + text.size() + 1, 0);
  PutU32(b, 0, 6);
  PutU32(b, 4, static_cast<uint32_t>(action));
  PutEntry(b, 8, subject);
  PutText(b, 16, text);
  return b;
}

Bytes Ready(int32_t value, Entry observer, const std::vector<uint32_t>& handles) {
  Bytes b(20 + 4 * handles.size(), 0);
  PutU32(b, 0, 261);
  PutU32(b, 4, static_cast<uint32_t>(value));
  PutEntry(b, 8, observer);
  PutU32(b, 16, static_cast<uint32_t>(handles.size()));
  for (size_t i = 0; i < handles.size(); ++i) PutU32(b, 20 + 4 * i, handles[i]);
  return b;
}

Bytes ReadyV10(int32_t value, Entry observer, const std::vector<Pair>& pairs) {
  // Each item is a region and offset pair of 8 bytes, where Ready() has one 4-byte handle.
  Bytes b(20 + 8 * pairs.size(), 0);
  PutU32(b, 0, 14);
  PutU32(b, 4, static_cast<uint32_t>(value));
  PutEntry(b, 8, observer);
  PutU32(b, 16, static_cast<uint32_t>(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    PutU32(b, 20 + 8 * i, pairs[i].region);
    PutU32(b, 24 + 8 * i, pairs[i].offset);
  }
  return b;
}

Bytes Notify(Entry subject, const std::vector<Item>& items, int16_t units) {
  Bytes b(16 + 16 * items.size(), 0);
  PutU32(b, 0, 262);
  PutEntry(b, 4, subject);
  PutU16(b, 12, static_cast<uint16_t>(items.size()));
  PutU16(b, 14, static_cast<uint16_t>(units));
  for (size_t i = 0; i < items.size(); ++i) {
    PutU32(b, 16 + 16 * i, items[i].handle);
    PutU32(b, 20 + 16 * i, items[i].region);
    PutU32(b, 24 + 16 * i, items[i].offset);
    PutU32(b, 28 + 16 * i, items[i].size);
  }
  return b;
}

// The record count is taken as given and not worked out from the data, so a test can announce more
// records than the data holds. The used size is the real one.
Bytes ONotify(Entry subject, int32_t records, const Bytes& data) {
  Bytes b(20 + data.size(), 0);
  PutU32(b, 0, 15);
  PutEntry(b, 4, subject);
  PutU32(b, 12, static_cast<uint32_t>(records));
  PutU32(b, 16, static_cast<uint32_t>(data.size()));
  std::memcpy(b.data() + 20, data.data(), data.size());
  return b;
}

Bytes RegionRecord(uint32_t region, uint32_t offset) {
  return fake::Words({2, region, offset});
}

Bytes InlineRecord(const std::string& bytes) {
  // Nothing pads the payload: "hey" makes 8 + 3 = 11 bytes, and a record joined after it starts at
  // an odd offset.
  Bytes b = fake::Words({1, static_cast<uint32_t>(bytes.size())});
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

Bytes KindOnly(uint32_t kind) {
  return fake::Words({kind});
}

NotifyView ReadNotify(const Bytes& b) {
  NotifyView v;
  v.type = GetU32(b, 0);
  v.subject = GetEntry(b, 4);
  v.count = static_cast<int16_t>(GetU16(b, 12));
  v.units = static_cast<int16_t>(GetU16(b, 14));
  // Stops at the announced count or at the end of the bytes, whichever comes first. A count of 40
  // in a 32-byte message gives one item, and v.count still says 40.
  for (int i = 0; i < v.count && 16 + 16 * static_cast<size_t>(i) + 16 <= b.size(); ++i) {
    const size_t at = 16 + 16 * static_cast<size_t>(i);
    v.items.push_back({GetU32(b, at), GetU32(b, at + 4), GetU32(b, at + 8), GetU32(b, at + 12)});
  }
  return v;
}

ONotifyView ReadONotify(const Bytes& b) {
  ONotifyView v;
  v.type = GetU32(b, 0);
  v.subject = GetEntry(b, 4);
  v.records = GetU32(b, 12);
  v.used = GetU32(b, 16);
  // Steps by 12, the size of a region record, so pairs are read correctly only while no record of
  // another length comes before them.
  for (size_t at = 20; at + 12 <= b.size(); at += 12) {
    if (GetU32(b, at) == 2) v.pairs.push_back({GetU32(b, at + 4), GetU32(b, at + 8)});
  }
  return v;
}

ControlView ReadControl(const Bytes& b) {
  ControlView v;
  v.type = GetU32(b, 0);
  v.command = GetI32(b, 4);
  v.observer = GetEntry(b, 8);
  v.skip = GetU32(b, 16);
  v.minSize = GetU32(b, 20);
  v.maxSize = GetU32(b, 24);
  // Reads up to 128 bytes from offset 28 without a size check, so the message must be a full 156
  // bytes unless its text ends sooner.
  v.text = std::string(reinterpret_cast<const char*>(b.data() + 28),
                       strnlen(reinterpret_cast<const char*>(b.data() + 28), 128));
  return v;
}

ReadyView ReadReady(const Bytes& b, size_t wordsPerItem) {
  ReadyView v;
  v.type = GetU32(b, 0);
  v.value = GetI32(b, 4);
  v.observer = GetEntry(b, 8);
  v.count = GetI32(b, 16);
  // wordsPerItem is 1 for handles and 2 for pairs. A negative count turns into a huge limit here,
  // and the size check below ends the loop.
  for (size_t i = 0; i < static_cast<size_t>(v.count) * wordsPerItem; ++i) {
    if (20 + 4 * i + 4 > b.size()) break;
    v.words.push_back(GetU32(b, 20 + 4 * i));
  }
  return v;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace raw
