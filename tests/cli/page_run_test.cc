// Tests started from the web page, on kineta itself: a run from the page is
// the same case `kineta sweep` runs (the same data file, byte for byte, on
// the same description and seed), a grid from the page is a kept sweep the
// heat map reads, and a page beside a live session runs its tests without
// disturbing the session's own processes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"

namespace {

// Shell functions: page ARGS... starts kineta with its page on a free port
// (page_address, for one started otherwise with its stderr in page.err) and
// sets $base (the page's address) and $token; post PATH BODY prints the
// status and the answer; finish NAME waits until the page's test NAME has
// ended and prints its state.
const char kPageHelpers[] = R"sh(
page() {
  "$KINETA" "$@" 2> page.err &
  page_pid=$!
  page_address
}
page_address() {
  for _ in $(seq 200); do
    url=$(sed -n 's|^kineta: web page at \(http://127.0.0.1:[0-9]*/?token=[0-9a-f]*\)$|\1|p' page.err)
    [ -n "$url" ] && break
    sleep 0.05
  done
  [ -n "$url" ] || { cat page.err; exit 9; }
  base=${url%%\?*}
  token=${url##*token=}
}
post() {
  curl -s -o answer.json -w '%{http_code}' -H "X-Kineta-Token: $token" \
    -H 'Content-Type: application/json' -d "$2" "${base}api/$1"
  echo " $(cat answer.json)"
}
finish() {
  for _ in $(seq 600); do
    state=$(curl -s "${base}api/queue" | tr '{' '\n' | grep "\"name\":\"$1\"" |
            sed -n 's/.*"state":"\([a-z]*\)".*/\1/p')
    case "$state" in done|failed) break ;; esac
    sleep 0.05
  done
  echo "$1 $state"
}
)sh";

TEST(PageRun, ARunFromThePageIsTheSweepsOwnCaseByteForByte) {
  const cli::CliFolder folder("kineta-page-run");
  const cli::Finished f = folder.Shell(std::string(kPageHelpers) + R"sh(
mkdir storage
printf '[servo]\nstall_torque = 0.3\n' > weak.toml
"$KINETA" sweep --joint RFLEG_J2 --p 24 --i 2 --d 3 --target 20 --robot weak.toml --seed 7 \
  --keep kept > /dev/null 2>&1 || echo "sweep failed"
"$KINETA" sweep --joint RFLEG_J2 --p 24 --i 2 --d 3 --target 20 --robot weak.toml --seed 8 \
  --keep other > /dev/null 2>&1 || echo "sweep failed"
page serve --web 0 --robot weak.toml --seed 7
post runs '{"joint":"RFLEG_J2","p":24,"i":2,"d":3,"target_deg":20}'
finish RFLEG_J2_p24_i2_d3_t20
cmp -s kept/KINETA/MW/DATA/P/p24_i2_d3_t20 storage/KINETA/MW/DATA/P/RFLEG_J2_p24_i2_d3_t20 &&
  echo "the same bytes as the sweep's"
cmp -s other/KINETA/MW/DATA/P/p24_i2_d3_t20 storage/KINETA/MW/DATA/P/RFLEG_J2_p24_i2_d3_t20 ||
  echo "not those of another seed"
curl -s "${base}api/runs" > runs.json
curl -s "${base}api/config" > config.json
kill $page_pid; wait $page_pid; echo "serve $?"
)sh");
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(f.out,
            "202 {\"name\":\"RFLEG_J2_p24_i2_d3_t20\"}\n"
            "RFLEG_J2_p24_i2_d3_t20 done\n"
            "the same bytes as the sweep's\n"
            "not those of another seed\n"
            "serve 0\n");
  // Listed, labelled from its journal line, which names the robot and seed.
  const auto runs = nlohmann::json::parse(cli::Slurp(folder.Path() / "runs.json"));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["name"], "RFLEG_J2_p24_i2_d3_t20");
  EXPECT_EQ(runs[0]["p"], 24);
  EXPECT_EQ(runs[0]["d"], 3);
  EXPECT_NE(runs[0]["robot"].get<std::string>().find("seed 7"), std::string::npos) << runs[0];
  const std::string journal = cli::Slurp(folder.Path() / "storage.journal");
  EXPECT_NE(journal.find("/RM/KINETA/MW/DATA/P/RFLEG_J2_p24_i2_d3_t20\t"), std::string::npos)
      << journal;
  const auto config = nlohmann::json::parse(cli::Slurp(folder.Path() / "config.json"));
  EXPECT_EQ(config["robot"], (folder.Path() / "weak.toml").string());
  EXPECT_EQ(config["seed"], 7);
  EXPECT_EQ(config["physics"], "joints");
}

