/*
 * Carries this process's traffic with the kernel over one packet socket: requests that wait for an
 * answer, one-way packets, and deliveries. A reply is held back so that it can share a packet with
 * the end of the entry, but it goes out by itself first if something else has to be sent. The
 * buffers and flags are shared without locking, so calls must not overlap. A lost link or
 * malformed packet ends the process.
 */
#include "platform/runtime/kernel_link.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/kernel_status.h"
#include "platform/runtime/outbox.h"

namespace runtime {
namespace {

int linkFd = -2;  // -2: not looked at yet; -1: no link
bool replyHeld = false;
uint32_t heldReplySize = 0;
alignas(16) uint8_t heldReply[kernel::kMaxMessageSize];
// Each receive overwrites this buffer, so callers copy out what they need before the next one.
alignas(16) uint8_t incoming[module_link::kMaxPacket];

int LinkFd() {
  if (linkFd != -2) return linkFd;
  // Set before the checks, so a failed look is remembered and not repeated.
  linkFd = -1;
  const char* named = getenv(module_link::kLinkFdVariable);
  if (named == nullptr || atoi(named) != module_link::kModuleLinkFd) return linkFd;
  int type = 0;
  socklen_t length = sizeof type;
  // The variable alone is not enough; the descriptor must really be a sequenced-packet socket,
  // because the code relies on one receive returning one whole record.
  if (getsockopt(module_link::kModuleLinkFd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
      type == SOCK_SEQPACKET) {
    linkFd = module_link::kModuleLinkFd;
  }
  return linkFd;
}

[[noreturn]] void KernelGone() {
  _exit(1);
}

// Every packet goes after the ones the outbox holds.
void SendPacket(const void* record, size_t recordSize, const void* bytes, size_t byteCount) {
  if (!SendWithHeld(LinkFd(), record, recordSize, bytes, byteCount)) KernelGone();
}

// Request, Notify, Post and HoldReply call this before their own work, which keeps an earlier
// reply ahead of later packets.
void SendHeldReply() {
  if (!replyHeld) return;
  replyHeld = false;
  module_link::ReplyRequest request{};
  request.header = module_link::Header{module_link::Kind::kReply, 0};
  request.size = heldReplySize;
  SendPacket(&request, sizeof request, heldReply, heldReplySize);
}

// One packet from the kernel into `incoming`; its size.
size_t ReceivePacket(int* fd) {
  iovec data{incoming, sizeof incoming};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t received = 0;
  do {
    received = recvmsg(LinkFd(), &header, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  // Zero means the other end has closed; an interrupted call was already retried above.
  if (received <= 0) KernelGone();
  int passed = -1;
  for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr;
       message = CMSG_NXTHDR(&header, message)) {
    if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&passed, CMSG_DATA(message), sizeof passed);
    }
  }
  // A descriptor handed to the caller is the caller's to close. One that nobody asked for is
  // closed here, or it would leak.
  if (fd != nullptr) {
    *fd = passed;
  } else if (passed >= 0) {
    close(passed);
  }
  return static_cast<size_t>(received);
}

}  // namespace

bool LinkConnected() {
  return LinkFd() >= 0;
}

module_link::Answer Request(const void* record, size_t recordSize, const void* bytes,
                            size_t byteCount, void* answerBytes, size_t capacity, int* fd) {
  module_link::Answer answer{};
  if (fd != nullptr) *fd = -1;
  if (LinkFd() < 0) {
    answer.status = kernel::kErrorNoSuchObject;
    return answer;
  }
  SendHeldReply();
  SendPacket(record, recordSize, bytes, byteCount);
  // The next packet is taken as the answer to this request, so a packet of another kind is fatal.
  const size_t size = ReceivePacket(fd);
  if (size < sizeof answer) KernelGone();
  std::memcpy(&answer, incoming, sizeof answer);
  if (answer.header.kind != module_link::Kind::kAnswer) KernelGone();
  const size_t carried = size - sizeof answer;
  // The size is cut to what arrived and then to what fits: a claimed 100 bytes with 80 carried and
  // room for 64 becomes 64. The rest is dropped.
  if (answer.size > carried) answer.size = static_cast<uint32_t>(carried);
  if (answer.size > capacity) answer.size = static_cast<uint32_t>(capacity);
  if (answer.size != 0) std::memcpy(answerBytes, incoming + sizeof answer, answer.size);
  return answer;
}

void Notify(module_link::Kind kind) {
  if (LinkFd() < 0) return;
  SendHeldReply();
  const module_link::Header header{kind, 0};
  SendPacket(&header, sizeof header, nullptr, 0);
}

void Post(const void* record, size_t recordSize, const void* bytes, size_t byteCount,
          bool withNextPacket) {
  if (LinkFd() < 0) return;
  SendHeldReply();
  // If the outbox does not take the packet, it is sent at once.
  if (withNextPacket && HoldPacket(record, recordSize, bytes, byteCount)) return;
  SendPacket(record, recordSize, bytes, byteCount);
}

void HoldReply(const void* bytes, size_t size) {
  if (LinkFd() < 0) return;
  SendHeldReply();  // the kernel refuses a second one; it still goes, in order
  // The size must not exceed kernel::kMaxMessageSize, the length of heldReply.
  std::memcpy(heldReply, bytes, size);
  heldReplySize = static_cast<uint32_t>(size);
  replyHeld = true;
}

void EndEntry() {
  if (LinkFd() < 0) return;
  module_link::ReplyRequest done{};
  done.header = module_link::Header{module_link::Kind::kEntryDone, 0};
  // Without a reply only the header is sent; with one, the full record and the reply bytes travel
  // as a single packet.
  if (!replyHeld) {
    SendPacket(&done.header, sizeof done.header, nullptr, 0);
    return;
  }
  replyHeld = false;
  done.size = heldReplySize;
  done.hasReply = 1;
  SendPacket(&done, sizeof done, heldReply, heldReplySize);
}

// The message buffer needs room for kernel::kMaxMessageSize bytes. On kQuit neither output is
// written.
module_link::Kind WaitForKernel(module_link::Delivery& delivery, uint8_t* message) {
  for (;;) {
    const size_t size = ReceivePacket(nullptr);
    module_link::Header header{};
    if (size < sizeof header) KernelGone();
    std::memcpy(&header, incoming, sizeof header);
    if (header.kind == module_link::Kind::kQuit) return header.kind;
    if (header.kind != module_link::Kind::kDeliver || size < sizeof delivery) KernelGone();
    std::memcpy(&delivery, incoming, sizeof delivery);
    const size_t carried = size - sizeof delivery;
    // Unlike an answer, a delivery is not trimmed: its stated size must match the bytes carried
    // exactly.
    if (delivery.size != carried || carried > kernel::kMaxMessageSize) KernelGone();
    std::memcpy(message, incoming + sizeof delivery, carried);
    return header.kind;
  }
}

}  // namespace runtime
