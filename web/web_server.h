#pragma once
// kineta's web page: the Live view of a running session and the Runs view of
// the storage folder, served by cpp-httplib.
//
// Threads: the kernel's event loop is single-threaded, holds no locks and must
// never wait, so the server runs in threads of its own, at a lower priority:
// the gate (ConnectionGate), which accepts and holds each connection until a
// whole request has come, and a pool of workers that answer whole requests.
// The only thing the loop shares with them is the LiveFeed's lock-free ring;
// a slow or stalled client blocks at most its own worker, up to the write
// timeout, and skips frames of its own. Live streams hold a worker each and
// are capped below the pool's size, so pages and data always find one.
//
// Strict: GET (and HEAD) read the page's fixed files, the runs' JSON and
// CSV, a data file of the data folder by plain name (no "..", no encoded
// slash, no symlink), the journal and the grids of the results folder. POST
// starts a test (/api/runs) or a grid (/api/grids), and only for the page's
// own user: the request must carry the access token (header or cookie) and,
// when it names an Origin, the page's own; --web-readonly turns POST off. A
// refusal (400, 403, 405, 413, 415, 429, 431, 503) is one line on stderr; a
// 404 is routine and says nothing. An error answer ends its connection.
// Requests must name the page in their Host header (HostAllowed), so another
// site's page cannot reach it through a name that resolves here. Every answer
// carries a Content-Security-Policy that lets the page load its own files
// only, nosniff, and no Referer (the page's address holds the token).

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "web/connection_gate.h"
#include "web/grid_results.h"
#include "web/host_check.h"
#include "web/live_feed.h"
#include "web/page_assets.h"
#include "web/refusal_log.h"
#include "web/runs_catalog.h"
#include "web/test_engine.h"
#include "web/test_queue.h"
#include "web/web_address.h"

namespace httplib {
class DataSink;
struct Request;
struct Response;
class ThreadPool;
}  // namespace httplib

namespace web {

struct WebSettings {
  WebAddress address;
  std::string storageDir;
  std::string pageFolder;
  LiveFeed* live = nullptr;  // null: no session, the Runs view only
  // --web-host: names besides the bound address and loopback ones that
  // requests may give as their Host, lower case.
  std::vector<std::string> hostNames;
  GateLimits limits;
  // A whole answer (a live stream's excepted) goes out within this, or the
  // connection is ended: a client must take it at a pace that finishes.
  std::chrono::milliseconds answerTime{10000};
  // What a state-changing request must carry (MakeAccessToken); empty: none
  // can be started.
  std::string token;
  bool readOnly = false;         // --web-readonly: tests cannot be started
  TestEngine* engine = nullptr;  // runs the page's tests; null: none can run
  std::string resultsDir;        // the grids' folder; empty: none
  // The robot the tests run on, as /api/config names it.
  std::string robot = "built-in";
  uint64_t seed = 1;
  std::string physics = "joints";
};

// The headers every answer carries (also the gate's own refusals).
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class WebServer {
 public:
  // Clients that read slower than this lose their stream.
  static constexpr int kWriteTimeoutSeconds = 2;
  // Live streams at once, from all clients; each holds a worker while it is
  // open, and one more is answered 503.
  static constexpr int kMostStreams = 12;
  // Workers beyond the streams', for pages and data while streams are open.
  static constexpr int kSpareWorkers = 4;

  explicit WebServer(WebSettings settings);
  ~WebServer();  // stops the server and joins its threads
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Loads the page, binds and starts serving; false with a one-line reason.
  [[nodiscard]] bool Start(std::string* error);
  void Stop();

  // The port bound (the one chosen when 0 was asked for).
  int Port() const { return port_; }
  std::string Url() const;
  // Url() with the access token, the address the operator opens.
  std::string UrlWithToken() const;

 private:
  class Router;
  void AddRoutes();
  void ServeRequest(int fd);
  bool HostAllowed(const httplib::Request& request) const;
  // One turn of a live stream: the frames that came, a note when the runs
  // changed, or a keep-alive. False ends the stream.
  struct StreamCursor;
  bool StreamTurn(StreamCursor& cursor, httplib::DataSink& sink);
  // The file name that follows `prefix` in the raw request target.
  [[nodiscard]] static bool NameAfter(const std::string& prefix, const httplib::Request& request,
                                      std::string* name);
  void LogRefused(const httplib::Request& request, const httplib::Response& response);
  // Whether a state-changing request may go on; the refusal written when not.
  bool WriteAllowed(const httplib::Request& request, httplib::Response& response) const;
  bool TokenGiven(const httplib::Request& request) const;
  void AddTestRoutes();
  void AddGridRoutes();
  void StartTest(const std::string& kind, const std::string& base, const TestQueue::Taken& taken,
                 TestQueue::Work work, httplib::Response& response);
  std::string RunsSignature() const;

  WebSettings settings_;
  PageAssets assets_;
  RunsCatalog catalog_;
  GridResults grids_;
  TestQueue tests_;
  RefusalLog log_;
  HostRule hostRule_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<ConnectionGate> gate_;
  std::unique_ptr<httplib::ThreadPool> workers_;  // made in the gate's thread
  std::thread thread_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> streams_{0};
};

}  // namespace web
