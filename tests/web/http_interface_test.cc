// The web page's HTTP interface from outside, as a browser or a script meets
// it: status codes, the shapes of its JSON, what it refuses to serve, one log
// line per refused request, and a client that stops reading.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "analysis/run_journal.h"
#include "web/live_feed.h"
#include "web/page_assets.h"
#include "web/web_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A step from 0 to `target` degrees after 5 frames, settling within ~10 frames.
std::string StepFile(double target = 30.0) {
  std::ostringstream text;
  for (int frame = 0; frame < 256; ++frame) {
    const double reference = frame < 5 ? 0.0 : target;
    const double measured = frame < 5 ? 0.0 : target * (1.0 - 1.0 / (1 << std::min(frame - 4, 20)));
    text << std::to_string(measured) << '\t' << std::to_string(reference) << '\t'
         << (frame < 5 ? 0 : 32767 >> std::min(frame - 4, 15)) << '\n';
  }
  return text.str();
}

// base/storage with two runs, a journal line for one, a save cut short, a
// symlink out of the data folder, a file outside it; base/page with stand-in
// page files.
class WebFolder {
 public:
  WebFolder() {
    char pattern[] = "/tmp/kineta-web-XXXXXX";
    base_ = ::mkdtemp(pattern);
    fs::create_directories(DataFolder());
    fs::create_directories(Page());
    std::ofstream(DataFolder() / "p16") << StepFile();
    std::ofstream(DataFolder() / "p64") << StepFile(20.0);
    std::ofstream(DataFolder() / "notes") << "not a data file\n";
    std::ofstream(DataFolder() / ".p32.4242-1.partial") << StepFile();  // a save cut short
    std::ofstream(Storage() / "secret") << "outside the data folder\n";
    std::ofstream(base_ / "outside") << StepFile();
    fs::create_symlink(base_ / "outside", DataFolder() / "link");
    tools::JournalEntry entry;
    entry.time = "2026-01-01T00:00:00Z";
    entry.robotPath = "/RM/KINETA/MW/DATA/P/p16";
    entry.context.joint = 3;
    entry.context.hasGains = true;
    entry.context.gains = {16, 4, 1, 14, 2, 15};
    entry.context.hasTarget = true;
    entry.context.requestedDeg = 30;
    entry.context.targetDeg = 30;
    std::string error;
    EXPECT_TRUE(tools::AppendJournalEntry(tools::JournalPathFor(Storage().string()), entry,
                                          (DataFolder() / "p16").string(), &error));
    for (const std::string& file : web::PageAssetFiles()) {
      std::ofstream(Page() / file) << "/* " << file << " */";
    }
  }
  ~WebFolder() { fs::remove_all(base_); }

  fs::path Storage() const { return base_ / "storage"; }
  fs::path DataFolder() const { return Storage() / "KINETA/MW/DATA/P"; }
  fs::path Page() const { return base_ / "page"; }

 private:
  fs::path base_;
};

// Sends fd 2 into a file while it lives, to count the server's log lines.
class StderrCapture {
 public:
  StderrCapture()
      : path_(fs::temp_directory_path() / ("web-stderr-" + std::to_string(::getpid()))) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 2);
    ::close(file);
  }
  ~StderrCapture() {
    ::dup2(saved_, 2);
    ::close(saved_);
    fs::remove(path_);
  }
  std::string Text() const {
    std::ifstream in(path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path path_;
  int saved_ = -1;
};

class HttpInterface : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(true); }

  void StartServer(bool live) {
    web::WebSettings settings;
    settings.address.port = 0;  // never a fixed port: tests run side by side
    settings.storageDir = folder.Storage().string();
    settings.pageFolder = folder.Page().string();
    settings.live = live ? &feed : nullptr;
    server = std::make_unique<web::WebServer>(settings);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    client->set_url_encode(false);  // the targets below go out byte for byte
  }

  httplib::Result Get(const std::string& target) { return client->Get(target.c_str()); }

  WebFolder folder;
  web::LiveFeed feed;
  std::unique_ptr<web::WebServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpInterface, EachResourceAnswersWithItsStatusAndType) {
  struct Case {
    const char* target;
    int status;
    const char* type;  // prefix of Content-Type
  };
  const Case cases[] = {
      {"/", 200, "text/html"},
      {"/app.js", 200, "text/javascript"},
      {"/body.js", 200, "text/javascript"},
      {"/bode.js", 200, "text/javascript"},
      {"/api/probes", 200, "application/json"},
      {"/style.css", 200, "text/css"},
      {"/chart.js", 200, "text/javascript"},
      {"/chart-zoom.js", 200, "text/javascript"},
      {"/chart-matrix.js", 200, "text/javascript"},
      {"/heat_map.js", 200, "text/javascript"},
      {"/favicon.ico", 200, "image/svg+xml"},  // browsers ask for it unbidden
      {"/api/session", 200, "application/json"},
      {"/api/live", 200, "application/json"},
      {"/api/runs", 200, "application/json"},
      {"/api/runs.csv", 200, "text/csv"},
      {"/api/runs/p16", 200, "application/json"},
      {"/files/p16", 200, "text/plain"},
      {"/journal", 200, "text/plain"},
      {"/index.html", 404, "text/plain"},
      {"/api/runs/nothing", 404, "text/plain"},
      {"/api/runs/notes", 404, "text/plain"},
      {"/api/runs/.p32.4242-1.partial", 404, "text/plain"},
      {"/files/nothing", 404, "text/plain"},
      {"/api/events?after=x", 400, "text/plain"},
  };
  for (const Case& c : cases) {
    const auto result = Get(c.target);
    ASSERT_TRUE(result) << c.target;
    EXPECT_EQ(result->status, c.status) << c.target;
    EXPECT_EQ(result->get_header_value("Content-Type").rfind(c.type, 0), 0u)
        << c.target << ": " << result->get_header_value("Content-Type");
  }
  EXPECT_EQ(Get("/files/p16")->body, StepFile());
  EXPECT_NE(Get("/files/p16")->get_header_value("Content-Disposition").find("attachment"),
            std::string::npos);
}

