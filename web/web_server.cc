#include "web/web_server.h"

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "web/background_priority.h"
#include "web/data_file_name.h"
#include "web/frame_cursor_param.h"
#include "web/live_json.h"

namespace web {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLargestRequestBody = 4096;  // GET needs none
constexpr size_t kSpareWorkers = 4;           // for pages and data while streams are open
constexpr size_t kFramesPerEvent = 64;
constexpr auto kStreamWait = std::chrono::milliseconds(100);
constexpr auto kRunsCheckPeriod = std::chrono::seconds(1);
constexpr size_t kLoggedTargetLength = 160;

const std::string kJsonType = "application/json";
const std::string kTextType = "text/plain; charset=utf-8";

// A request target as a log line may show it: no control bytes, bounded.
std::string Printable(const std::string& text) {
  std::string out;
  for (const unsigned char c : text.substr(0, kLoggedTargetLength)) {
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return text.size() > kLoggedTargetLength ? out + "..." : out;
}

void Fail(httplib::Response& response, int status, const std::string& why) {
  response.status = status;
  response.set_content(why + "\n", kTextType);
}

void Attach(httplib::Response& response, const std::string& bytes, const std::string& type,
            const std::string& fileName) {
  response.set_content(bytes, type);
  response.set_header("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
}

}  // namespace

// What a stream has sent so far.
struct WebServer::StreamCursor {
  uint64_t after = 0;
  std::string runs;
  Clock::time_point runsCheckedAt{};
};

WebServer::WebServer(WebSettings settings)
    : settings_(std::move(settings)), catalog_(settings_.storageDir) {}

WebServer::~WebServer() {
  Stop();
}

std::string WebServer::Url() const {
  const std::string& host = settings_.address.host;
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port_) + "/";
}

bool WebServer::Start(std::string* error) {
  std::string missing;
  if (!assets_.Load(settings_.pageFolder, &missing)) {
    *error = "the web page's files are missing (" + missing + ")";
    return false;
  }
  server_ = std::make_unique<httplib::Server>();
  server_->new_task_queue = [] {
    return new httplib::ThreadPool(static_cast<size_t>(kMostStreams) + kSpareWorkers);
  };
  server_->set_write_timeout(kWriteTimeoutSeconds, 0);
  server_->set_payload_max_length(kLargestRequestBody);
  AddRoutes();
  const std::string& host = settings_.address.host;
  if (settings_.address.port == 0) {
    port_ = server_->bind_to_any_port(host);
  } else if (server_->bind_to_port(host, settings_.address.port)) {
    port_ = settings_.address.port;
  } else {
    port_ = -1;
  }
  if (port_ <= 0) {
    *error = "cannot listen on " + host + ":" + std::to_string(settings_.address.port) +
             " (in use, or not an address of this machine)";
    server_.reset();
    return false;
  }
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    LowerThisThreadsPriority();  // the worker pool, made inside the listen, inherits it
    (void)server_->listen_after_bind();
    ended->store(true);
  });
  // A stop before the thread listens would be lost, and the join never end.
  while (!server_->is_running() && !ended->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void WebServer::Stop() {
  if (!server_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

bool WebServer::HostAllowed(const httplib::Request& request) const {
  if (!IsLoopback(settings_.address.host) || !request.has_header("Host")) return true;
  const std::string port = ":" + std::to_string(port_);
  const std::string host = request.get_header_value("Host");
  return host == "127.0.0.1" + port || host == "localhost" + port || host == "[::1]" + port;
}

void WebServer::LogRefused(const httplib::Request& request,
                           const httplib::Response& response) const {
  if (response.status < 400) return;
  const std::string line = "kineta web: " + std::to_string(response.status) + " " +
                           Printable(request.method) + " " + Printable(request.target) + " from " +
                           request.remote_addr + "\n";
  // One write: the line never interleaves with the loop's own output.
  (void)!::write(2, line.data(), line.size());
}

void WebServer::AddRoutes() {
  httplib::Server& server = *server_;
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") {
          response.set_header("Allow", "GET, HEAD");
          Fail(response, 405, "read-only: only GET and HEAD");
          return httplib::Server::HandlerResponse::Handled;
        }
        if (!HostAllowed(request)) {
          Fail(response, 403, "the page is served under 127.0.0.1 or localhost only");
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    LogRefused(request, response);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) Fail(response, response.status, "not served here");
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                  std::exception_ptr) { Fail(response, 500, "internal error"); });

  for (const char* path : {"/", "/app.js", "/style.css", "/chart.js"}) {
    server.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
      const PageAsset* asset = assets_.Find(request.path);
      if (asset == nullptr) return Fail(response, 404, "no such page file");
      response.set_content(asset->bytes, asset->contentType);
    });
  }
  server.Get("/api/session", [this](const httplib::Request&, httplib::Response& response) {
    const nlohmann::json session = {{"live", settings_.live != nullptr},
                                    {"joints", JointNamesJson()},
                                    {"storage", settings_.storageDir}};
    response.set_content(session.dump(), kJsonType);
  });
  server.Get("/api/live", [this](const httplib::Request&, httplib::Response& response) {
    if (settings_.live == nullptr) return Fail(response, 404, "no session runs here");
    const auto frames =
        settings_.live->History().After(0, LiveHistory::kKeptFrames, std::chrono::milliseconds(0));
    response.set_content(LiveBatchJson(frames, settings_.live->Dropped()).dump(), kJsonType);
  });
  server.Get("/api/events", [this](const httplib::Request& request, httplib::Response& response) {
    auto cursor = std::make_shared<StreamCursor>();
    if (request.has_param("after") &&
        !ParseFrameCursor(request.get_param_value("after"), &cursor->after)) {
      return Fail(response, 400, "after= takes a frame number");
    }
    if (streams_.fetch_add(1) >= kMostStreams) {
      streams_.fetch_sub(1);
      return Fail(response, 503, "too many live streams open");
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](size_t, httplib::DataSink& sink) { return StreamTurn(*cursor, sink); },
        [this](bool) { streams_.fetch_sub(1); });
  });
  server.Get("/api/runs", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(catalog_.ListJson().dump(), kJsonType);
  });
  server.Get("/api/runs.csv", [this](const httplib::Request&, httplib::Response& response) {
    Attach(response, catalog_.ListCsv(), "text/csv; charset=utf-8", "runs.csv");
  });
  server.Get(R"(/api/runs/(.+))",
             [this](const httplib::Request& request, httplib::Response& response) {
               std::string name;
               CatalogedRun run;
               if (!NameAfter("/api/runs/", request, &name))
                 return Fail(response, 400, "not a file name");
               if (!catalog_.Find(name, &run))
                 return Fail(response, 404, "no data file of that name");
               response.set_content(RunsCatalog::RunJson(run).dump(), kJsonType);
             });
  server.Get(R"(/files/(.+))",
             [this](const httplib::Request& request, httplib::Response& response) {
               std::string name;
               std::string bytes;
               if (!NameAfter("/files/", request, &name))
                 return Fail(response, 400, "not a file name");
               if (!catalog_.ReadDataFile(name, &bytes))
                 return Fail(response, 404, "no data file of that name");
               Attach(response, bytes, kTextType, name);
             });
  server.Get("/journal", [this](const httplib::Request&, httplib::Response& response) {
    std::string bytes;
    if (!catalog_.ReadJournal(&bytes)) return Fail(response, 404, "no journal yet");
    Attach(response, bytes, kTextType, fs::path(catalog_.JournalPath()).filename().string());
  });
}

