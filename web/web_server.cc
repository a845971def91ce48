/*
 * Serves the page's files, live frames, run catalog and grids over HTTP, and takes the requests
 * that start tests. Start loads the assets, opens the listening socket and runs the connection
 * gate in a thread; the gate hands connections to workers, where ServeRequest has the router
 * answer one request and then gives the connection back to the gate. A handler that runs before
 * the routes checks the host and, for methods other than GET and HEAD, the right to write.
 * Accepted tests go into a queue whose numbered events leave through the event stream, one
 * StreamTurn after another. Stop takes things down in an order that lets the workers finish before
 * what they use is freed.
 */
#include "web/web_server.h"

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "sim/joint_table.h"
#include "tuning/leg_joint.h"
#include "web/access_token.h"
#include "web/background_priority.h"
#include "web/data_file_name.h"
#include "web/frame_cursor_param.h"
#include "web/listening_socket.h"
#include "web/live_json.h"
#include "web/probe_runs.h"
#include "web/run_request.h"
#include "web/socket_stream.h"

namespace web {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLargestRequestBody = kLargestRunRequest;  // GET needs none
// The head is there when a worker starts; this bounds a body held back.
constexpr auto kRequestReadTime = std::chrono::seconds(1);
constexpr auto kWriteTimeout = std::chrono::seconds(WebServer::kWriteTimeoutSeconds);
constexpr size_t kFramesPerEvent = 64;
constexpr auto kStreamWait = std::chrono::milliseconds(100);
constexpr auto kRunsCheckPeriod = std::chrono::seconds(1);
constexpr size_t kLoggedTargetLength = 160;

const std::string kJsonType = "application/json";
const std::string kTextType = "text/plain; charset=utf-8";

// A request target as a log line may show it: no control bytes, bounded.
std::string Printable(const std::string& text) {
  std::string out;
  // Bytes outside printable ASCII become a percent sign and two hex digits, so a newline shows as
  // %0A and cannot begin a log line of its own. The bound counts input bytes: 160 of them can grow
  // to 480 characters, before the dots that mark a cut.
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

// An error answer also ends its connection: a client that sent one bad
// request holds nothing after it.
void Fail(httplib::Response& response, int status, const std::string& why) {
  response.status = status;
  response.set_content(why + "\n", kTextType);
  // set_header adds a line rather than replacing one, so the check keeps an answer from carrying
  // two Connection headers.
  if (status >= 400 && !response.has_header("Connection"))
    response.set_header("Connection", "close");
}

// A refusal of a state-changing request: JSON, which the page shows as it is.
void FailJson(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump() + "\n", "application/json");
  response.set_header("Connection", "close");
}

void Refuse(httplib::Response& response, int status, const std::string& why) {
  FailJson(response, status, {{"error", why}});
}

std::string Lower(std::string text) {
  // Changes ASCII letters only, whatever the locale; other bytes stay as they are.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// The request target without its query, for names read from the raw target.
std::string WithoutQuery(const std::string& target) {
  // Without a question mark find gives npos and the whole target is returned: /api/runs?x=1 and
  // /api/runs both give /api/runs.
  return target.substr(0, target.find('?'));
}

// The event's number is left out, as it serves only as the stream's cursor on this side. The error
// key is there only when a reason was noted.
nlohmann::json EventJson(const TestEvent& event) {
  nlohmann::json json = {
      {"kind", event.kind}, {"name", event.name}, {"state", TestStateName(event.state)}};
  if (!event.error.empty()) json["error"] = event.error;
  return json;
}

nlohmann::json TestJointsJson() {
  nlohmann::json joints = nlohmann::json::array();
  // The joints a test may step: the leg joints of the dialogue's menu.
  for (int index = 0; index < robot::kJointCount; ++index) {
    // Joints without an entry are skipped, so a place in this array need not be the robot's joint
    // index; the name identifies the joint.
    const tools::LegJoint* joint = tools::LegJointOfIndex(index);
    if (joint == nullptr) continue;
    const auto& g = joint->defaultGains;
    joints.push_back({{"name", joint->name},
                      {"min_deg", joint->minDeg},
                      {"max_deg", joint->maxDeg},
                      {"p", g[0]},
                      {"i", g[1]},
                      {"d", g[2]},
                      {"p_shift", g[3]},
                      {"i_shift", g[4]},
                      {"d_shift", g[5]}});
  }
  return joints;
}

void Attach(httplib::Response& response, const std::string& bytes, const std::string& type,
            const std::string& fileName) {
  response.set_content(bytes, type);
  // The name goes between the quotes unescaped, so it must hold no quote or line break.
  response.set_header("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
}

}  // namespace

// What a stream has sent so far.
struct WebServer::StreamCursor {
  // The number of the last live frame sent, or the one the client gave in after=; frames above it
  // come next.
  uint64_t after = 0;
  uint64_t testEvents = 0;  // the last test event sent
  std::string runs;
  Clock::time_point runsCheckedAt{};
};

// cpp-httplib's request handling, driven one request at a time by the
// workers on connections the gate hands over; its own accept loop is not
// used. Its "shutting down" test (the listening socket gone) is what ends the
// live streams at Stop.
class WebServer::Router : public httplib::Server {
 public:
  using httplib::Server::process_request;
  // Only the number is stored. The descriptor stays with WebServer, which closes it in Stop.
  void Open(int listenFd) { svr_sock_ = listenFd; }
  void Close() { svr_sock_ = INVALID_SOCKET; }
};

namespace {

// The status of the answer a worker's thread wrote last: an error ends the
// connection.
thread_local int lastStatus = 0;
// The connection a worker's thread answers on, for a live stream to lift its
// answer deadline.
thread_local SocketStream* currentStream = nullptr;

// The router's default headers as raw lines, for the gate. The two lists are written out
// separately, so a header changed here must be changed in Start too.
std::string AnswerHeaderLines() {
  return std::string("Content-Security-Policy: ") + kContentSecurityPolicy +
         "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
}

}  // namespace

WebServer::WebServer(WebSettings settings)
    : settings_(std::move(settings)),
      catalog_(settings_.storageDir),
      grids_(settings_.resultsDir) {}

WebServer::~WebServer() {
  Stop();
}

// The page routes answer this token parameter with a cookie, so opening the address once is enough
// for later requests. With no token set it is the plain address.
std::string WebServer::UrlWithToken() const {
  return settings_.token.empty() ? Url() : Url() + "?token=" + settings_.token;
}

std::string WebServer::Url() const {
  const std::string& host = settings_.address.host;
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port_) + "/";
}

// Both failures return before the router, the gate and the thread exist, so a Stop after a failed
// Start has only the test queue to end.
bool WebServer::Start(std::string* error) {
  std::string missing;
  if (!assets_.Load(settings_.pageFolder, &missing)) {
    *error = "the web page's files are missing (" + missing + ")";
    return false;
  }
  listenFd_ = OpenListeningSocket(settings_.address, &port_, error);
  if (listenFd_ < 0) return false;
  // Needs port_, so it comes after the socket is open.
  hostRule_ = HostRule{settings_.address.host, port_, settings_.hostNames};
  router_ = std::make_unique<Router>();
  router_->set_payload_max_length(kLargestRequestBody);
  // What the Keep-Alive header tells the client; the gate keeps to it.
  router_->set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(settings_.limits.idle).count());
  router_->set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"}});
  AddRoutes();
  router_->Open(listenFd_);
  // The first callback uses workers_, which is still empty here. The thread below fills it before
  // it runs the gate, and that order must stay.
  gate_ = std::make_unique<ConnectionGate>(
      settings_.limits, AnswerHeaderLines(),
      [this](int fd) { workers_->enqueue([this, fd] { ServeRequest(fd); }); },
      [this](const std::string& line) { log_.Write(line); });
  thread_ = std::thread([this] {
    LowerThisThreadsPriority();  // the workers, made here, inherit it
    // An open event stream holds its worker until it ends, so there is one worker for each stream
    // allowed and some spare ones that keep answering ordinary requests when the streams are full.
    workers_ = std::make_unique<httplib::ThreadPool>(static_cast<size_t>(kMostStreams) +
                                                     static_cast<size_t>(kSpareWorkers));
    gate_->Run(listenFd_);
    // Runs what is still queued and joins the workers, so once this thread has ended no
    // ServeRequest is under way. Connections still queued at Stop are closed unanswered, because
    // stopping_ is set by then.
    workers_->shutdown();
  });
  return true;
}

