/*
 * Gathers outgoing packets end to end in one fixed buffer, then passes them to the socket in as
 * few sendmmsg calls as it takes. HoldPacket only copies; SendWithHeld describes each held packet
 * in place, adds the caller's own packet last and empties the outbox. The state has no lock, so
 * both functions belong to a single thread.
 */
#include "host/runtime/outbox.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "wire/link_records.h"

namespace runtime {
namespace {

// Room for a few largest messages or many small Sends; a full outbox is sent.
constexpr size_t kOutboxBytes = 4 * module_link::kMaxPacket;
constexpr size_t kMaxHeldPackets = 64;

alignas(16) uint8_t held[kOutboxBytes];
size_t heldBytes = 0;
size_t packetStart[kMaxHeldPackets];
size_t packetSize[kMaxHeldPackets];
size_t heldCount = 0;

// One packet for each held one, plus the one being sent (two parts).
iovec parts[kMaxHeldPackets + 2];
mmsghdr packets[kMaxHeldPackets + 1];

// The socket may take only the front of the batch. With 5 packets and 3 taken, the next call
// starts at packet 3 and offers the other 2.
bool SendAll(int fd, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int sent =
        sendmmsg(fd, packets + done, static_cast<unsigned>(count - done), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    for (size_t i = done; i < done + static_cast<size_t>(sent); ++i) {
      size_t expected = 0;
      for (size_t part = 0; part < packets[i].msg_hdr.msg_iovlen; ++part) {
        expected += packets[i].msg_hdr.msg_iov[part].iov_len;
      }
      if (packets[i].msg_len != expected) return false;
    }
    done += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

bool HoldPacket(const void* record, size_t recordSize, const void* bytes, size_t byteCount) {
  const size_t size = recordSize + byteCount;
  // `heldBytes` never exceeds the buffer, so this subtraction cannot wrap. A refusal changes
  // nothing.
  if (heldCount == kMaxHeldPackets || kOutboxBytes - heldBytes < size) return false;
  std::memcpy(held + heldBytes, record, recordSize);
  if (byteCount != 0) std::memcpy(held + heldBytes + recordSize, bytes, byteCount);
  packetStart[heldCount] = heldBytes;
  packetSize[heldCount] = size;
  ++heldCount;
  heldBytes += size;
  return true;
}

bool SendWithHeld(int fd, const void* record, size_t recordSize, const void* bytes,
                  size_t byteCount) {
  size_t count = 0;
  for (; count < heldCount; ++count) {
    parts[count] = iovec{held + packetStart[count], packetSize[count]};
    packets[count] = mmsghdr{};
    packets[count].msg_hdr.msg_iov = &parts[count];
    packets[count].msg_hdr.msg_iovlen = 1;
  }
  if (recordSize != 0) {
    parts[count] = iovec{const_cast<void*>(record), recordSize};
    parts[count + 1] = iovec{const_cast<void*>(bytes), byteCount};
    packets[count] = mmsghdr{};
    packets[count].msg_hdr.msg_iov = &parts[count];
    packets[count].msg_hdr.msg_iovlen = byteCount == 0 ? 1 : 2;
    ++count;
  }
  // Clearing the counts leaves the bytes that `parts` points to intact for the send below. A
  // failed send therefore drops the held packets too.
  heldCount = 0;
  heldBytes = 0;
  return count == 0 || SendAll(fd, count);
}

}  // namespace runtime