TEST(PageRun, AGridFromThePageIsKeptAsASweepAndReadAsAHeatMap) {
  const cli::CliFolder folder("kineta-page-grid");
  const cli::Finished f = folder.Shell(std::string(kPageHelpers) + R"sh(
mkdir storage
page serve --web 0
post grids '{"joint":"RFLEG_J1","p":[16,64],"d":[1],"i":4,"target_deg":30}'
finish grid_RFLEG_J1_i4_t30
curl -s "${base}api/grids" > grids.json
curl -s "${base}api/grids/grid_RFLEG_J1_i4_t30" > grid.json
curl -s -o /dev/null -w '%{http_code}\n' "${base}api/grids/grid_RFLEG_J1_i4_t30/runs/p64_i4_d1_t30"
ls storage.grids/grid_RFLEG_J1_i4_t30/KINETA/MW/DATA/P
kill $page_pid; wait $page_pid
)sh");
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(f.out,
            "202 {\"name\":\"grid_RFLEG_J1_i4_t30\"}\n"
            "grid_RFLEG_J1_i4_t30 done\n"
            "200\n"
            "p16_i4_d1_t30\np64_i4_d1_t30\n");
  EXPECT_EQ(
      nlohmann::json::parse(cli::Slurp(folder.Path() / "grids.json")),
      nlohmann::json::parse(R"([{"name":"grid_RFLEG_J1_i4_t30","cells":2,"joint":"RFLEG_J1"}])"));
  const auto grid = nlohmann::json::parse(cli::Slurp(folder.Path() / "grid.json"));
  ASSERT_EQ(grid["cells"].size(), 2u);
  for (const auto& cell : grid["cells"]) {
    EXPECT_EQ(cell["d"], 1);
    EXPECT_EQ(cell["verdict"], "settled") << cell;
    EXPECT_TRUE(cell["objective"].is_number()) << cell;
  }
  EXPECT_TRUE(grid["best"].is_string());
}

// Fifty tests asked for at once on kineta itself: one runs, eight wait, the
// rest are refused with the reason; kineta then ends at once on SIGTERM,
// ending the running test and dropping the waiting ones, with nothing left.
TEST(PageRun, FiftyPostsAtOnceQueueNineAndSigtermEndsThemAll) {
  const cli::CliFolder folder("kineta-page-burst");
  const cli::Finished f = folder.Shell(std::string(kPageHelpers) + R"sh(
mkdir storage
page serve --web 0
for n in $(seq 50); do
  curl -s -o "answer-$n" -w '%{http_code}\n' -H "X-Kineta-Token: $token" \
    -H 'Content-Type: application/json' -d '{"joint":"RFLEG_J1","target_deg":30}' \
    "${base}api/runs" >> codes &
  posts="$posts $!"
done
wait $posts
sort codes | uniq -c | sed 's/^ *//'
grep -l '"error":"a test is running and 8 wait already' answer-* | wc -l | sed 's/^ */refused with the reason: /'
curl -s "${base}api/queue" | grep -o '"state":"[a-z]*"' | sort | uniq -c | sed 's/^ *//' > before
kill $page_pid; wait $page_pid; echo "serve $?"
ls -A storage/KINETA/MW/DATA/P 2>/dev/null | grep -c partial | sed 's/^/saves left unfinished: /'
)sh");
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(f.out,
            "9 202\n41 429\n"
            "refused with the reason: 41\n"
            "serve 0\n"
            "saves left unfinished: 0\n")
      << cli::Slurp(folder.Path() / "page.err");
  // Before the end: at most one ran or runs, the rest wait.
  const std::string before = cli::Slurp(folder.Path() / "before");
  EXPECT_NE(before.find("\"state\":\"queued\""), std::string::npos) << before;
}

TEST(PageRun, AReadOnlyPageHasNoTokenAndStartsNothing) {
  const cli::CliFolder folder("kineta-page-readonly");
  const cli::Finished f = folder.Shell(R"sh(
mkdir storage
"$KINETA" serve --web 0 --web-readonly 2> page.err &
page_pid=$!
for _ in $(seq 200); do [ "$(wc -l < page.err)" -ge 3 ] && break; sleep 0.05; done
base=$(sed -n 's|^kineta: web page at \(http://127.0.0.1:[0-9]*/\)$|\1|p' page.err)
curl -s -w ' %{http_code}\n' -H 'Content-Type: application/json' \
  -d '{"joint":"RFLEG_J1","target_deg":30}' "${base}api/runs"
curl -s "${base}api/config" | grep -o '"readonly":true'
sleep 0.2  # the refusal's line is written just after its answer
kill $page_pid; wait $page_pid
sed "s|$base|PAGE|" page.err
)sh");
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(f.out,
            "{\"error\":\"this page was started with --web-readonly: it starts no tests\"}\n 403\n"
            "\"readonly\":true\n"
            "kineta: web page at PAGE\n"
            "kineta: the page is read-only (--web-readonly): it starts no tests\n"
            "kineta: serving the runs of " +
                folder.Path().string() +
                "/storage until Ctrl-C\n"
                "kineta web: 403 POST /api/runs from 127.0.0.1\n");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "storage/KINETA"));
}