void WebServer::Stop() {
  // The tests end first, while the server still answers, so open streams can carry the failed
  // events of the dropped tests. The engine is interrupted because this call waits for the running
  // test.
  tests_.Stop([this] {
    if (settings_.engine != nullptr) settings_.engine->Interrupt();
  });
  // Empty when Start failed or never ran, or when Stop has run already, as it has when the
  // destructor calls it a second time.
  if (!router_) return;
  // The order matters. The flag turns away queued connections, the gate's stop lets Run return,
  // and closing the router ends the live streams, without which the join would wait on their
  // workers. ServeRequest uses the gate and the router, so they are freed only after the join. The
  // socket is closed last, since its number could otherwise be given to another file while still
  // in use here.
  stopping_ = true;
  gate_->Stop();
  router_->Close();
  if (thread_.joinable()) thread_.join();
  gate_.reset();
  workers_.reset();
  router_.reset();
  ::close(listenFd_);
  listenFd_ = -1;
}

// Answers one request on a worker's thread. Each way out hands the descriptor to the gate exactly
// once, to be closed, kept or lingered on, so nothing here may touch it afterwards.
void WebServer::ServeRequest(int fd) {
  if (stopping_.load()) return gate_->Close(fd);
  const auto now = SocketStream::Clock::now();
  // Two deadlines count from here: one for reading the request, one for the whole answer. The
  // event stream lifts the second, as it has no end of its own.
  SocketStream stream(fd, now + kRequestReadTime, kWriteTimeout, now + settings_.answerTime);
  bool closeAsked = false;
  // The thread has served other requests before. If this one ends before the logger notes a
  // status, 0 leads to Close below instead of an older request's 200 keeping the connection.
  lastStatus = 0;
  currentStream = &stream;
  const bool answered = router_->process_request(stream, false, closeAsked, nullptr);
  // Points at a local of this call, so it must not be left set for the thread's next request.
  currentStream = nullptr;
  // A connection is kept only after a complete answer below 400 when no close was asked for. A 200
  // with a close asked falls through to Close, and a 403 goes to Linger.
  if (answered && !closeAsked && lastStatus > 0 && lastStatus < 400) return gate_->Return(fd);
  // A refused request's body may still be coming; the answer must not be
  // lost to the reset that closing on unread input sends.
  if (answered && lastStatus >= 400) return gate_->Linger(fd);
  gate_->Close(fd);
}

