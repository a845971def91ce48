#pragma once
// A scripted file service for the file client tests: registered as
// "FileSystemManager", it answers every request record as raw bytes, keeps what
// each write found in the shared buffer, serves reads from `content`, and can
// answer with chosen error words and counts.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/fake_kernel.h"

struct ScriptedFileService {
  explicit ScriptedFileService(fake::FakeKernel& kernel) : fk(kernel) {}

  void Register() {
    oid = fk.AddObject("FileSystemManager");
    fk.OnCall(oid, 1, [this](const fake::Message& m) { return Open(m); });
    fk.OnCall(oid, 2, [this](const fake::Message&) { return Reply({errorWord}); });
    fk.OnCall(oid, 3, [this](const fake::Message& m) { return Read(m); });
    fk.OnCall(oid, 4, [this](const fake::Message& m) { return Write(m); });
    fk.OnCall(oid, 5, [this](const fake::Message&) {
      fake::Bytes reply = fake::Words({static_cast<uint32_t>(errorWord), attributeSize, 0, 0});
      reply[12] = isDirectory ? 1 : 0;
      return std::optional<fake::Bytes>(reply);
    });
    fk.OnCall(oid, 6, [this](const fake::Message& m) { return Seek(m); });
  }

  std::optional<fake::Bytes> Reply(std::initializer_list<int32_t> words) {
    fake::Bytes bytes;
    for (int32_t w : words) {
      bytes.resize(bytes.size() + 4);
      fake::PutU32(bytes, bytes.size() - 4, static_cast<uint32_t>(w));
    }
    return bytes;
  }

  std::optional<fake::Bytes> Open(const fake::Message& m) {
    bufferRegion = fake::GetU32(m.bytes, 132);
    return Reply({errorWord, openHandle});
  }

  uint32_t Moved(uint32_t asked) const {
    return countOverride >= 0 ? uint32_t(countOverride) : asked;
  }

  std::optional<fake::Bytes> Write(const fake::Message& m) {
    const uint32_t count = fake::GetU32(m.bytes, 8);
    const uint8_t* buffer = fk.PeerAddress(bufferRegion);
    writes.emplace_back(reinterpret_cast<const char*>(buffer), std::min<uint32_t>(count, 16384));
    return Reply({errorWord, static_cast<int32_t>(Moved(count))});
  }

  std::optional<fake::Bytes> Read(const fake::Message& m) {
    const uint32_t count = fake::GetU32(m.bytes, 8);
    const size_t n = std::min<size_t>(count, content.size() - readPosition);
    std::memcpy(fk.PeerAddress(bufferRegion), content.data() + readPosition, n);
    readPosition += n;
    return Reply({errorWord, static_cast<int32_t>(countOverride >= 0 ? countOverride : n)});
  }

  // Moves the read position as a file would, unless `seekResult` is set.
  std::optional<fake::Bytes> Seek(const fake::Message& m) {
    const int32_t offset = fake::GetI32(m.bytes, 4);
    const int32_t origin = fake::GetI32(m.bytes, 8);
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? static_cast<int64_t>(readPosition)
                                       : static_cast<int64_t>(content.size());
    const int64_t target = std::clamp<int64_t>(base + offset, 0, int64_t(content.size()));
    readPosition = static_cast<size_t>(target);
    return Reply({errorWord, seekResult ? *seekResult : static_cast<int32_t>(target)});
  }

  std::vector<fake::Message> Requests(Selector selector) const {
    return fk.MessagesTo(oid, selector);
  }

  fake::FakeKernel& fk;
  OID oid = kNoObject;
  RegionID bufferRegion = 0;
  int32_t errorWord = 0;
  int32_t openHandle = 0;
  std::optional<int32_t> seekResult;  // when set, what every seek reply gives
  int32_t countOverride = -1;         // when set, the count every read and write reply gives
  uint32_t attributeSize = 0;
  bool isDirectory = false;
  std::string content;  // what reads return, from readPosition on
  size_t readPosition = 0;
  std::vector<std::string> writes;  // the buffer's bytes at each write request
};
