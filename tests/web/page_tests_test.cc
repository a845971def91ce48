// Starting tests from the page, from outside as a browser or a script meets
// it: who may start one (the token, the page's own Origin, --web-readonly),
// what a bad request gets (each bad field its message, nothing run), the
// queue's bound under a burst of requests, the progress on the event stream,
// and the grids a heat map is drawn from. The engine is a stand-in that
// records what it was asked and waits until the test lets it go; the real
// one is tested with kineta itself (tests/cli).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "web/access_token.h"
#include "web/page_assets.h"
#include "web/web_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each fixture test lays out its folders in a fresh temporary directory, starts a real WebServer
// on a loopback port and talks to it with httplib clients. A 202 means only that a test is queued.
// The server calls the engine outside that request, and HeldEngine records the call and can block
// it, so checks of what ran first wait for the engine. The order matters: data files a test wants
// found and Hold() come before the first request, and TearDown releases the engine before it
// destroys the server.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// The names the tests expect are built from these fields: joint, p, i, d and target give
// RFLEG_J1_p16_i4_d1_t30. A changed value here changes those names too.
constexpr const char* kGoodRun = R"({"joint":"RFLEG_J1","p":16,"i":4,"d":1,"target_deg":30})";

// Runs nothing: notes each test and, while held, keeps it running.
class HeldEngine : public web::TestEngine {
 public:
  // Returning true is what makes the server report the test as "done". The recorded line reads
  // like "run RFLEG_J1_p16_i4_d1_t30 RFLEG_J1 p16", and the tests compare it word for word.
  bool RunStep(const web::StepTest& step, const std::string& name, std::string*) override {
    Enter("run " + name + " " + step.joint->name + " p" + std::to_string(step.test.gains.p));
    return true;
  }
  // Fails once it is let go, so that the tests see the "failed" state; the error text set here
  // comes back in the event stream.
  bool RunGrid(const web::GridTest& grid, const std::string& name, std::string* error) override {
    Enter("grid " + name + " " + std::to_string(grid.Cells()));
    *error = "the stand-in keeps no grids";
    return false;
  }
  // Needs no notify, as nobody waits for held_ to become true. It stops only calls that enter
  // afterwards, so a test holds the engine before it posts.
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  // Wakes the call blocked in Enter; held_ then stays false, so the tests still queued pass
  // straight through.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Returns a copy made under the lock, so a caller can compare it while the server's side adds
  // more.
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  // Returns once at least `count` tests have entered the engine, or after 20 seconds whatever the
  // count is. The caller therefore checks Started() afterwards, and a test that never starts fails
  // there instead of hanging. Entered does not mean finished.
  void WaitForStarted(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return started_.size() >= count; });
  }

 private:
  // Records first and blocks second, so a held test already shows in Started(). The wait gives up
  // the mutex, which lets Hold, Release and Started run while a test is blocked.
  void Enter(const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    started_.push_back(what);
    // One condition variable serves both WaitForStarted and the blocked Enter, so a notify_one
    // could wake the waiter whose condition has not changed.
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
  }
  // Guards held_ and started_, which the test's thread and the server's both touch.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::vector<std::string> started_;
};