bool WebServer::HostAllowed(const httplib::Request& request) const {
  // HTTP/1.0 clients may send none; a browser always does.
  if (!request.has_header("Host")) return true;
  return web::HostAllowed(hostRule_, request.get_header_value("Host"));
}

void WebServer::LogRefused(const httplib::Request& request, const httplib::Response& response) {
  // A 404 is routine: a browser asking for what a page usually has.
  if (response.status < 400 || response.status == 404) return;
  log_.Write("kineta web: " + std::to_string(response.status) + " " + Printable(request.method) +
             " " + Printable(request.target) + " from " + request.remote_addr);
}

void WebServer::AddRoutes() {
  Router& server = *router_;
  server.set_pre_routing_handler([this](const httplib::Request& request,
                                        httplib::Response& response) {
    // Comes before the method is looked at, so reads are covered too: a site whose name is made to
    // resolve to this machine still sends its own name as Host.
    if (!HostAllowed(request)) {
      Fail(response, 403,
           "this page answers to its own address, loopback names and the names given "
           "with --web-host only");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.method == "GET" || request.method == "HEAD") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    // A page that runs no tests takes nothing but reads.
    if (settings_.engine == nullptr) {
      response.set_header("Allow", "GET, HEAD");
      Fail(response, 405, "read-only: only GET and HEAD");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Anything that changes state is checked before its path is looked
    // at: a stranger learns nothing of what the page takes.
    if (!WriteAllowed(request, response)) return httplib::Server::HandlerResponse::Handled;
    // Compared as sent, without decoding: /api/runs?x=1 is taken, while /api/%72uns gets a 405.
    const std::string path = WithoutQuery(request.target);
    if (request.method != "POST" || (path != "/api/runs" && path != "/api/grids")) {
      // Allow names what the path does take: a DELETE of /api/runs is told GET, HEAD, POST, and a
      // POST to /journal is told GET, HEAD.
      response.set_header(
          "Allow", path == "/api/runs" || path == "/api/grids" ? "GET, HEAD, POST" : "GET, HEAD");
      Fail(response, 405, "not taken here: GET and HEAD, and POST to /api/runs and /api/grids");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The library calls this on the thread that writes the answer, which is how the status reaches
  // ServeRequest through the thread-local variable.
  server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    lastStatus = response.status;
    LogRefused(request, response);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // Fills in only answers without a text, such as the library's own 404 for an unknown path;
    // what a route has written stays.
    if (response.body.empty()) Fail(response, response.status, "not served here");
  });
  // The client gets this fixed text; what the exception says is not passed on.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                  std::exception_ptr) { Fail(response, 500, "internal error"); });

  for (const std::string& path : PageAssetPaths()) {
    server.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
      const PageAsset* asset = assets_.Find(request.path);
      // The library takes the registered path as a regular expression, in which a dot matches
      // other characters too, so a request can get here with a path that is not in the list.
      if (asset == nullptr) return Fail(response, 404, "no such page file");
      response.set_content(asset->bytes, asset->contentType);
      // The page opened from the address kineta printed: its later requests
      // carry the token by themselves. Only the right token is set, so a
      // link cannot plant another.
      if (request.has_param("token") &&
          TokenMatches(settings_.token, request.get_param_value("token"))) {
        // HttpOnly keeps the token from the page's scripts, and SameSite=Strict keeps the browser
        // from sending it with requests that other sites cause.
        response.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + settings_.token +
                                              "; Path=/; HttpOnly; SameSite=Strict");
        // This answer carries the token in its header, so no cache may keep it.
        response.set_header("Cache-Control", "no-store");
      }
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
    // With a wait of zero this answers at once with the frames kept, even if there are none yet.
    const auto frames =
        settings_.live->History().After(0, LiveHistory::kKeptFrames, std::chrono::milliseconds(0));
    response.set_content(LiveBatchJson(frames, settings_.live->Dropped()).dump(), kJsonType);
  });
  server.Get("/api/events", [this](const httplib::Request& request, httplib::Response& response) {
    auto cursor = std::make_shared<StreamCursor>();
    // A new stream starts after the newest test event. Where the tests stood before that is told
    // by /api/queue.
    cursor->testEvents = tests_.LastEventNumber();
    if (request.has_param("after") &&
        !ParseFrameCursor(request.get_param_value("after"), &cursor->after)) {
      return Fail(response, 400, "after= takes a frame number");
    }
    // Counting before comparing keeps two requests from both taking the last place: one is given
    // kMostStreams - 1 and stays, the other kMostStreams and takes its count back. A bad after= is
    // refused earlier, so it never holds a place.
    if (streams_.fetch_add(1) >= kMostStreams) {
      streams_.fetch_sub(1);
      return Fail(response, 503, "too many live streams open");
    }
    response.set_header("Cache-Control", "no-store");
    if (currentStream != nullptr) currentStream->LiftAnswerDeadline();
    // The provider runs after this handler has returned, so the cursor is shared with it rather
    // than a local. The library calls the last function when the answer is released, however the
    // stream ended, and that frees the place.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](size_t, httplib::DataSink& sink) { return StreamTurn(*cursor, sink); },
        [this](bool) { streams_.fetch_sub(1); });
  });
  server.Get("/api/runs", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(catalog_.ListJson().dump(), kJsonType);
  });
  server.Get("/api/probes", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(ProbeRunsJson(catalog_, settings_.storageDir).dump(), kJsonType);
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
  AddTestRoutes();
  AddGridRoutes();
}

