/*
 * Holds the page's connections while they wait for a request, so that a worker is occupied only
 * once a whole request head has arrived. Run's thread accepts sockets, peeks at their input
 * through epoll, expires deadlines and hands ready descriptors to the handoff callback. A
 * handed-off connection is busy until it comes back through Return, Linger or Close. The mutex
 * guards the connection table, the counts for each client and running_; methods named Locked, and
 * the helpers they use, expect it held.
 */
#include "web/connection_gate.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <thread>

#include "web/request_head.h"
#include "web/socket_stream.h"

namespace web {
namespace {

constexpr int kEventsPerWait = 64;
constexpr int kTickMs = 100;  // deadlines are kept to within this
constexpr auto kOutOfDescriptorsPause = std::chrono::milliseconds(10);
// Edge-triggered, so bytes that were peeked at but left in the socket do not wake the loop again
// until more arrive.
constexpr uint32_t kReadEdges = EPOLLIN | EPOLLRDHUP | EPOLLET;
// A connection's send buffer, fixed: a client that stops reading holds at
// most this much of the machine's memory, and its writes wait (and time out)
// once it is full, instead of the buffer growing to megabytes first.
constexpr int kSendBufferBytes = 256 * 1024;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Refused";
  }
}

// The extra headers go directly before the blank line, so each of them must bring its own line
// ending.
std::string CannedAnswer(int status, const std::string& why, const std::string& headers) {
  const std::string body = why + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

std::string PeerAddress(const sockaddr_storage& address) {
  std::string ip;
  int port = 0;
  SocketAddressText(address, &ip, &port);
  return ip;
}

std::string Seconds(std::chrono::milliseconds span) {
  const long long ms = span.count();
  // 2000 ms reads "2 s", while 1500 ms stays "1500 ms" instead of being cut to 1 s.
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

ConnectionGate::ConnectionGate(GateLimits limits, std::string answerHeaders, Handoff handoff,
                               Log log)
    : limits_(limits),
      answerHeaders_(std::move(answerHeaders)),
      handoff_(std::move(handoff)),
      log_(std::move(log)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      peekBuffer_(kLargestRequestHead) {}

ConnectionGate::~ConnectionGate() {
  // Closes busy connections as well, so no worker may still be using one when the gate is
  // destroyed.
  CloseEverything();
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
}

void ConnectionGate::Run(int listenFd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // If Stop came before Run, this stays false and the loop below is never entered.
    running_ = !stopping_.load();
  }
  epoll_event listen{};
  listen.events = EPOLLIN;
  listen.data.fd = listenFd;
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = wake_;
  if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listenFd, &listen) != 0 ||
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake) != 0) {
    log_("kineta web: cannot watch the page's connections; it stops answering");
    stopping_ = true;
  }
  epoll_event events[kEventsPerWait];
  std::vector<int> handoffs;
  while (!stopping_.load()) {
    // The timeout makes deadlines run even without traffic. On an error the count is negative and
    // the event loop is skipped.
    const int count = ::epoll_wait(epoll_, events, kEventsPerWait, kTickMs);
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listenFd) {
        AcceptWaiting(listenFd);
      } else if (fd != wake_) {
        // The wake descriptor needs no handling: its event only ends the wait, so that stopping_
        // is tested again.
        OnReadable(fd, &handoffs);
      }
    }
    ExpireDeadlines();
    // Outside the lock: a worker may give a connection back at once.
    for (const int fd : handoffs) handoff_(fd);
    handoffs.clear();
  }
  (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, listenFd, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared under the lock, so a worker that gives a connection back from now on has it closed
  // instead of watched. Busy ones stay in the table until then.
  running_ = false;
  for (auto entry = connections_.begin(); entry != connections_.end();) {
    // Taken first because CloseLocked erases the entry.
    auto next = std::next(entry);
    if (entry->second.phase != Phase::kBusy) CloseLocked(entry);
    entry = next;
  }
}

