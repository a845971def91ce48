/*
 * Pairs non-blocking socket calls with poll, so that waits take their length from the connection's
 * deadlines. read and write try the call first and turn to is_readable or is_writable only when
 * the socket has no data or no room, then try again. A wait that runs out makes the transfer
 * return -1.
 */
#include "web/socket_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace web {
namespace {

bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd entry{fd, events, 0};
  // poll takes a negative timeout as no limit, so a deadline already past becomes 0, a look
  // without waiting.
  const int waitMs = static_cast<int>(std::max<int64_t>(0, timeout.count()));
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  // A hang-up or error counts as ready, so that the recv or send that follows reports it.
  return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

}  // namespace

// For a family other than IPv4 and IPv6, `ip` becomes empty and `port` is left alone, so callers
// set it beforehand.
void SocketAddressText(const sockaddr_storage& address, std::string* ip, int* port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    (void)inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    *port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    (void)inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    *port = ntohs(v6->sin6_port);
  }
  *ip = text;
}

bool SocketStream::is_readable() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(readDeadline_ - Clock::now());
  return WaitFor(fd_, POLLIN, left);
}

bool SocketStream::is_writable() const {
  auto wait = writeTimeout_;
  if (answerDeadline_ != Clock::time_point::max()) {
    const auto now = Clock::now();
    if (now >= answerDeadline_) return false;
    // The cast drops fractions of a millisecond, so one is added: 0.4 ms left gives a wait of 1
    // ms, not 0.
    wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                              answerDeadline_ - now + std::chrono::milliseconds(1)));
  }
  return WaitFor(fd_, POLLOUT, wait);
}

ssize_t SocketStream::read(char* ptr, size_t size) {
  while (true) {
    const ssize_t got = ::recv(fd_, ptr, size, MSG_DONTWAIT);
    if (got >= 0 || (errno != EAGAIN && errno != EINTR)) return got;
    if (errno == EAGAIN && !is_readable()) return -1;
  }
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
  if (answerDeadline_ != Clock::time_point::max() && Clock::now() >= answerDeadline_) return -1;
  while (true) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by default
    // ends the process. The count returned may be less than `size`.
    const ssize_t sent = ::send(fd_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0 || (errno != EAGAIN && errno != EINTR)) return sent;
    if (errno == EAGAIN && !is_writable()) return -1;
  }
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // When the lookup fails, the port stays 0 and `ip` keeps what the caller passed.
  port = 0;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    SocketAddressText(address, &ip, &port);
  }
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  port = 0;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    SocketAddressText(address, &ip, &port);
  }
}

}  // namespace web
