#pragma once
// The page's door: one thread that accepts every connection and holds it
// until a whole request head has arrived, and only then hands it to a worker.
// A client that sends slowly, or nothing at all, costs a descriptor and no
// worker, and is closed at its deadline; the workers answer whole requests
// only, so no number of slow clients freezes the page.
//
// 1. Accept: at most `mostConnections` at once (beyond that a refused one
//    that lingers is ended to make room, or else the new one is closed at
//    once) and `mostPerClient` from one address (beyond that it is answered
//    503 and closed).
// 2. Wait for the head: the first byte within `idle`, the rest within `head`
//    of it; a head over kLargestRequestHead is answered 431.
// 3. Hand off: the connection leaves the gate until the worker gives it back
//    (Return: keep-alive, back to 2) or ends it (Close).
// A refused connection lingers up to `linger`, its input read and dropped,
// so that the client reads the answer before the close; it no longer counts
// against its client.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace web {

struct GateLimits {
  size_t mostConnections = 256;
  int mostPerClient = 64;
  std::chrono::milliseconds idle{5000};
  std::chrono::milliseconds head{5000};
  std::chrono::milliseconds linger{1000};
};

class ConnectionGate {
 public:
  using Clock = std::chrono::steady_clock;
  using Handoff = std::function<void(int fd)>;
  using Log = std::function<void(const std::string& line)>;

  // `answerHeaders`: header lines ("Name: value\r\n") every refusal carries.
  ConnectionGate(GateLimits limits, std::string answerHeaders, Handoff handoff, Log log);
  ~ConnectionGate();  // closes what it still holds; the workers must be done
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Serves `listenFd` in the calling thread until Stop.
  void Run(int listenFd);
  // From any thread: Run returns within a moment; connections given back
  // after it are closed.
  void Stop();
  // A worker is done with one request and keeps the connection open.
  void Return(int fd);
  // A worker ends the connection.
  void Close(int fd);
  // A worker ends the connection after an answer the client may still be
  // sending a request body to: its input is read and dropped until the
  // client closes or `linger` passes, so that the close cannot reset the
  // connection before the client has read the answer.
  void Linger(int fd);

 private:
  enum class Phase { kWaiting, kBusy, kLingering };
  struct Connection {
    std::string client;
    Phase phase = Phase::kWaiting;
    Clock::time_point deadline;
    bool started = false;  // a byte of the request has come
  };
  using Table = std::unordered_map<int, Connection>;

  void AcceptWaiting(int listenFd);
  void Admit(int fd, const std::string& client);
  void OnReadable(int fd, std::vector<int>* handoffs);
  void PeekHead(Table::iterator entry, std::vector<int>* handoffs);
  void Drain(Table::iterator entry);
  void ExpireDeadlines();
  void RefuseLocked(Table::iterator entry, int status, const std::string& reason);
  void LingerLocked(Table::iterator entry);
  void CloseLocked(Table::iterator entry);
  void Uncount(const std::string& client);
  // Makes room for a new connection by ending a refused one; false if none.
  bool DropALingering();
  void Watch(int fd);
  void CloseEverything();

  const GateLimits limits_;
  const std::string answerHeaders_;
  const Handoff handoff_;
  const Log log_;
  std::atomic<bool> stopping_{false};
  int epoll_ = -1;
  int wake_ = -1;
  std::vector<char> peekBuffer_;

  std::mutex mutex_;  // guards everything below
  bool running_ = false;
  Table connections_;
  std::unordered_map<std::string, int> perClient_;
};

}  // namespace web