// Gives each test its own storage, page and results paths under one temporary folder, with the
// server left for the test body to start.
class PageTests : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/kineta-page-tests-XXXXXX";
    base_ = ::mkdtemp(pattern);
    fs::create_directories(base_ / "storage/KINETA/MW/DATA/P");
    fs::create_directories(base_ / "page");
    // One small placeholder for each file the server's own list names, so the page folder is
    // complete without the real assets.
    for (const std::string& file : web::PageAssetFiles()) {
      std::ofstream(base_ / "page" / file) << "/* " << file << " */";
    }
  }
  void TearDown() override {
    // A call still blocked in Enter would not return by itself, so it is let go before the server
    // that made it is torn down. The folders go last, when no server uses them.
    engine.Release();
    server.reset();
    fs::remove_all(base_);
  }

  // Not part of SetUp, because some tests must first write files, hold the engine or choose
  // read-only. A failed ASSERT in here leaves only Start, not the test that called it.
  void Start(bool readOnly = false) {
    web::WebSettings settings;
    // Port 0 lets the system pick a free one, so parallel runs do not collide; Port() tells which
    // it became.
    settings.address.port = 0;
    settings.storageDir = (base_ / "storage").string();
    settings.pageFolder = (base_ / "page").string();
    // SetUp does not create this folder; the tests of kept sweeps and searches make it themselves.
    settings.resultsDir = (base_ / "results").string();
    settings.token = kToken;
    settings.readOnly = readOnly;
    settings.engine = &engine;
    server = std::make_unique<web::WebServer>(settings);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }

  // Headers passed in replace the default and are not added to it: `{}` sends no token at all.
  // Each call has a client of its own, so many threads can post at once.
  httplib::Result Post(const std::string& path, const std::string& body,
                       httplib::Headers headers = {{web::kTokenHeader, kToken}},
                       const char* type = "application/json") {
    httplib::Client client("127.0.0.1", server->Port());
    return client.Post(path.c_str(), headers, body, type);
  }
  // Sends no token: the reading paths used here answer without one.
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", server->Port());
    return client.Get(path.c_str());
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
  fs::path Base() const { return base_; }

  // Declared before the server, which holds a pointer to it, so that it is also destroyed after
  // the server.
  HeldEngine engine;
  std::unique_ptr<web::WebServer> server;

 private:
  fs::path base_;
};

TEST(AccessToken, IsThirtyTwoHexDigitsNewEachTimeAndMatchesOnlyItself) {
  const std::string token = web::MakeAccessToken();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token, web::MakeAccessToken());
  EXPECT_TRUE(web::TokenMatches(token, token));
  // The near misses: nothing, one digit short, one digit long, and the last digit changed. The
  // replacement is '1' if that digit is '0' and '0' otherwise, so it differs from any token.
  for (const std::string& other :
       {std::string(), token.substr(1), token + "0",
        std::string(token).replace(31, 1, token[31] == '0' ? "1" : "0")}) {
    EXPECT_FALSE(web::TokenMatches(token, other)) << other;
  }
  // Two equal strings, yet no match; otherwise a request that brings no token would pass wherever
  // none is set.
  EXPECT_FALSE(web::TokenMatches("", "")) << "an empty token opens nothing";
}

TEST(AccessToken, CookieValueFindsItsCookieAmongOthers) {
  const struct {
    const char* header;
    const char* value;
  } cases[] = {
      {"kineta_token=abc", "abc"},     {"a=1; kineta_token=abc; b=2", "abc"},
      {"a=1;kineta_token=abc", "abc"}, {"xkineta_token=abc", ""},
      {"kineta_tokenx=abc", ""},       {"", ""},
      {"kineta_token=", ""},
  };
  // The name has to match whole, so xkineta_token and kineta_tokenx do not count. An absent cookie
  // and an empty one both give "", which the caller cannot tell apart.
  for (const auto& c : cases) {
    EXPECT_EQ(web::CookieValue(c.header, web::kTokenCookie), c.value) << c.header;
  }
}

