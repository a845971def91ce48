// The page under clients that hold connections, send slowly, open hundreds
// of streams or send bad requests: it keeps answering, refuses what is beyond
// its bounds with a status, and frees what a client leaves behind. The bounds
// below are liveness checks with wide margins, not speed measurements.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "web/live_feed.h"
#include "web/page_assets.h"
#include "web/web_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A client speaking raw bytes, to send what a browser never would.
class RawClient {
 public:
  // `receiveBuffer` > 0 fixes the socket's receive buffer (no growing).
  explicit RawClient(int port, int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads until `text` has come, the server closes, or `patience` passes.
  bool ReadUntil(const std::string& text, milliseconds patience) {
    const auto until = Clock::now() + patience;
    while (received_.find(text) == std::string::npos) {
      if (!ReadSome(until)) return false;
    }
    return true;
  }
  // Whether the server closes the connection within `patience` (what it
  // sends before is kept).
  bool ClosedWithin(milliseconds patience) {
    const auto until = Clock::now() + patience;
    while (ReadSome(until)) {
    }
    return closed_;
  }
  // One read of at most `most` bytes, not kept: how many came (0 at the
  // end, -1 when none had come).
  ssize_t Take(size_t most) {
    std::string buffer(most, '\0');
    const ssize_t got = ::recv(fd_, buffer.data(), most, MSG_DONTWAIT);
    if (got == 0) closed_ = true;
    return got;
  }
  const std::string& Received() const { return received_; }
  std::string StatusLine() const { return received_.substr(0, received_.find("\r\n")); }

 private:
  bool ReadSome(Clock::time_point until) {
    if (closed_) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    pollfd entry{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

std::string Get(const std::string& target, const std::string& host = "127.0.0.1") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

class Overload : public ::testing::Test {
 protected:
  Overload() {
    char pattern[] = "/tmp/kineta-overload-XXXXXX";
    base_ = ::mkdtemp(pattern);
    fs::create_directories(base_ / "storage/KINETA/MW/DATA/P");
    fs::create_directories(base_ / "page");
    for (const std::string& file : web::PageAssetFiles()) {
      std::ofstream(base_ / "page" / file) << "/* " << file << " */";
    }
  }
  ~Overload() override {
    server.reset();
    fs::remove_all(base_);
  }

  void Start(web::GateLimits limits = {},
             std::chrono::milliseconds answerTime = milliseconds(10000)) {
    web::WebSettings settings;
    settings.address.port = 0;
    settings.storageDir = (base_ / "storage").string();
    settings.pageFolder = (base_ / "page").string();
    settings.live = &feed;
    settings.limits = limits;
    settings.answerTime = answerTime;
    server = std::make_unique<web::WebServer>(settings);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }
  int Port() const { return server->Port(); }
  fs::path PageFile(const char* name) const { return base_ / "page" / name; }

  web::LiveFeed feed;
  std::unique_ptr<web::WebServer> server;

 private:
  fs::path base_;
};

// The page as a browser asks for it, given one second.
void ExpectThePageWithinASecond(int port, const char* while_) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(1, 0);
  const auto start = Clock::now();
  const auto page = client.Get("/");
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  ASSERT_TRUE(page) << "no answer to / while " << while_ << ": "
                    << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200) << while_;
  EXPECT_LT(took.count(), 1000) << "/ took " << took.count() << " ms while " << while_;
}

TEST_F(Overload, TwentySlowConnectionsAndTwoHundredStreamsLeaveThePageAnswering) {
  Start();
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawClient>(Port()));
    ASSERT_TRUE(slow.back()->Send("GET / HTTP/1.1\r\nHo"));
  }
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 200; ++i) {
    streams.push_back(std::make_unique<RawClient>(Port()));
    ASSERT_TRUE(streams.back()->Connected()) << "connection " << i;
    (void)streams.back()->Send(Get("/api/events"));
  }
  int streaming = 0;
  int refused = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    ASSERT_TRUE(streams[i]->ReadUntil("\r\n", milliseconds(5000)))
        << "stream client " << i << " got no answer in 5 s";
    const std::string status = streams[i]->StatusLine();
    if (status == "HTTP/1.1 200 OK") ++streaming;
    if (status.rfind("HTTP/1.1 503 ", 0) == 0) ++refused;
  }
  EXPECT_EQ(streaming + refused, 200) << "each stream client gets its stream or a 503";
  EXPECT_LE(streaming, web::WebServer::kMostStreams);
  EXPECT_GT(streaming, 0);
  // The slow ones drip on, each still short of its head.
  for (auto& client : slow) ASSERT_TRUE(client->Send("st: 127.0"));
  ExpectThePageWithinASecond(Port(), "20 slow connections and the streams are open");
  for (auto& client : slow) EXPECT_FALSE(client->ClosedWithin(milliseconds(0)));
}