// A search kept with --keep is listed by the results API beside the sweeps,
// one cell per gain set it tried, the set it chose marked best.
TEST(PageRun, AKeptSearchIsAHeatMapOfItsSetsWithItsChoiceMarked) {
  const cli::CliFolder folder("kineta-page-search");
  const cli::Finished f = folder.Shell(std::string(kPageHelpers) + R"sh(
mkdir storage
"$KINETA" tune --joint RFLEG_J1 --targets 10,40 --max-overshoot 4 --max-settling 200 \
  --budget 12 --jobs 4 --format json --keep searches/first > tune.json 2> tune.err ||
  echo "tune failed"
page serve --web 0 --results searches
curl -s "${base}api/grids" > grids.json
curl -s "${base}api/grids/first" > grid.json
curl -s "${base}api/grids/first?objective=settling" > settling.json
best=$(sed -n 's/.*"best":"\([^"]*\)".*/\1/p' grid.json)
curl -s -o /dev/null -w '%{http_code}\n' "${base}api/grids/first/runs/$best"
kill $page_pid; wait $page_pid; echo "serve $?"
)sh");
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(f.out, "200\nserve 0\n") << cli::Slurp(folder.Path() / "tune.err");
  const auto tuned = nlohmann::json::parse(cli::Slurp(folder.Path() / "tune.json"));
  const auto grids = nlohmann::json::parse(cli::Slurp(folder.Path() / "grids.json"));
  EXPECT_EQ(grids,
            nlohmann::json::parse(R"([{"name":"first","cells":)" + tuned["evaluations"].dump() +
                                  R"(,"joint":"RFLEG_J1","search":true}])"));
  const auto grid = nlohmann::json::parse(cli::Slurp(folder.Path() / "grid.json"));
  ASSERT_EQ(grid["cells"].size(), tuned["evaluations"].get<size_t>()) << "a cell per gain set";
  const nlohmann::json* best = nullptr;
  for (const auto& cell : grid["cells"]) {
    EXPECT_EQ(cell["runs"], 2) << "one run per target";
    EXPECT_TRUE(cell["met"].is_boolean());
    if (cell["name"] == grid["best"]) best = &cell;
  }
  ASSERT_NE(best, nullptr) << grid.dump();
  for (const char* gain : {"p", "i", "d"}) EXPECT_EQ((*best)[gain], tuned[gain]) << gain;
  EXPECT_TRUE((*best)["met"].get<bool>());
  EXPECT_NEAR((*best)["objective"].get<double>(), tuned["objective"]["value"].get<double>(), 0.006)
      << "the set's worst run over the targets";
  // Of another objective the best is the smallest among the sets that met the limits.
  const auto settling = nlohmann::json::parse(cli::Slurp(folder.Path() / "settling.json"));
  double smallest = 1e300;
  for (const auto& cell : settling["cells"]) {
    if (cell["met"].get<bool>() && cell["objective"].is_number()) {
      smallest = std::min(smallest, cell["objective"].get<double>());
    }
  }
  for (const auto& cell : settling["cells"]) {
    if (cell["name"] == settling["best"]) {
      EXPECT_EQ(cell["objective"].get<double>(), smallest);
    }
  }
}

// The page's test beside a live session, both children of one kineta: the
// test runs and the session ends as it should. (The kernel collects only its
// modules' ends; that its reaper once took any child's is a race this cannot
// force: the page's thread, already waiting, is nearly always first.)
TEST(PageRun, APageBesideALiveSessionRunsItsTestAndTheSessionEndsAsItShould) {
  const cli::CliFolder folder("kineta-page-live");
  const cli::Finished f = folder.Shell(std::string(kPageHelpers) + R"sh(
mkfifo answers
exec 3<> answers  # held open, so the session waits at its prompt for more
"$KINETA" run --fast --web 0 < answers > session.out 2> page.err &
page_pid=$!
page_address
post runs '{"joint":"RFLEG_J1","p":16,"i":4,"d":1,"target_deg":30}'
finish RFLEG_J1_p16_i4_d1_t30
echo n >&3
exec 3>&-
wait $page_pid; echo "run $?"
ls storage/KINETA/MW/DATA/P
grep -c "module limb_trainer" page.err
)sh");
  EXPECT_EQ(f.out,
            "202 {\"name\":\"RFLEG_J1_p16_i4_d1_t30\"}\n"
            "RFLEG_J1_p16_i4_d1_t30 done\n"
            "run 0\n"
            "RFLEG_J1_p16_i4_d1_t30\n"
            "0\n")
      << f.err << cli::Slurp(folder.Path() / "page.err");
}

}  // namespace