// Each way of asking without the right to: 403 (415 for a body that is no
// JSON), one line on stderr, and nothing started.
TEST_F(PageTests, ARequestWithoutTheTokenOrFromAnotherSiteStartsNothing) {
  Start();
  // The page's own Origin, used in the last case so that only the text/plain type is left to
  // refuse.
  const std::string own = "http://" + Host();
  const struct {
    const char* what;
    httplib::Headers headers;
    const char* type;
    int status;
  } cases[] = {
      {"no token", {}, "application/json", 403},
      {"a wrong token",
       {{web::kTokenHeader, "0123456789abcdef0123456789abcdee"}},
       "application/json",
       403},
      {"a token too short", {{web::kTokenHeader, "0123456789abcdef"}}, "application/json", 403},
      {"a wrong cookie",
       {{"Cookie", "kineta_token=ffffffffffffffffffffffffffffffff"}},
       "application/json",
       403},
      {"another site's Origin",
       {{web::kTokenHeader, kToken}, {"Origin", "http://attacker.example"}},
       "application/json",
       403},
      {"an Origin of another port",
       {{web::kTokenHeader, kToken}, {"Origin", "http://127.0.0.1:1"}},
       "application/json",
       403},
      {"an Origin of null",
       {{web::kTokenHeader, kToken}, {"Origin", "null"}},
       "application/json",
       403},
      {"a form's body", {{web::kTokenHeader, kToken}}, "application/x-www-form-urlencoded", 415},
      {"a text body", {{web::kTokenHeader, kToken}, {"Origin", own}}, "text/plain", 415},
  };
  // The body is a good run, so on /api/runs the refusal can come only from the headers or the
  // content type.
  for (const auto& c : cases) {
    for (const char* path : {"/api/runs", "/api/grids"}) {
      const auto answer = Post(path, kGoodRun, c.headers, c.type);
      ASSERT_TRUE(answer) << c.what;
      EXPECT_EQ(answer->status, c.status) << c.what << " " << path;
      // With exceptions off, a body that is no JSON parses to a discarded value, for which
      // contains() is false: the check fails with the body printed instead of throwing.
      EXPECT_TRUE(json::parse(answer->body, nullptr, false).contains("error")) << answer->body;
    }
  }
  // A method the page does not take is refused only after the token.
  httplib::Client client("127.0.0.1", server->Port());
  EXPECT_EQ(client.Delete("/api/runs/x")->status, 403);
  EXPECT_EQ(
      client.Delete("/api/runs/x", {{web::kTokenHeader, kToken}}, "", "application/json")->status,
      405);
  EXPECT_TRUE(engine.Started().empty());
}

TEST_F(PageTests, TheTokenAsHeaderOrAsTheCookieThePageSetsStartsATest) {
  engine.Hold();  // both tests still pending when the second comes
  Start();
  // The page opened from the printed address sets the cookie; a wrong
  // token in the address sets none.
  httplib::Client client("127.0.0.1", server->Port());
  const auto page = client.Get((std::string("/?token=") + kToken).c_str());
  ASSERT_TRUE(page);
  const std::string cookie = page->get_header_value("Set-Cookie");
  // rfind from position 0 that returns 0 means "starts with". The semicolon in the pattern shows
  // that the value ends right after the token.
  EXPECT_EQ(cookie.rfind(std::string("kineta_token=") + kToken + ";", 0), 0u) << cookie;
  // HttpOnly keeps scripts from reading the cookie, and SameSite=Strict keeps the browser from
  // sending it with requests that another site begins.
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_FALSE(client.Get("/?token=ffffffffffffffffffffffffffffffff")->has_header("Set-Cookie"));
  EXPECT_FALSE(client.Get("/")->has_header("Set-Cookie"));

  const auto byHeader =
      Post("/api/runs", kGoodRun, {{web::kTokenHeader, kToken}, {"Origin", "http://" + Host()}});
  // No Origin here and another cookie in front: a missing Origin does not refuse a request that
  // brings the token.
  const auto byCookie =
      Post("/api/runs", kGoodRun, {{"Cookie", "theme=dark; kineta_token=" + std::string(kToken)}});
  ASSERT_TRUE(byHeader && byCookie);
  EXPECT_EQ(byHeader->status, 202) << byHeader->body;
  EXPECT_EQ(byCookie->status, 202) << byCookie->body;
  EXPECT_EQ(json::parse(byHeader->body)["name"], "RFLEG_J1_p16_i4_d1_t30");
  // The same test again is a run of its own, under a name of its own.
  EXPECT_EQ(json::parse(byCookie->body)["name"], "RFLEG_J1_p16_i4_d1_t30-2");
  // Has to come before the wait for two: the engine gets one test at a time, so the second cannot
  // enter while the first is held.
  engine.Release();
  engine.WaitForStarted(2);
  EXPECT_EQ(engine.Started(),
            (std::vector<std::string>{"run RFLEG_J1_p16_i4_d1_t30 RFLEG_J1 p16",
                                      "run RFLEG_J1_p16_i4_d1_t30-2 RFLEG_J1 p16"}));
}