bool WebServer::TokenGiven(const httplib::Request& request) const {
  // A missing or wrong header does not settle it: the cookie is still tried, in each Cookie line
  // the request has.
  if (request.has_header(kTokenHeader) &&
      TokenMatches(settings_.token, request.get_header_value(kTokenHeader))) {
    return true;
  }
  for (size_t n = 0; n < request.get_header_value_count("Cookie"); ++n) {
    if (TokenMatches(settings_.token,
                     CookieValue(request.get_header_value("Cookie", n), kTokenCookie))) {
      return true;
    }
  }
  return false;
}

// Writes the refusal itself when it returns false, so the caller only has to stop. The token is
// checked before origin and content type, so a request without it learns nothing about those.
bool WebServer::WriteAllowed(const httplib::Request& request, httplib::Response& response) const {
  if (settings_.readOnly) {
    Refuse(response, 403, "this page was started with --web-readonly: it starts no tests");
    return false;
  }
  if (!TokenGiven(request)) {
    Refuse(response, 403,
           "starting a test takes the page's token: open the address kineta printed at start "
           "(http://.../?token=...), or send it as the X-Kineta-Token header");
    return false;
  }
  // A browser names the page a request comes from; a page of another site
  // may not start anything, even in a browser that holds the cookie.
  if (request.has_header("Origin")) {
    const std::string origin = Lower(request.get_header_value("Origin"));
    const bool own =
        request.has_header("Host") && origin == "http://" + Lower(request.get_header_value("Host"));
    if (!own) {
      Refuse(response, 403,
             "a request from another site's page (Origin " +
                 Printable(request.get_header_value("Origin")) + ")");
      return false;
    }
  }
  // JSON only: a form of another site cannot send it without asking first.
  const std::string type = Lower(request.get_header_value("Content-Type"));
  // 16 is the length of application/json, and what follows must end the word: application/json;
  // charset=utf-8 passes, application/jsonp does not.
  if (type.compare(0, 16, "application/json") != 0 ||
      (type.size() > 16 && type[16] != ';' && type[16] != ' ')) {
    Refuse(response, 415, "the body must be JSON (Content-Type: application/json)");
    return false;
  }
  return true;
}