TEST_F(Overload, AnErrorAnswerEndsItsConnectionAtOnce) {
  Start();
  struct Case {
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {Get("/files/..%2Fsecret"), "400"},
      {Get("/files/" + std::string(9000, 'a')), "414"},
      {"GARBAGE\r\n\r\n", "400"},
      {"POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx", "405"},
      {Get("/api/runs", "attacker.example"), "403"},
      {Get("/api/events?after=x"), "400"},
      {Get("/nothing"), "404"},
  };
  for (const Case& c : cases) {
    RawClient client(Port());
    ASSERT_TRUE(client.Send(c.request));
    EXPECT_TRUE(client.ClosedWithin(milliseconds(2000)))
        << c.status << ": the connection was kept after the error";
    EXPECT_EQ(client.StatusLine().substr(9, 3), c.status) << client.StatusLine();
    EXPECT_NE(client.Received().find("Connection: close\r\n"), std::string::npos)
        << client.Received().substr(0, 400);
  }
  // A refused request whose body is still coming: a close on unread input
  // resets the connection, and the client fails to send its body instead of
  // reading the answer.
  const size_t body = 4 << 20;
  RawClient posting(Port());
  EXPECT_TRUE(posting.Send("POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                           std::to_string(body) + "\r\n\r\n" + std::string(body, 'x')))
      << "the connection was reset under the body";
  EXPECT_TRUE(posting.ClosedWithin(milliseconds(3000)));
  EXPECT_EQ(posting.StatusLine(), "HTTP/1.1 405 Method Not Allowed");
  // A good answer keeps its connection for the next request.
  RawClient client(Port());
  ASSERT_TRUE(client.Send(Get("/api/session")));
  ASSERT_TRUE(client.ReadUntil("\"live\"", milliseconds(2000)));
  ASSERT_TRUE(client.Send(Get("/api/runs")));
  EXPECT_TRUE(client.ReadUntil("[]", milliseconds(2000))) << client.Received();
}

TEST_F(Overload, EveryAnswerCarriesTheContentPolicyAndNosniff) {
  Start();
  const std::string policy = std::string("Content-Security-Policy: ") + web::kContentSecurityPolicy;
  const auto expectHeaders = [&](const std::string& answer, const std::string& what) {
    EXPECT_NE(answer.find(policy + "\r\n"), std::string::npos) << what << "\n" << answer;
    EXPECT_NE(answer.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << what << "\n"
                                                                                     << answer;
  };
  for (const std::string target : {"/", "/app.js", "/favicon.ico", "/api/runs", "/nothing",
                                   "/files/a%2Fb", "/api/events?after=x"}) {
    RawClient client(Port());
    ASSERT_TRUE(client.Send(Get(target)));
    ASSERT_TRUE(client.ReadUntil("\r\n\r\n", milliseconds(2000))) << target;
    expectHeaders(client.Received(), target);
  }
  // The gate's own refusals: a head too large, and a client over its bound.
  RawClient large(Port());
  ASSERT_TRUE(large.Send("GET / HTTP/1.1\r\nX: " + std::string(20000, 'a')));
  ASSERT_TRUE(large.ReadUntil("\r\n\r\n", milliseconds(2000)));
  EXPECT_EQ(large.StatusLine(), "HTTP/1.1 431 Request Header Fields Too Large");
  expectHeaders(large.Received(), "431");
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < web::GateLimits{}.mostPerClient; ++i) {
    held.push_back(std::make_unique<RawClient>(Port()));
  }
  RawClient beyond(Port());
  ASSERT_TRUE(beyond.ReadUntil("\r\n\r\n", milliseconds(2000)));
  EXPECT_EQ(beyond.StatusLine(), "HTTP/1.1 503 Service Unavailable");
  expectHeaders(beyond.Received(), "503");
}

TEST_F(Overload, AClientBeyondItsConnectionsIsRefusedAndOnceOneClosesItIsServedAgain) {
  web::GateLimits limits;
  limits.mostPerClient = 8;
  Start(limits);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 8; ++i) held.push_back(std::make_unique<RawClient>(Port()));
  RawClient beyond(Port());
  ASSERT_TRUE(beyond.ClosedWithin(milliseconds(3000))) << "the ninth connection was kept";
  EXPECT_EQ(beyond.StatusLine(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(beyond.Received().find("8 connections from 127.0.0.1"), std::string::npos)
      << beyond.Received();
  held.pop_back();
  // The close reaches the gate within a moment.
  std::string status;
  for (int attempt = 0; attempt < 50 && status != "HTTP/1.1 200 OK"; ++attempt) {
    RawClient again(Port());
    ASSERT_TRUE(again.Send(Get("/api/session")));
    (void)again.ReadUntil("\r\n", milliseconds(2000));
    status = again.StatusLine();
    if (status != "HTTP/1.1 200 OK") std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
}

TEST_F(Overload, ConnectionsBeyondTheWholeBoundAreClosedAtOnce) {
  web::GateLimits limits;
  limits.mostConnections = 4;
  Start(limits);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(Port()));
  RawClient beyond(Port());
  EXPECT_TRUE(beyond.ClosedWithin(milliseconds(3000)));
  EXPECT_EQ(beyond.Received(), "");
}

// A client that reads an answer far larger than the socket's buffers just
// fast enough that no single write times out would hold its worker for as
// long as it likes; the answer's deadline ends it. A live stream has none.
TEST_F(Overload, AnAnswerReadTooSlowlyToEverFinishIsEndedAtItsDeadline) {
  const size_t size = 8 << 20;
  std::ofstream(PageFile("chart.min.js")) << std::string(size, 'x');
  Start({}, milliseconds(1000));
  RawClient reader(Port(), 64 * 1024);
  ASSERT_TRUE(reader.Send(Get("/chart.js")));
  // 64 KiB every 100 ms: 640 KiB a second, 13 s for the whole answer, and
  // never long enough between reads for a write to time out.
  const auto start = Clock::now();
  size_t taken = 0;
  bool ended = false;
  while (!ended && Clock::now() - start < std::chrono::seconds(20)) {
    const ssize_t got = reader.Take(64 * 1024);
    ended = got == 0;
    if (got > 0) taken += static_cast<size_t>(got);
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_TRUE(ended) << "the slow answer was never ended";
  EXPECT_LT(taken, size) << "the whole answer went out";
  RawClient stream(Port());
  ASSERT_TRUE(stream.Send(Get("/api/events")));
  ASSERT_TRUE(stream.ReadUntil("\r\n\r\n", milliseconds(2000)));
  EXPECT_FALSE(stream.ClosedWithin(milliseconds(2500))) << "a live stream was cut at the deadline";
}

TEST_F(Overload, AHeadThatNeverEndsAndAConnectionNeverUsedAreClosedAtTheirDeadlines) {
  web::GateLimits limits;
  limits.idle = milliseconds(300);
  limits.head = milliseconds(300);
  Start(limits);
  RawClient slow(Port());
  ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\nHost: 127"));
  RawClient unused(Port());
  RawClient kept(Port());
  ASSERT_TRUE(kept.Send(Get("/api/session")));
  ASSERT_TRUE(kept.ReadUntil("\"live\"", milliseconds(2000)));
  // Wide margins: the deadlines are 300 ms, kept to within 100 ms.
  EXPECT_TRUE(slow.ClosedWithin(milliseconds(5000))) << "a head that never ended was kept";
  EXPECT_TRUE(unused.ClosedWithin(milliseconds(5000))) << "an unused connection was kept";
  EXPECT_TRUE(kept.ClosedWithin(milliseconds(5000))) << "an idle keep-alive connection was kept";
  ExpectThePageWithinASecond(Port(), "after the deadlines");
}

}  // namespace