TEST_F(PageTests, ANameTakenByADataFileIsNotGivenAgain) {
  // Nothing of that name was ever queued, so the "-2" in the answer can come only from this file
  // in the data folder.
  std::ofstream(Base() / "storage/KINETA/MW/DATA/P/RFLEG_J1_p16_i4_d1_t30") << "a run\n";
  Start();
  const auto answer = Post("/api/runs", kGoodRun);
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body)["name"], "RFLEG_J1_p16_i4_d1_t30-2");
}

TEST_F(PageTests, ReadOnlyRefusesEveryTestAndSaysSo) {
  Start(true);
  for (const char* path : {"/api/runs", "/api/grids"}) {
    // Post brings the valid token, so the 403 is due to read-only mode alone.
    const auto answer = Post(path, kGoodRun);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_NE(answer->body.find("--web-readonly"), std::string::npos) << answer->body;
  }
  const json config = json::parse(Get("/api/config")->body);
  EXPECT_EQ(config["readonly"], true);
  // False although Start always hands the server an engine: read-only alone turns tests off.
  EXPECT_EQ(config["tests"], false);
  EXPECT_TRUE(engine.Started().empty());
}

TEST_F(PageTests, ConfigGivesTheFormItsJointsRangesAndDefaultGains) {
  Start();
  const json config = json::parse(Get("/api/config")->body);
  ASSERT_EQ(config["joints"].size(), 12u);
  const json& first = config["joints"][0];
  EXPECT_EQ(first["name"], "RFLEG_J1");
  EXPECT_EQ(first["p"], 16);
  EXPECT_EQ(first["p_shift"], 14);
  EXPECT_LT(first["min_deg"].get<int>(), 0);
  EXPECT_EQ(config["readonly"], false);
  EXPECT_EQ(config["tests"], true);
  EXPECT_EQ(config["robot"], "built-in");
  // The same bound the burst of fifty posts runs into: eight waiting beside the one that runs.
  EXPECT_EQ(config["most_waiting"], 8);
}