void WebServer::StartTest(const std::string& kind, const std::string& base,
                          const TestQueue::Taken& taken, TestQueue::Work work,
                          httplib::Response& response) {
  if (settings_.engine == nullptr) {
    return Refuse(response, 503, "this page runs no tests");
  }
  std::string name;
  // Add settles the final name before the test runs, so the client can be told at once what to
  // look for.
  if (!tests_.Add(kind, base, taken, std::move(work), &name)) {
    response.set_header("Retry-After", "5");
    return Refuse(response, 429,
                  "a test is running and " + std::to_string(TestQueue::kMostWaiting) +
                      " wait already: try again when one has run");
  }
  // Accepted, not done: how the test ends is told by the event stream and /api/queue, not by this
  // answer.
  response.status = 202;
  response.set_content(nlohmann::json({{"name", name}}).dump(), kJsonType);
}

void WebServer::AddTestRoutes() {
  Router& server = *router_;
  server.Get("/api/config", [this](const httplib::Request&, httplib::Response& response) {
    // The limits come from the constants the server itself uses, so the page need not hold copies
    // that could drift.
    const nlohmann::json config = {{"joints", TestJointsJson()},
                                   {"readonly", settings_.readOnly},
                                   {"tests", settings_.engine != nullptr && !settings_.readOnly},
                                   {"robot", settings_.robot},
                                   {"seed", settings_.seed},
                                   {"physics", settings_.physics},
                                   {"most_waiting", TestQueue::kMostWaiting},
                                   {"most_grid_cells", kMostGridCells}};
    response.set_content(config.dump(), kJsonType);
  });
  server.Get("/api/queue", [this](const httplib::Request&, httplib::Response& response) {
    nlohmann::json tests = nlohmann::json::array();
    for (const TestEvent& event : tests_.Recent()) tests.push_back(EventJson(event));
    response.set_content(nlohmann::json({{"tests", tests}}).dump(), kJsonType);
  });
  server.Post("/api/runs", [this](const httplib::Request& request, httplib::Response& response) {
    StepTest step;
    FieldErrors errors;
    if (!ParseStepTest(request.body, &step, &errors)) {
      return FailJson(response, 400, {{"errors", errors}});
    }
    // Relies on a successful parse having set step.joint.
    const std::string base = step.joint->name + "_" + tools::CaseName(step.test);
    const auto taken = [this](const std::string& name) {
      // Looks at the link itself, so a link whose target is gone still counts as taken. The error
      // code keeps a failed look-up from throwing.
      std::error_code ec;
      return fs::exists(fs::symlink_status(settings_.storageDir + "/KINETA/MW/DATA/P/" + name, ec));
    };
    // The work runs later in the queue's thread, when the request is gone, so it holds its own
    // copy of the test. It also uses this server, which is why Stop waits for the running test.
    StartTest(
        "run", base, taken,
        [this, step](const std::string& name, std::string* error) {
          return settings_.engine->RunStep(step, name, error);
        },
        response);
  });
}