void ConnectionGate::Stop() {
  // Set before the write, so that the loop finds it true when it wakes.
  stopping_ = true;
  const uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void ConnectionGate::Return(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = connections_.find(fd);
  if (entry == connections_.end()) return;
  // With the loop ended, nothing would watch this connection or expire it.
  if (!running_) return CloseLocked(entry);
  Connection& connection = entry->second;
  connection.phase = Phase::kWaiting;
  // Puts the connection back on the idle limit; the head limit starts again with the next
  // request's first bytes.
  connection.started = false;
  connection.deadline = Clock::now() + limits_.idle;
  // A request already waiting (pipelined) is reported by the watch itself.
  Watch(fd);
}

void ConnectionGate::Close(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = connections_.find(fd);
  if (entry != connections_.end()) CloseLocked(entry);
}

void ConnectionGate::Linger(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = connections_.find(fd);
  if (entry == connections_.end()) return;
  if (!running_) return CloseLocked(entry);
  LingerLocked(entry);
}

void ConnectionGate::AcceptWaiting(int listenFd) {
  // Accepts until the backlog is empty, so listenFd must be non-blocking or the last accept4 would
  // hold up the loop.
  while (true) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
      Admit(fd, PeerAddress(address));
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Out of descriptors: the connection waits in the backlog; a pause keeps
    // the level-triggered listen from spinning meanwhile.
    if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(kOutOfDescriptorsPause);
    return;
  }
}

void ConnectionGate::Admit(int fd, const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A full table first gives up a lingering connection, which has already had its answer. Only
  // when there is none is the newcomer closed without a reply.
  if (connections_.size() >= limits_.mostConnections && !DropALingering()) {
    ::close(fd);
    log_("kineta web: a connection from " + client +
         " closed at once: " + std::to_string(limits_.mostConnections) + " connections are open");
    return;
  }
  int& fromClient = perClient_[client];
  const bool overLimit = fromClient >= limits_.mostPerClient;
  // Counted even when over the limit, because LingerLocked takes it off again: with a limit of 8,
  // a ninth connection raises the count to 9 and its refusal brings it back to 8.
  ++fromClient;
  Connection connection;
  connection.client = client;
  connection.deadline = Clock::now() + limits_.idle;
  const auto entry = connections_.emplace(fd, std::move(connection)).first;
  if (overLimit) {
    return RefuseLocked(entry, 503,
                        std::to_string(limits_.mostPerClient) + " connections from " + client +
                            " are open already");
  }
  Watch(fd);
}

void ConnectionGate::OnReadable(int fd, std::vector<int>* handoffs) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = connections_.find(fd);
  // A worker may have closed the connection after epoll_wait reported it.
  if (entry == connections_.end()) return;
  // Either may close the connection, and `entry` with it.
  if (entry->second.phase == Phase::kWaiting) {
    PeekHead(entry, handoffs);
  } else if (entry->second.phase == Phase::kLingering) {
    Drain(entry);
  }
}