// A bad field gets its message under its own name; nothing is queued.
TEST_F(PageTests, BadFieldsAreAnsweredFourHundredWithAMessageEachAndNothingRuns) {
  Start();
  const struct {
    const char* path;
    const char* body;
    // In alphabetical order, since nlohmann::json keeps an object's keys sorted: the body with a
    // bad p and a bad i gives {"i", "p"}, and `words` is looked for in the message of i.
    std::vector<std::string> fields;  // the keys of "errors"
    const char* words;                // in the first field's message
  } cases[] = {
      {"/api/runs", "not json", {"body"}, "not a JSON object"},
      {"/api/runs", "[1,2]", {"body"}, "not a JSON object"},
      {"/api/runs", R"({"p":16,"target_deg":30})", {"joint"}, "joint is missing"},
      {"/api/runs", R"({"joint":"HEAD","target_deg":30})", {"joint"}, "unknown joint 'HEAD'"},
      {"/api/runs", R"({"joint":7,"target_deg":30})", {"joint"}, "joint's name"},
      {"/api/runs",
       R"({"joint":"RFLEG_J1","p":70000,"i":-1,"target_deg":30})",
       {"i", "p"},
       "outside 0 to 65535"},
      {"/api/runs",
       R"({"joint":"RFLEG_J1","p":16.5,"target_deg":30})",
       {"p"},
       "not a whole number"},
      {"/api/runs", R"({"joint":"RFLEG_J1","p":"16","target_deg":30})", {"p"}, "whole number"},
      {"/api/runs", R"({"joint":"RFLEG_J1","p":16})", {"target_deg"}, "target_deg is missing"},
      {"/api/runs",
       R"({"joint":"RFLEG_J1","target_deg":300})",
       {"target_deg"},
       "the range of RFLEG_J1"},
      {"/api/runs",
       R"({"joint":"RFLEG_J1","target_deg":30.5})",
       {"target_deg"},
       "not a whole number"},
      {"/api/runs",
       R"({"joint":"RFLEG_J1","target_deg":30,"p_shift":12})",
       {"p_shift"},
       "sets only P, I and D"},
      {"/api/runs", R"({"joint":"RFLEG_J1","target_deg":30,"gain":1})", {"gain"}, "not a field"},
      {"/api/runs", R"({"joint":"RFLEG_J1","target_deg":30,"":1})", {"body"}, "without a name"},
      {"/api/grids",
       R"({"joint":"RFLEG_J1","p":[],"target_deg":30})",
       {"p"},
       "list of whole numbers"},
      {"/api/grids",
       R"({"joint":"RFLEG_J1","p":"4:2","target_deg":30})",
       {"p"},
       "ends below its start"},
      {"/api/grids",
       R"({"joint":"RFLEG_J1","p":"1:9","d":"0:7","target_deg":30})",
       {"grid"},
       "at most 64"},
  };
  // The last case shows the grid bound: p "1:9" is 9 values and d "0:7" is 8, so 72 cells against
  // the 64 allowed. Each range is fine alone, hence the message under "grid" and not under a
  // field.
  for (const auto& c : cases) {
    const auto answer = Post(c.path, c.body);
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(answer->status, 400) << c.body;
    const json body = json::parse(answer->body, nullptr, false);
    ASSERT_TRUE(body.contains("errors")) << answer->body;
    std::vector<std::string> fields;
    for (const auto& [field, unused] : body["errors"].items()) fields.push_back(field);
    // Compares the whole list, so a message for a field that was fine fails the test as well.
    EXPECT_EQ(fields, c.fields) << c.body;
    EXPECT_NE(body["errors"][c.fields.front()].get<std::string>().find(c.words), std::string::npos)
        << c.body << " -> " << answer->body;
  }
  EXPECT_TRUE(engine.Started().empty());
  // Started() alone could be read before a queued test reaches the engine. The queue also lists
  // tests that have ended, so an empty one shows that none was taken.
  EXPECT_EQ(json::parse(Get("/api/queue")->body)["tests"].size(), 0u);
}

TEST_F(PageTests, FiftyPostsAtOnceQueueOneRunningAndEightWaitingAndRefuseTheRest) {
  // Without the hold, tests would finish during the burst and free places, and the number accepted
  // would depend on timing.
  engine.Hold();
  Start();
  std::vector<std::future<int>> answers;
  for (int n = 0; n < 50; ++n) {
    // launch::async gives each post a thread of its own; the default policy may put the calls off
    // until get() and run them one after another.
    answers.push_back(std::async(std::launch::async, [this] {
      const auto answer = Post("/api/runs", kGoodRun);
      // -1 for no answer, and -429 below, are no HTTP statuses: each would become a further key in
      // `counts` and fail the size check.
      if (!answer) return -1;
      if (answer->status == 429 &&
          json::parse(answer->body, nullptr, false).value("error", "").find("8 wait") ==
              std::string::npos) {
        return -429;  // refused without saying why
      }
      return answer->status;
    }));
  }
  std::map<int, int> counts;
  for (auto& answer : answers) ++counts[answer.get()];
  // The first may have started before the last came, or not: one runs or
  // waits, eight more wait.
  EXPECT_EQ(counts[202], 9) << "202s";
  // 50 posts less the one running and the eight waiting, 9 in all, leaves 41.
  EXPECT_EQ(counts[429], 41) << "429s";
  // The two lookups above have made both keys, so a size of 2 means no other outcome occurred.
  EXPECT_EQ(counts.size(), 2u);
  engine.WaitForStarted(1);
  EXPECT_EQ(engine.Started().size(), 1u) << "one at a time";
  engine.Release();
  engine.WaitForStarted(9);
  EXPECT_EQ(engine.Started().size(), 9u);
  // Room again once they have run.
  for (int tries = 0; tries < 100; ++tries) {
    const json queue = json::parse(Get("/api/queue")->body);
    size_t ended = 0;
    // The comparison adds 1 for a test that is done and 0 for another.
    for (const json& test : queue["tests"]) ended += test["state"] == "done";
    if (ended == 9) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Post("/api/runs", kGoodRun)->status, 202);
}