void WebServer::AddGridRoutes() {
  Router& server = *router_;
  server.Post("/api/grids", [this](const httplib::Request& request, httplib::Response& response) {
    GridTest grid;
    FieldErrors errors;
    if (!ParseGridTest(request.body, &grid, &errors)) {
      return FailJson(response, 400, {{"errors", errors}});
    }
    if (settings_.resultsDir.empty()) return Refuse(response, 503, "this page keeps no grids");
    // Grids that agree in joint, i and target share this base; the queue tells them apart with -2,
    // -3 and so on.
    const std::string base = "grid_" + grid.joint->name + "_i" + std::to_string(grid.i) + "_t" +
                             std::to_string(grid.targetDeg);
    StartTest(
        "grid", base, [this](const std::string& name) { return grids_.Taken(name); },
        [this, grid](const std::string& name, std::string* error) {
          return settings_.engine->RunGrid(grid, name, error);
        },
        response);
  });
  server.Get("/api/grids", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(grids_.ListJson().dump(), kJsonType);
  });
  server.Get(
      R"(/api/grids/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        // /api/grids/GRID or /api/grids/GRID/runs/RUN, both names read raw.
        const std::string rest = WithoutQuery(request.target).substr(std::strlen("/api/grids/"));
        // In /api/grids/G/runs/R the rest is G/runs/R and slash is 1. Without a slash the position
        // is npos, and substr below takes the whole rest as the grid's name. An encoded slash is
        // not seen here, as the target is not decoded.
        const size_t slash = rest.find('/');
        std::string grid;
        if (!ParseDataFileName(rest.substr(0, slash), &grid)) {
          return Fail(response, 400, "not a grid's name");
        }
        if (slash == std::string::npos) {
          tools::Objective objective = tools::Objective::kItae;
          if (request.has_param("objective") &&
              !tools::ParseObjective(request.get_param_value("objective"), &objective)) {
            return Fail(response, 400, "objective= takes itae, settling or iae");
          }
          nlohmann::ordered_json json;
          if (!grids_.GridJson(grid, objective, &json)) return Fail(response, 404, "no such grid");
          return response.set_content(json.dump(), kJsonType);
        }
        const std::string runs = "/runs/";
        std::string run;
        // The second test runs only when /runs/ was found at the slash, so its substr starts
        // within the text.
        if (rest.compare(slash, runs.size(), runs) != 0 ||
            !ParseDataFileName(rest.substr(slash + runs.size()), &run)) {
          return Fail(response, 400, "not a grid's run: /api/grids/GRID/runs/RUN");
        }
        CatalogedRun found;
        if (!grids_.FindRun(grid, run, &found))
          return Fail(response, 404, "no such run in the grid");
        response.set_content(RunsCatalog::RunJson(found).dump(), kJsonType);
      });
}