bool WebServer::NameAfter(const std::string& prefix, const httplib::Request& request,
                          std::string* name) {
  // The raw target, not the decoded path: an encoded "/" must not become one.
  const std::string& target = request.target;
  if (target.compare(0, prefix.size(), prefix) != 0) return false;
  return ParseDataFileName(std::string_view(target).substr(prefix.size()), name);
}

bool WebServer::StreamTurn(StreamCursor& cursor, httplib::DataSink& sink) {
  std::string events;
  if (settings_.live != nullptr) {
    if (settings_.live->History().Closed()) return false;
    const auto frames = settings_.live->History().After(cursor.after, kFramesPerEvent, kStreamWait);
    if (!frames.empty()) {
      cursor.after = frames.back().frame;
      events +=
          "event: live\ndata: " + LiveBatchJson(frames, settings_.live->Dropped()).dump() + "\n\n";
    }
  } else {
    std::this_thread::sleep_for(kStreamWait);
  }
  if (Clock::now() - cursor.runsCheckedAt >= kRunsCheckPeriod) {
    cursor.runsCheckedAt = Clock::now();
    std::string signature = RunsSignature();
    if (signature != cursor.runs) {
      cursor.runs = std::move(signature);
      events += "event: runs\ndata: {}\n\n";
    }
  }
  if (events.empty()) events = ": idle\n\n";  // also finds a client that has gone
  return sink.write(events.data(), events.size());
}

std::string WebServer::RunsSignature() const {
  std::string signature;
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator(settings_.storageDir + "/KINETA/MW/DATA/P", error)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    signature += entry.path().filename().string() + ":" + std::to_string(info.st_size) + ":" +
                 std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                 ";";
  }
  struct stat journal {};
  if (::stat(catalog_.JournalPath().c_str(), &journal) == 0) {
    signature += "journal:" + std::to_string(journal.st_size);
  }
  return signature;
}

}  // namespace web
