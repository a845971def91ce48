/*
 * Opens the TCP socket the page listens on. The numeric address is parsed first, which also
 * settles the family, then the socket gets its options, is bound and set listening, and is asked
 * for its port. On failure the caller gets -1 and a message, and no descriptor stays open.
 */
#include "web/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace web {
namespace {

constexpr int kBacklog = 128;

// Fills `storage` from a numeric address; false if it is none.
bool NumericSocketAddress(const WebAddress& address, sockaddr_storage* storage, socklen_t* length) {
  *storage = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(storage);
  if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(address.port));
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(storage);
  if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(address.port));
    *length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

std::string BindFailure(const WebAddress& address, int error) {
  const std::string where = address.host + ":" + std::to_string(address.port);
  if (error == EADDRINUSE) return "cannot listen on " + where + ": the port is in use";
  if (error == EADDRNOTAVAIL) {
    return "cannot listen on " + where + ": " + address.host + " is no address of this machine";
  }
  return "cannot listen on " + where + ": " + std::strerror(error);
}

int BoundPort(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Asking the socket gives the real port even when port 0 left the choice to the system.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return -1;
  if (bound.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
}

}  // namespace

int OpenListeningSocket(const WebAddress& address, int* port, std::string* error) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (!NumericSocketAddress(address, &storage, &length)) {
    *error = address.host + " is not a numeric address";
    return -1;
  }
  // Non-blocking, so an accept with nothing waiting returns at once; close-on-exec keeps the
  // descriptor out of programs started later.
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot open a socket: ") + std::strerror(errno);
    return -1;
  }
  // Lets a restart bind again while old connections linger in TIME_WAIT.
  const int yes = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // An IPv6 socket takes IPv6 only, so "::" does not claim the IPv4 port as well.
  if (storage.ss_family == AF_INET6) {
    (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  }
  // The message is built before close, which could change errno.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(fd, kBacklog) != 0) {
    *error = BindFailure(address, errno);
    ::close(fd);
    return -1;
  }
  *port = BoundPort(fd);
  // The caller now owns the descriptor.
  return fd;
}

}  // namespace web