bool WebServer::NameAfter(const std::string& prefix, const httplib::Request& request,
                          std::string* name) {
  // The raw target, not the decoded path: an encoded "/" must not become one.
  const std::string& target = request.target;
  // The route matched the decoded path but this looks at the raw one, so /%66iles/x reaches here
  // and is refused. Past this line the target is at least as long as the prefix.
  if (target.compare(0, prefix.size(), prefix) != 0) return false;
  return ParseDataFileName(std::string_view(target).substr(prefix.size()), name);
}

// One turn of an event stream; the library calls it again until it returns false or the client is
// gone. A turn waits about kStreamWait at most for news and then writes once, so the end of the
// server is noticed soon even when nothing happens.
bool WebServer::StreamTurn(StreamCursor& cursor, httplib::DataSink& sink) {
  std::string events;
  if (settings_.live != nullptr) {
    if (settings_.live->History().Closed()) return false;
    // This is the turn's only wait when a session runs, so a test event can be held up by it. The
    // cursor moves just to the last frame taken, and frames beyond the 64 of one event go out in
    // the next turn.
    const auto frames = settings_.live->History().After(cursor.after, kFramesPerEvent, kStreamWait);
    if (!frames.empty()) {
      cursor.after = frames.back().frame;
      // The blank line ends the event. dump() without an indent stays on one line and escapes
      // newlines inside strings, so a single data: line holds it.
      events +=
          "event: live\ndata: " + LiveBatchJson(frames, settings_.live->Dropped()).dump() + "\n\n";
    }
  } else {
    // Without a session the stream waits for the page's tests alone: their
    // progress goes out as it comes.
    tests_.WaitForEventAfter(cursor.testEvents, kStreamWait);
  }
  for (const TestEvent& event : tests_.EventsAfter(cursor.testEvents)) {
    cursor.testEvents = event.number;
    events += "event: test\ndata: " + EventJson(event).dump() + "\n\n";
  }
  // Turns can come many times a second, but the folder is read at most once a second for each
  // stream.
  if (Clock::now() - cursor.runsCheckedAt >= kRunsCheckPeriod) {
    cursor.runsCheckedAt = Clock::now();
    std::string signature = RunsSignature();
    // A new stream's signature is empty, so it gets a runs event as soon as there is a data file
    // or a journal. The event carries no list; /api/runs has it.
    if (signature != cursor.runs) {
      cursor.runs = std::move(signature);
      events += "event: runs\ndata: {}\n\n";
    }
  }
  // A line that begins with a colon is a comment in an event stream, which clients skip.
  if (events.empty()) events = ": idle\n\n";  // also finds a client that has gone
  return sink.write(events.data(), events.size());
}

// Name, size and change time of each entry, compared only for equality and never read back; the
// nanoseconds therefore need no padding. A file rewritten at the same size still shows through its
// time.
std::string WebServer::RunsSignature() const {
  std::string signature;
  std::error_code error;
  // With the error code, a folder that is missing or cannot be opened gives an empty loop instead
  // of an exception.
  for (const auto& entry :
       fs::directory_iterator(settings_.storageDir + "/KINETA/MW/DATA/P", error)) {
    struct stat info {};
    // An entry can vanish between the listing and this call; it is then left out.
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    signature += entry.path().filename().string() + ":" + std::to_string(info.st_size) + ":" +
                 std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                 ";";
  }
  struct stat journal {};
  if (::stat(catalog_.JournalPath().c_str(), &journal) == 0) {
    // For the journal the size alone counts, so a line added to it changes the signature.
    signature += "journal:" + std::to_string(journal.st_size);
  }
  return signature;
}

}  // namespace web