void ConnectionGate::PeekHead(Table::iterator entry, std::vector<int>* handoffs) {
  const int fd = entry->first;
  // Peeking leaves the bytes in the socket, so the worker reads the request from its start. Each
  // call therefore scans the head from the beginning again.
  const ssize_t got = ::recv(fd, peekBuffer_.data(), peekBuffer_.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) return CloseLocked(entry);  // the client went, or the connection broke
  Connection& connection = entry->second;
  if (!connection.started) {
    connection.started = true;
    // Set once, at the first bytes, so a client that sends its head a byte at a time cannot extend
    // the limit.
    connection.deadline = Clock::now() + limits_.head;
  }
  switch (ScanRequestHead(std::string_view(peekBuffer_.data(), static_cast<size_t>(got)))) {
    case RequestHead::kComplete:
      // Busy connections have no deadline and, with the watch removed, raise no events, so the
      // loop leaves the descriptor to the worker.
      connection.phase = Phase::kBusy;
      (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      handoffs->push_back(fd);
      return;
    case RequestHead::kTooLarge:
      return RefuseLocked(
          entry, 431,
          "a request head takes at most " + std::to_string(kLargestRequestHead) + " bytes");
    case RequestHead::kPartial:
      return;
  }
}

void ConnectionGate::Drain(Table::iterator entry) {
  char dropped[4096];
  // The watch is edge-triggered, so input must be read until EAGAIN or no further event may come.
  // End of input or an error closes the connection.
  while (true) {
    const ssize_t got = ::recv(entry->first, dropped, sizeof dropped, MSG_DONTWAIT);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    return CloseLocked(entry);
  }
}

void ConnectionGate::ExpireDeadlines() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  for (auto entry = connections_.begin(); entry != connections_.end();) {
    auto next = std::next(entry);
    const Connection& connection = entry->second;
    // Busy connections are passed over, as their old deadline means nothing while a worker has
    // them.
    if (connection.phase != Phase::kBusy && connection.deadline <= now) {
      // A connection opened and left unused is routine (browsers open them
      // ahead); one that started a request and never finished it is not.
      if (connection.phase == Phase::kWaiting && connection.started) {
        log_("kineta web: closed a connection from " + connection.client +
             ": no whole request head within " + Seconds(limits_.head));
      }
      CloseLocked(entry);
    }
    entry = next;
  }
}

void ConnectionGate::RefuseLocked(Table::iterator entry, int status, const std::string& reason) {
  const int fd = entry->first;
  const std::string answer = CannedAnswer(status, reason, answerHeaders_);
  // A fresh socket's buffer takes the few hundred bytes whole; a client that
  // cannot take them loses them.
  (void)::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  // Logged before LingerLocked, which may erase the entry and its client name with it.
  log_("kineta web: " + std::to_string(status) + " to " + entry->second.client + ": " + reason);
  LingerLocked(entry);
}

void ConnectionGate::LingerLocked(Table::iterator entry) {
  // Only the sending side is shut and input is still read, because closing a TCP socket with
  // unread input can reset the connection and lose the answer before the client has read it.
  const int fd = entry->first;
  (void)::shutdown(fd, SHUT_WR);
  // On its way out, it no longer counts against its client.
  Uncount(entry->second.client);
  entry->second.phase = Phase::kLingering;
  entry->second.deadline = Clock::now() + limits_.linger;
  Watch(fd);
  // Comes last because it may close the connection and invalidate the entry. It follows Watch so
  // that input arriving after the drain is still reported.
  Drain(entry);
}

void ConnectionGate::CloseLocked(Table::iterator entry) {
  // A lingering connection left the count in LingerLocked; taking it off twice would let its
  // client exceed the limit.
  if (entry->second.phase != Phase::kLingering) Uncount(entry->second.client);
  ::close(entry->first);  // which also ends its watch
  connections_.erase(entry);
}

void ConnectionGate::Uncount(const std::string& client) {
  const auto count = perClient_.find(client);
  // Erasing at zero keeps the map from growing with every address that ever connected.
  if (count != perClient_.end() && --count->second <= 0) perClient_.erase(count);
}

// Takes the first lingering connection in table order, not the oldest. True means that a place is
// free.
bool ConnectionGate::DropALingering() {
  for (auto entry = connections_.begin(); entry != connections_.end(); ++entry) {
    if (entry->second.phase == Phase::kLingering) {
      CloseLocked(entry);
      return true;
    }
  }
  return false;
}

void ConnectionGate::Watch(int fd) {
  epoll_event event{};
  event.events = kReadEdges;
  event.data.fd = fd;
  // A handed-off connection left the epoll set and is added afresh. A refused one may still be in
  // it, and modifying it arms the watch again.
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0 && errno == EEXIST) {
    (void)::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
  }
}

void ConnectionGate::CloseEverything() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Closes without erasing, so the iteration stays valid; the table and the counts are emptied
  // together afterwards.
  for (const auto& [fd, connection] : connections_) ::close(fd);
  connections_.clear();
  perClient_.clear();
}

}  // namespace web
