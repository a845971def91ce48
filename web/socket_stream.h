#pragma once
// One connection as cpp-httplib's Stream, for a worker that answers one
// request on it. A read waits no later than the request's deadline (the head
// is already there when a worker gets the connection, so a read that waits is
// a client holding back its body); a write waits for room at most the write
// timeout, so a client that stops reading loses its answer, not a worker, and
// no write goes out after the answer's deadline, so a client that reads just
// fast enough to beat the write timeout cannot hold a worker either. A live
// stream, which has no end, lifts that deadline.

#include <httplib.h>

#include <chrono>

namespace web {

class SocketStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  SocketStream(int fd, Clock::time_point readDeadline, std::chrono::milliseconds writeTimeout,
               Clock::time_point answerDeadline)
      : fd_(fd),
        readDeadline_(readDeadline),
        writeTimeout_(writeTimeout),
        answerDeadline_(answerDeadline) {}

  void LiftAnswerDeadline() { answerDeadline_ = Clock::time_point::max(); }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return fd_; }

 private:
  int fd_;
  Clock::time_point readDeadline_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point answerDeadline_;
};

// The numeric address and port of a socket address, as a log line shows them.
void SocketAddressText(const sockaddr_storage& address, std::string* ip, int* port);

}  // namespace web