TEST_F(HttpInterface, RunsListEveryDataFileWithItsLabelAndTheMetricsOfAnalyze) {
  // p64 saved 250 ms after p16: the page lists the newest first, and runs
  // from the page land a fraction of a second apart.
  const auto saved = fs::file_time_type::clock::now();
  fs::last_write_time(folder.DataFolder() / "p16", saved);
  fs::last_write_time(folder.DataFolder() / "p64", saved + std::chrono::milliseconds(250));
  const json runs = json::parse(Get("/api/runs")->body);
  ASSERT_TRUE(runs.is_array());
  // "notes" is no data file, the symlink is not followed, a save cut short is no run.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["name"], "p16");
  EXPECT_EQ(runs[0]["joint"], "joint 3");
  EXPECT_EQ(runs[0]["p"], 16);
  EXPECT_EQ(runs[1]["name"], "p64");
  EXPECT_TRUE(runs[1]["p"].is_null());  // the journal does not know it
  for (const char* column : {"verdict", "rise_ms", "overshoot_pct", "settling_ms", "peak_pwm"}) {
    EXPECT_TRUE(runs[0].contains(column)) << column;
  }
  EXPECT_EQ(runs[0]["verdict"], "settled");
  const std::string firstSaved = runs[0]["saved_at"];
  const std::string secondSaved = runs[1]["saved_at"];
  EXPECT_EQ(firstSaved.size(), std::string("2027-01-01T05:59:11.123Z").size()) << firstSaved;
  EXPECT_LT(firstSaved, secondSaved);

  const json run = json::parse(Get("/api/runs/p16")->body);
  EXPECT_EQ(run["run"], "joint 3 P16 I4 D1 -> 30.0 deg");
  EXPECT_EQ(run["measured"].size(), 256u);
  EXPECT_EQ(run["reference"].size(), 256u);
  EXPECT_EQ(run["pwm"].size(), 256u);
  EXPECT_EQ(run["frame_ms"], 8.0);
  // The reference changed one frame before frame 5, the first to show it.
  EXPECT_DOUBLE_EQ(run["onset_ms"].get<double>(), 32.0);
  EXPECT_GT(run["band_deg"].get<double>(), 0.0);
  // The chart's marks lie on the table's figures, counted from the same t = 0.
  const double riseStart = run["rise_start_ms"].get<double>();
  EXPECT_GE(riseStart, 0.0);
  EXPECT_NEAR(run["rise_end_ms"].get<double>() - riseStart, runs[0]["rise_ms"].get<double>(), 0.05);
  EXPECT_LE(run["rise_end_ms"].get<double>(), run["settling_ms"].get<double>());
  EXPECT_NEAR(run["peak_deg"].get<double>(), 30.0, 0.01);
  EXPECT_EQ(run["has_shape"], true);

  const std::string csv = Get("/api/runs.csv")->body;
  EXPECT_EQ(csv.rfind("file,joint,p,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\np16,joint 3,16,4,1,"), std::string::npos) << csv;
}