// The page follows a test by its name on the stream it already has open.
TEST_F(PageTests, EachTestsProgressArrivesOnTheEventStream) {
  Start();
  // Only the reader thread touches this until join(), and the test reads it afterwards, so it
  // needs no lock.
  std::string stream;
  std::atomic<bool> enough{false};
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", server->Port());
    // Ten seconds of silence end the Get, so a missing event shows as a failed check below and not
    // as a reader left waiting.
    client.set_read_timeout(std::chrono::seconds(10));
    client.Get("/api/events", [&](const char* data, size_t length) {
      stream.append(data, length);
      // Searches all the text so far, since an event may arrive split over two chunks. The grid is
      // posted second and fails, so its "failed" is the last event wanted; returning false then
      // ends the Get.
      enough = stream.find(R"("state":"failed")") != std::string::npos;
      return !enough.load();
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream is open
  const auto run = Post("/api/runs", kGoodRun);
  const auto grid =
      Post("/api/grids", R"({"joint":"RFLEG_J1","p":[8,16],"d":"0:2","target_deg":30})");
  ASSERT_TRUE(run && grid);
  EXPECT_EQ(grid->status, 202) << grid->body;
  reader.join();
  const std::string name = json::parse(run->body)["name"];
  const std::string gridName = json::parse(grid->body)["name"];
  // The name holds the fixed values only: p and d vary over the grid and are left out. The body
  // gives no i, so the 4 is filled in by the server.
  EXPECT_EQ(gridName, "grid_RFLEG_J1_i4_t30");
  size_t at = 0;
  for (const std::string state : {"queued", "running", "done"}) {
    const std::string event = "event: test\ndata: {\"kind\":\"run\",\"name\":\"" + name +
                              "\",\"state\":\"" + state + "\"}";
    // Searching on from the last hit checks the order too: "running" before "queued" would not be
    // found. After a miss `at` is npos, and the later searches miss as well.
    at = stream.find(event, at);
    EXPECT_NE(at, std::string::npos) << state << " in " << stream;
  }
  EXPECT_NE(stream.find(R"({"error":"the stand-in keeps no grids","kind":"grid","name":")" +
                        gridName + R"(","state":"failed"})"),
            std::string::npos)
      << stream;
  // Two values of p times the three of d "0:2" (0, 1, 2) make 6 cells.
  EXPECT_EQ(engine.Started().back(), "grid " + gridName + " 6");
}

