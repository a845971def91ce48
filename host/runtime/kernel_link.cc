/*
 * Carries the module's requests to the kernel and brings back answers and deliveries, over a
 * packet socket or, when one is mapped, a shared-memory lane. Request blocks for its answer,
 * Notify and Post do not, and WaitForKernel and EndEntry stand at the two ends of an entry. A
 * reply is held so that it can travel with the entry's end; any request, notice or post made
 * before then sends it first, which keeps the order. The buffers and flags are unlocked globals,
 * so calls must not overlap across threads. A lost link or a malformed packet ends the process.
 */
#include "host/runtime/kernel_link.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/link/packet_ring.h"
#include "host/runtime/outbox.h"
#include "kernel/kernel_status.h"

namespace runtime {
namespace {

int linkFd = -2;  // -2: not looked at yet; -1: no link
bool replyHeld = false;
uint32_t heldReplySize = 0;
alignas(16) uint8_t heldReply[kernel::kMaxMessageSize];
alignas(16) uint8_t incoming[module_link::kMaxPacket];
// A delivery the kernel sent ahead on the lane, read while waiting for an
// answer inside the entry before it: it waits here until that entry ends.
bool deliveryAhead = false;
size_t deliveryAheadSize = 0;
alignas(16) uint8_t deliveryAheadBytes[module_link::kMaxPacket];

int LinkFd() {
  if (linkFd != -2) return linkFd;
  // Set first, so each early return below leaves "no link" and the check is not repeated. The
  // descriptor counts only if the environment names exactly this number and it is a SOCK_SEQPACKET
  // socket, so another open file with that number is not mistaken for the link.
  linkFd = -1;
  const char* named = getenv(module_link::kLinkFdVariable);
  if (named == nullptr || atoi(named) != module_link::kModuleLinkFd) return linkFd;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(module_link::kModuleLinkFd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
      type == SOCK_SEQPACKET) {
    linkFd = module_link::kModuleLinkFd;
  }
  return linkFd;
}

[[noreturn]] void KernelGone() {
  _exit(1);
}

// The shared-memory lane, when kineta gave one (fast mode). Constant
// initialised like the rest: the ends are made when the lane is first used.
struct Lane {
  bool lookedAt = false;
  link_ring::Layout* layout = nullptr;
  link_ring::RingProducer toKernel{nullptr};
  link_ring::RingConsumer fromKernel{nullptr};
};
constinit Lane lane;

link_ring::Layout* MapLane() {
  const char* named = getenv(link_ring::kRingFdVariable);
  if (LinkFd() < 0 || named == nullptr || atoi(named) != link_ring::kRingFd) return nullptr;
  struct stat status {};
  // The file must be exactly one Layout long: touching mapped pages past the end of a shorter file
  // would raise SIGBUS. The mapping outlives the descriptor, which is closed below.
  if (fstat(link_ring::kRingFd, &status) != 0 ||
      static_cast<size_t>(status.st_size) != sizeof(link_ring::Layout)) {
    return nullptr;
  }
  void* base = mmap(nullptr, sizeof(link_ring::Layout), PROT_READ | PROT_WRITE, MAP_SHARED,
                    link_ring::kRingFd, 0);
  (void)close(link_ring::kRingFd);
  return base == MAP_FAILED ? nullptr : static_cast<link_ring::Layout*>(base);
}

bool HasLane() {
  if (!lane.lookedAt) {
    // Set before the attempt, so a failure is remembered too and the socket is used from then on.
    // The two ends must be made only once, because a new one starts its byte count at zero.
    lane.lookedAt = true;
    lane.layout = MapLane();
    if (lane.layout != nullptr) {
      lane.toKernel = link_ring::RingProducer(&lane.layout->toKernel);
      lane.fromKernel = link_ring::RingConsumer(&lane.layout->toModule);
    }
  }
  return lane.layout != nullptr;
}

link_ring::RingProducer& ToKernel() {
  return lane.toKernel;
}
link_ring::RingConsumer& FromKernel() {
  return lane.fromKernel;
}

// A waiter on the lane looks this often whether the kernel is still there.
constexpr uint64_t kAliveCheckNanos = 50000000;

void EndIfKernelGone() {
  // A timeout of 0 only looks and does not wait. Shared memory stays mapped when the other side
  // exits, so even with a lane the socket is what shows that the kernel has gone.
  pollfd link{LinkFd(), POLLRDHUP, 0};
  if (poll(&link, 1, 0) == 1 && (link.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
    KernelGone();
  }
}

// On the lane the packet waits until the kernel is woken (WakeKernel).
void PutOnLane(const void* record, size_t recordSize, const void* bytes, size_t byteCount) {
  // When the lane is full the kernel must be woken before the wait: it may be asleep with posted
  // packets it was never told of, and then no room would appear. Each wait lasts at most 50 ms
  // before the check that the kernel is alive.
  while (!ToKernel().Push(record, recordSize, bytes, byteCount)) {
    ToKernel().WakeConsumer();
    if (!ToKernel().WaitForRoom(recordSize + byteCount, kAliveCheckNanos)) EndIfKernelGone();
  }
}

// Every packet goes after the ones the outbox holds.
void SendPacket(const void* record, size_t recordSize, const void* bytes, size_t byteCount) {
  if (HasLane()) return PutOnLane(record, recordSize, bytes, byteCount);
  if (!SendWithHeld(LinkFd(), record, recordSize, bytes, byteCount)) KernelGone();
}

// The kernel reads what the lane holds; on the socket it already has.
void WakeKernel() {
  if (HasLane()) ToKernel().WakeConsumer();
}

void SendHeldReply() {
  // Used when something else must go out before the entry ends; the reply then travels as a kReply
  // packet of its own.
  if (!replyHeld) return;
  replyHeld = false;
  module_link::ReplyRequest request{};
  request.header = module_link::Header{module_link::Kind::kReply, 0};
  request.size = heldReplySize;
  SendPacket(&request, sizeof request, heldReply, heldReplySize);
}

size_t ReceiveFromSocket(int* fd);

// One packet from the kernel into `incoming`; its size.
size_t ReceivePacket(int* fd) {
  if (!HasLane()) return ReceiveFromSocket(fd);
  for (;;) {
    size_t size = 0;
    uint32_t flags = 0;
    switch (FromKernel().Pop(incoming, sizeof incoming, &size, &flags)) {
      case link_ring::RingConsumer::Result::kPacket:
        // Shared memory cannot carry a descriptor. The lane packet only marks the place in the
        // order, and the real packet with its descriptor is read from the socket.
        if ((flags & link_ring::kDescriptorOnSocket) != 0) return ReceiveFromSocket(fd);
        if (fd != nullptr) *fd = -1;
        return size;
      case link_ring::RingConsumer::Result::kCorrupt:
        KernelGone();
      case link_ring::RingConsumer::Result::kEmpty:
        if (!FromKernel().WaitForPacket(kAliveCheckNanos)) EndIfKernelGone();
        break;
    }
  }
}

size_t ReceiveFromSocket(int* fd) {
  iovec data{incoming, sizeof incoming};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t received = 0;
  do {
    // The flag sets close-on-exec on a passed descriptor as it arrives, so it cannot leak into a
    // program started meanwhile.
    received = recvmsg(LinkFd(), &header, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  if (received <= 0) KernelGone();
  int passed = -1;
  for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr;
       message = CMSG_NXTHDR(&header, message)) {
    if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&passed, CMSG_DATA(message), sizeof passed);
    }
  }
  if (fd != nullptr) {
    *fd = passed;
  } else if (passed >= 0) {
    // The caller did not ask for a descriptor, so it is closed here instead of leaking.
    close(passed);
  }
  return static_cast<size_t>(received);
}

// Keeps the packet in `incoming` for after the entry if it is a delivery sent
// ahead; the kernel sends at most one.
bool HoldIfDeliveryAhead(size_t size) {
  module_link::Header header{};
  // Without a lane, or with one delivery already kept, the packet is left to Request, which ends
  // the process on anything but an answer.
  if (deliveryAhead || !HasLane() || size < sizeof header) return false;
  std::memcpy(&header, incoming, sizeof header);
  if (header.kind != module_link::Kind::kDeliver) return false;
  std::memcpy(deliveryAheadBytes, incoming, size);
  deliveryAheadSize = size;
  deliveryAhead = true;
  return true;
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
  // A Reply the module made earlier must reach the kernel before this request does.
  SendHeldReply();
  SendPacket(record, recordSize, bytes, byteCount);
  WakeKernel();
  size_t size = ReceivePacket(fd);
  while (HoldIfDeliveryAhead(size)) size = ReceivePacket(fd);
  if (size < sizeof answer) KernelGone();
  std::memcpy(&answer, incoming, sizeof answer);
  if (answer.header.kind != module_link::Kind::kAnswer) KernelGone();
  const size_t carried = size - sizeof answer;
  // The size is cut to what the packet carries and then to the caller's room. A claim of 100 with
  // 60 bytes carried and a capacity of 40 copies 40, and the caller sees 40.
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
  WakeKernel();
}

void Post(const void* record, size_t recordSize, const void* bytes, size_t byteCount,
          bool withNextPacket) {
  if (LinkFd() < 0) return;
  SendHeldReply();
  if (withNextPacket && HasLane()) {
    // The lane holds it until the kernel is woken for the next packet.
    PutOnLane(record, recordSize, bytes, byteCount);
    return;
  }
  // On the socket the outbox may keep the packet for the next send; if HoldPacket refuses, it goes
  // at once.
  if (withNextPacket && HoldPacket(record, recordSize, bytes, byteCount)) return;
  SendPacket(record, recordSize, bytes, byteCount);
  WakeKernel();
}

void HoldReply(const void* bytes, size_t size) {
  if (LinkFd() < 0) return;
  SendHeldReply();  // the kernel refuses a second one; it still goes, in order
  std::memcpy(heldReply, bytes, size);
  heldReplySize = static_cast<uint32_t>(size);
  replyHeld = true;
}

void EndEntry() {
  if (LinkFd() < 0) return;
  module_link::ReplyRequest done{};
  done.header = module_link::Header{module_link::Kind::kEntryDone, 0};
  // Without a reply only the header is sent. With one, the full record and the reply's bytes share
  // the packet, which saves a separate send.
  if (!replyHeld) {
    SendPacket(&done.header, sizeof done.header, nullptr, 0);
  } else {
    replyHeld = false;
    done.size = heldReplySize;
    done.hasReply = 1;
    SendPacket(&done, sizeof done, heldReply, heldReplySize);
  }
  WakeKernel();
}

module_link::Kind WaitForKernel(module_link::Delivery& delivery, uint8_t* message) {
  for (;;) {
    size_t size = 0;
    // A delivery that Request read early is older than anything still on the lane, so it comes
    // first. It is copied back into `incoming` to pass the same checks as a fresh packet.
    if (deliveryAhead) {
      deliveryAhead = false;
      size = deliveryAheadSize;
      std::memcpy(incoming, deliveryAheadBytes, size);
    } else {
      size = ReceivePacket(nullptr);
    }
    module_link::Header header{};
    if (size < sizeof header) KernelGone();
    std::memcpy(&header, incoming, sizeof header);
    if (header.kind == module_link::Kind::kQuit) return header.kind;
    if (header.kind != module_link::Kind::kDeliver || size < sizeof delivery) KernelGone();
    std::memcpy(&delivery, incoming, sizeof delivery);
    const size_t carried = size - sizeof delivery;
    // The stated size must match the bytes carried exactly. `message` has no size argument, so the
    // caller must provide room for kMaxMessageSize bytes.
    if (delivery.size != carried || carried > kernel::kMaxMessageSize) KernelGone();
    std::memcpy(message, incoming + sizeof delivery, carried);
    return header.kind;
  }
}

}  // namespace runtime
