/*
 * Carries whole packets between the kernel and one module, over the socket or, once UseLane has
 * found a lane, over its two rings. BeginRequest marks an answer as owed and SendAnswer clears
 * that mark, while deliveries and Quit leave it alone. Sends do not wait for room: a packet that
 * cannot go at once makes the send return false.
 */
#include "host/kernel/module_link.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace platform {

using module_link::Kind;

ssize_t ModuleLink::Receive(std::vector<uint8_t>& buffer) {
  // The room offered is the buffer's size, not its capacity, so the caller sizes it beforehand.
  // With nothing waiting, recv gives -1.
  return recv(process_.LinkFd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
}

void ModuleLink::UseLane() {
  link_ring::Layout* lane = process_.Lane();
  if (lane == nullptr) return;
  fromModule_.emplace(&lane->toKernel);
  toModule_.emplace(&lane->toModule);
}

// UseLane must have set up the rings first, since fromModule_ is dereferenced unchecked.
link_ring::RingConsumer::Result ModuleLink::ReceiveFromLane(std::vector<uint8_t>& buffer,
                                                            size_t* size) {
  uint32_t flags = 0;
  return fromModule_->Pop(buffer.data(), std::min(buffer.size(), module_link::kMaxPacket), size,
                          &flags);
}

bool ModuleLink::PeerClosed() const {
  // POLLRDHUP is reported only when asked for; POLLHUP and POLLERR come regardless. The zero
  // timeout makes this a mere look.
  pollfd link{process_.LinkFd(), POLLRDHUP, 0};
  if (poll(&link, 1, 0) != 1) return false;
  return (link.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool ModuleLink::BeginRequest(Kind kind) {
  // A refused request leaves the state as it was. After kEntryDone the state is kReady, so another
  // request may follow at once.
  if (state_ == State::kAnswerOwed) return false;
  state_ = WaitsForAnswer(kind) ? State::kAnswerOwed : State::kReady;
  return true;
}

bool ModuleLink::SendAnswer(module_link::Answer answer, const uint8_t* bytes, size_t size, int fd) {
  answer.header.kind = Kind::kAnswer;
  answer.size = static_cast<uint32_t>(size);
  // Set before sending, so the answer no longer counts as owed even if the send fails.
  state_ = State::kReady;
  // Descriptors can pass between processes only as a Unix socket's ancillary data, so an answer
  // with one takes the path below even when there is a lane.
  if (toModule_.has_value() && fd < 0) return SendPacket(&answer, sizeof answer, bytes, size);
  std::vector<uint8_t> packet(sizeof answer + size);
  std::memcpy(packet.data(), &answer, sizeof answer);
  if (size != 0) std::memcpy(packet.data() + sizeof answer, bytes, size);

  iovec data{packet.data(), packet.size()};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = SOL_SOCKET;
    message->cmsg_type = SCM_RIGHTS;
    message->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(message), &fd, sizeof fd);
  }
  // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE could end the kernel
  // process.
  if (sendmsg(process_.LinkFd(), &header, MSG_DONTWAIT | MSG_NOSIGNAL) !=
      static_cast<ssize_t>(packet.size())) {
    return false;
  }
  if (!toModule_.has_value()) return true;
  // The module reads its lane in order: this empty packet sends it to the socket.
  if (!toModule_->Push(nullptr, 0, nullptr, 0, link_ring::kDescriptorOnSocket)) {
    laneRefused_ = true;
    return false;
  }
  toModule_->WakeConsumer();
  return true;
}

bool ModuleLink::SendStatus(OStatus status) {
  module_link::Answer answer{};
  answer.status = status;
  return SendAnswer(answer, nullptr, 0);
}

bool ModuleLink::SendDelivery(OID from, Selector selector, const std::vector<uint8_t>& bytes,
                              bool callerWaits) {
  module_link::Delivery delivery{};
  delivery.header.kind = Kind::kDeliver;
  delivery.from = from;
  delivery.selector = selector;
  delivery.size = static_cast<uint32_t>(bytes.size());
  delivery.callerWaits = callerWaits ? 1 : 0;
  return SendPacket(&delivery, sizeof delivery, bytes.data(), bytes.size());
}

bool ModuleLink::SendQuit() {
  const module_link::Header quit{Kind::kQuit, 0};
  return SendPacket(&quit, sizeof quit, nullptr, 0);
}

bool ModuleLink::SendPacket(const void* record, size_t recordSize, const void* bytes, size_t size) {
  if (toModule_.has_value()) {
    // The module reads what it is sent before it asks for more, so a full lane
    // means a module that does not follow the protocol.
    if (!toModule_->Push(record, recordSize, bytes, size)) {
      laneRefused_ = true;
      return false;
    }
    toModule_->WakeConsumer();
    return true;
  }
  // Both parts leave as one packet, so the module never gets a record without its bytes. The casts
  // are needed because iovec holds non-const pointers; sendmsg only reads through them.
  iovec parts[2] = {{const_cast<void*>(record), recordSize}, {const_cast<void*>(bytes), size}};
  msghdr header{};
  header.msg_iov = parts;
  header.msg_iovlen = size == 0 ? 1 : 2;
  return sendmsg(process_.LinkFd(), &header, MSG_DONTWAIT | MSG_NOSIGNAL) ==
         static_cast<ssize_t>(recordSize + size);
}

}  // namespace platform