// A folder as `kineta sweep --keep` leaves it: cells with their gains, the
// objective of those that settled, and the best marked.
TEST_F(PageTests, AKeptSweepIsAGridWithItsCellsAndItsBest) {
  const fs::path kept = Base() / "results/p-grid";
  fs::create_directories(kept / "KINETA/MW/DATA/P");
  // Writes 256 lines of measured angle, reference and a third value, tab-separated. The reference
  // jumps at frame 5, and the measured angle climbs evenly to it: with target 30 and settleFrame
  // 20, frame 5 is 30 * 1 / 16 = 1.875 and frame 20 is 30.
  const auto step = [](double target, int settleFrame) {
    std::string text;
    for (int frame = 0; frame < 256; ++frame) {
      const double reference = frame < 5 ? 0.0 : target;
      const double measured =
          frame < 5 ? 0.0
                    : (frame < settleFrame ? target * (frame - 4) / (settleFrame - 4) : target);
      text += std::to_string(measured) + "\t" + std::to_string(reference) + "\t" +
              (frame >= 5 && frame < settleFrame ? "9000" : "300") + "\n";
    }
    return text;
  };
  std::ofstream(kept / "KINETA/MW/DATA/P/p8_i4_d1_t30") << step(30, 60);
  // Settles at frame 20 where p8 takes until 60, which makes this the best by itae.
  std::ofstream(kept / "KINETA/MW/DATA/P/p16_i4_d1_t30") << step(30, 20);
  std::ofstream(kept / "KINETA/MW/DATA/P/p32_i4_d1_t30") << std::string(256, 'x');  // no data file
  fs::create_directories(Base() / "results/.kineta-sessions-x/KINETA/MW/DATA/P");  // a sweep's work
  fs::create_directories(Base() / "results/notes");
  Start();
  const json list = json::parse(Get("/api/grids")->body);
  // The list counts all three files, also the one that holds no run, while the grid below gives
  // only the two it could read. The joint is empty because no journal names it.
  EXPECT_EQ(list, json::parse(R"([{"name":"p-grid","cells":3,"joint":""}])"));
  const json grid = json::parse(Get("/api/grids/p-grid")->body);
  EXPECT_EQ(grid["objective"], "itae");
  EXPECT_EQ(grid["best"], "p16_i4_d1_t30");
  ASSERT_EQ(grid["cells"].size(), 2u);
  for (const json& cell : grid["cells"]) {
    EXPECT_TRUE(cell["objective"].is_number()) << cell.dump();
    EXPECT_TRUE(cell.contains("settling_ms"));
    // No journal came with the folder: the gains are read from the names.
    EXPECT_EQ(cell["i"], 4);
    EXPECT_EQ(cell["d"], 1);
    EXPECT_EQ(cell["target_deg"], 30);
  }
  // p16 has the smaller figure, and as text its name also sorts before p8's, so this check does
  // not tell the two orders apart.
  EXPECT_EQ(grid["cells"][0]["p"], 16);
  EXPECT_EQ(grid["cells"][1]["p"], 8);
  EXPECT_EQ(json::parse(Get("/api/grids/p-grid?objective=settling")->body)["objective"],
            "settling");
  const auto run = Get("/api/grids/p-grid/runs/p8_i4_d1_t30");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 200);
  EXPECT_EQ(json::parse(run->body)["measured"].size(), 256u);
  // 404 is for a well-formed name with nothing to show behind it; 400 is for a name that may not
  // be used, an unknown part of the path or an unknown objective.
  const struct {
    const char* target;
    int status;
  } refused[] = {
      {"/api/grids/none", 404},
      {"/api/grids/notes", 404},
      {"/api/grids/.kineta-sessions-x", 404},
      {"/api/grids/..", 400},
      {"/api/grids/p-grid%2F..", 400},
      {"/api/grids/p-grid/runs/..%2Fp8_i4_d1_t30", 400},
      {"/api/grids/p-grid/files/p8_i4_d1_t30", 400},
      {"/api/grids/p-grid/runs/p64", 404},
      {"/api/grids/p-grid?objective=speed", 400},
  };
  httplib::Client client("127.0.0.1", server->Port());
  // Sends the targets as written; a client that encoded them again could turn %2F into %252F and
  // test something else.
  client.set_url_encode(false);
  for (const auto& c : refused) {
    const auto answer = client.Get(c.target);
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->status, c.status) << c.target;
  }
}

// A step to `target` that ramps until `settleFrame`, as a data file has it.
std::string RampStep(double target, int settleFrame) {
  std::string text;
  for (int frame = 0; frame < 256; ++frame) {
    const double reference = frame < 5 ? 0.0 : target;
    // The ramp is reached only with a settleFrame of 6 or more, so the divisor is at least 2; a
    // smaller one makes the angle jump at once. A target of 0 gives zeros throughout.
    const double measured =
        frame < 5 ? 0.0 : (frame < settleFrame ? target * (frame - 4) / (settleFrame - 4) : target);
    text += std::to_string(measured) + "\t" + std::to_string(reference) + "\t" +
            (frame >= 5 && frame < settleFrame ? "9000" : "300") + "\n";
  }
  return text;
}

