#pragma once
// kineta's web page: the Live view of a running session and the Runs view of
// the storage folder, served by cpp-httplib.
//
// Threads: the kernel's event loop is single-threaded, holds no locks and must
// never wait, so the server runs in threads of its own (one that accepts, a
// pool that answers). The only thing the loop shares with them is the
// LiveFeed's lock-free ring; a slow or stalled client blocks at most its own
// worker, up to the write timeout, and skips frames of its own.
//
// Strict and read-only: GET (and HEAD) only; the page's fixed files, the
// runs' JSON and CSV, a data file of the data folder by plain name (no "..",
// no encoded slash, no symlink) and the journal. Anything else is a 4xx with
// one log line on stderr. Bound to the loopback address, requests must name it
// in their Host header too, so another site's page cannot reach it through a
// name that resolves here.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "web/live_feed.h"
#include "web/page_assets.h"
#include "web/runs_catalog.h"
#include "web/web_address.h"

namespace httplib {
class DataSink;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace web {

struct WebSettings {
  WebAddress address;
  std::string storageDir;
  std::string pageFolder;
  LiveFeed* live = nullptr;  // null: no session, the Runs view only
};

class WebServer {
 public:
  // Clients that read slower than this lose their stream.
  static constexpr int kWriteTimeoutSeconds = 2;
  // Live streams at once; each holds a worker while it is open.
  static constexpr int kMostStreams = 12;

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

 private:
  void AddRoutes();
  bool HostAllowed(const httplib::Request& request) const;
  // One turn of a live stream: the frames that came, a note when the runs
  // changed, or a keep-alive. False ends the stream.
  struct StreamCursor;
  bool StreamTurn(StreamCursor& cursor, httplib::DataSink& sink);
  // The file name that follows `prefix` in the raw request target.
  [[nodiscard]] static bool NameAfter(const std::string& prefix, const httplib::Request& request,
                                      std::string* name);
  void LogRefused(const httplib::Request& request, const httplib::Response& response) const;
  std::string RunsSignature() const;

  WebSettings settings_;
  PageAssets assets_;
  RunsCatalog catalog_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> streams_{0};
};

}  // namespace web