TEST_F(HttpInterface, LiveStateCarriesTheFramesAndWhatTheRobotDoes) {
  web::LiveFrame frame;
  frame.frame = 1;
  frame.measuredDeg[3] = 12.5f;
  frame.activity = "recording a test";
  frame.testJoint = 3;
  frame.testNumber = 1;
  frame.framesRecorded = 17;
  frame.framesTotal = 256;
  frame.gains = {16, 4, 1, 14, 2, 15};
  frame.requestedDeg = -30;
  frame.heldDeg = -15;
  feed.Publish(frame);
  json live;
  for (int attempt = 0; attempt < 500; ++attempt) {  // the pump moves it within milliseconds
    live = json::parse(Get("/api/live")->body);
    if (!live["frames"].empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(live["frames"].size(), 1u);
  EXPECT_EQ(live["frames"][0]["m"].size(), 17u);
  EXPECT_EQ(live["frames"][0]["m"][3], 12.5);
  EXPECT_EQ(live["state"]["activity"], "recording a test");
  EXPECT_EQ(live["state"]["test"]["name"], "RFLEG_J1");
  EXPECT_EQ(live["state"]["test"]["frames_recorded"], 17);
  EXPECT_EQ(live["state"]["test"]["held_deg"], -15.0);
  const json session = json::parse(Get("/api/session")->body);
  EXPECT_EQ(session["live"], true);
  EXPECT_EQ(session["joints"].size(), 17u);
}

TEST_F(HttpInterface, NothingOutsideTheDataFilesIsServedAndEachRefusalIsLoggedOnce) {
  struct Case {
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"/files/../secret", 400},       {"/files/..%2Fsecret", 400},
      {"/files/%2e%2e%2fsecret", 400}, {"/files/%2E%2E", 400},
      {"/files/a%2fb", 400},           {"/files/a%5Cb", 400},
      {"/files/p16%00", 400},          {"/files/link", 404},  // a symlink out of the folder
      {"/api/runs/link", 404},         {"/api/runs/..%2F..%2Foutside", 400},
      {"/../storage/secret", 404},     {"/etc/passwd", 404},
  };
  StderrCapture err;
  for (const Case& c : cases) {
    const auto result = Get(c.target);
    ASSERT_TRUE(result) << c.target;
    EXPECT_EQ(result->status, c.status) << c.target;
    EXPECT_EQ(result->body.find("outside the data folder"), std::string::npos) << c.target;
  }
  const auto posted = client->Post("/api/runs", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
  const auto deleted = client->Delete("/files/p16");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->status, 405);
  EXPECT_TRUE(fs::exists(folder.DataFolder() / "p16"));
  httplib::Headers otherSite = {{"Host", "attacker.example:" + std::to_string(server->Port())}};
  const auto rebound = client->Get("/api/runs", otherSite);
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);

  // The server logs a request after its answer has gone out; a 404 is
  // routine and stays off the operator's terminal.
  const size_t notFound = static_cast<size_t>(std::count_if(
      std::begin(cases), std::end(cases), [](const Case& c) { return c.status == 404; }));
  const size_t expected = std::size(cases) - notFound + 3;
  std::string log;
  size_t lines = 0;
  for (int attempt = 0; attempt < 200 && lines < expected; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = err.Text();
    lines = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  EXPECT_EQ(lines, expected) << log;
  EXPECT_NE(log.find("kineta web: 400 GET /files/a%2fb from 127.0.0.1\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("kineta web: 400 GET /files/p16%00 from"), std::string::npos) << log;
  EXPECT_EQ(log.find(" 404 "), std::string::npos) << log;
}

TEST_F(HttpInterface, WithoutASessionTheLiveViewIsAbsentAndTheRunsAreStillServed) {
  server.reset();
  StartServer(false);
  EXPECT_EQ(Get("/api/live")->status, 404);
  EXPECT_EQ(json::parse(Get("/api/session")->body)["live"], false);
  EXPECT_EQ(json::parse(Get("/api/runs")->body).size(), 2u);
}

// A client that opens the live stream and never reads: the loop's side goes
// on without waiting, other clients still get the newest frames, and the
// stalled stream is dropped after the write timeout.
TEST_F(HttpInterface, AClientThatStopsReadingHoldsUpNeitherTheFramesNorOtherClients) {
  const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::write(stalled, request.data(), request.size()), static_cast<ssize_t>(request.size()));

  // Far more frames than the socket buffers hold, for longer than the write
  // timeout: a Publish that waited for the stalled client would never return.
  uint64_t published = 0;
  const auto publishUntil = std::chrono::steady_clock::now() +
                            std::chrono::seconds(web::WebServer::kWriteTimeoutSeconds + 2);
  while (std::chrono::steady_clock::now() < publishUntil) {
    for (int i = 0; i < 250; ++i) {
      web::LiveFrame frame;
      frame.frame = ++published;
      frame.activity = "holding";
      feed.Publish(frame);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  uint64_t newest = 0;
  for (int attempt = 0; attempt < 500 && newest != published; ++attempt) {
    const json live = json::parse(Get("/api/live")->body);
    if (!live["frames"].empty()) newest = live["frames"].back()["n"].get<uint64_t>();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(newest, published);

  // Once dropped, the stalled stream's socket reaches its end (a stream that
  // was not dropped would keep this read going: it gives up after a while).
  const timeval patience{20, 0};
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char buffer[65536];
  ssize_t got = 0;
  do {
    got = ::read(stalled, buffer, sizeof buffer);
  } while (got > 0);
  EXPECT_EQ(got, 0) << "the stalled stream was not dropped";
  ::close(stalled);
}

}  // namespace