// A kept search: a cell per gain set, the set's worst run standing for it,
// and the set the search chose marked best where a set that failed its limits
// has the smaller figure.
TEST_F(PageTests, AKeptSearchMarksTheSetItChoseNotTheSmallestFigure) {
  const fs::path kept = Base() / "results/search";
  const fs::path data = kept / "KINETA/MW/DATA/P";
  fs::create_directories(data);
  std::ofstream(data / "p8_i4_d1_t10") << RampStep(10, 15);
  std::ofstream(data / "p8_i4_d1_t30") << RampStep(30, 20);  // the fastest, but over a limit
  std::ofstream(data / "p16_i4_d1_t10") << RampStep(10, 30);
  std::ofstream(data / "p16_i4_d1_t30") << RampStep(30, 60);
  std::ofstream(data / "p32_i4_d1_t10") << RampStep(10, 20);
  std::ofstream(data / "p32_i4_d1_t30") << RampStep(0, 20);   // never leaves 0: no objective
  std::ofstream(data / "p64_i4_d1_t30") << RampStep(30, 10);  // none of the search's sets
  // Names three sets over two targets. Seven run files lie in the folder, but p64 is in no set, so
  // the search has three cells.
  std::ofstream(kept / "kineta-search.json")
      << R"({"joint":"RFLEG_J1","objective":"itae","targets":[10,30],"robots":1,)"
         R"("best":{"p":16,"i":4,"d":1},"sets":[{"p":8,"i":4,"d":1,"met":false},)"
         R"({"p":16,"i":4,"d":1,"met":true},{"p":32,"i":4,"d":1,"met":false}]})";
  Start();
  EXPECT_EQ(json::parse(Get("/api/grids")->body),
            json::parse(R"([{"name":"search","cells":3,"joint":"RFLEG_J1","search":true}])"));
  const json grid = json::parse(Get("/api/grids/search")->body);
  EXPECT_EQ(grid["best"], "p16_i4_d1_t30");
  EXPECT_EQ(grid["search"]["targets"], json::parse("[10,30]"));
  std::map<std::string, json> cells;
  for (const json& cell : grid["cells"]) cells[cell["name"].get<std::string>()] = cell;
  ASSERT_EQ(cells.size(), 3u) << grid.dump();
  // The worst run is the 30 degree one in each set: p8 settles there at frame 20 and not 15, p16
  // at 60 and not 30. For p32 the run without an objective counts as worse than the good one to 10
  // degrees.
  ASSERT_EQ(
      cells.count("p8_i4_d1_t30") + cells.count("p16_i4_d1_t30") + cells.count("p32_i4_d1_t30"), 3u)
      << "each set stood for by its worst run";
  // p8 has the smaller figure but "met" false, so together with the best checked above this shows
  // that the search's choice wins.
  EXPECT_LT(cells["p8_i4_d1_t30"]["objective"].get<double>(),
            cells["p16_i4_d1_t30"]["objective"].get<double>());
  EXPECT_TRUE(cells["p32_i4_d1_t30"]["objective"].is_null());
  EXPECT_FALSE(cells["p8_i4_d1_t30"]["met"].get<bool>());
  EXPECT_EQ(cells["p16_i4_d1_t30"]["runs"], 2);
  // Of another objective, the smallest of the sets that met the limits.
  EXPECT_EQ(json::parse(Get("/api/grids/search?objective=settling")->body)["best"],
            "p16_i4_d1_t30");
  // A search file that is none: the folder is a grid of its runs, as a sweep's.
  std::ofstream(kept / "kineta-search.json") << "{";
  // The server has been running all along, so the search file is read again for a request. Without
  // it the p64 run counts too, and each of the seven files is a cell.
  const json runs = json::parse(Get("/api/grids/search")->body);
  EXPECT_EQ(runs["cells"].size(), 7u);
  EXPECT_FALSE(runs.contains("search"));
}

}  // namespace
