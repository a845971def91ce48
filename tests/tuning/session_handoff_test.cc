// What a batch of sessions hands off its own thread: the tasks of the thread
// that reads ended sessions, the pool's word on each session that ran, and
// where the batch's scratch folder goes.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tuning/session_pool.h"
#include "tuning/task_thread.h"
#include "tuning/work_folder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

TEST(TaskThread, RunsEveryTaskInOrderBeforeFinishReturnsAndAgainAfterIt) {
  TaskThread thread;
  std::vector<int> ran;  // touched by the thread until Finish returns
  for (int n = 0; n < 100; ++n) thread.Add([&ran, n] { ran.push_back(n); });
  thread.Finish();
  ASSERT_EQ(ran.size(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(ran[n], n);
  // A batch after the first: a finished thread takes tasks again.
  thread.Add([&ran] { ran.push_back(-1); });
  thread.Finish();
  EXPECT_EQ(ran.back(), -1);
  // The destructor, too, waits for what was added.
  bool last = false;
  {
    TaskThread other;
    other.Add([&last] { last = true; });
  }
  EXPECT_TRUE(last);
}

// A stand-in for kineta: it exits with the status its storage folder's name
// ends in ("…/s3" exits 3), so each job's outcome is known.
class FakeKineta : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    folder_ = std::make_unique<WorkFolder>(fs::temp_directory_path().string(), &error);
    ASSERT_TRUE(folder_->Valid()) << error;
    script_ = folder_->Path() + "/kineta";
    // Arguments: run --fast --storage DIR --cpu N
    std::ofstream(script_) << "#!/bin/sh\ncat >/dev/null\nexit \"${4##*s}\"\n";
    fs::permissions(script_, fs::perms::owner_all);
  }
  SessionJob Job(int status) const {
    return {folder_->Path() + "/s" + std::to_string(status), "y\n", {}};
  }
  std::unique_ptr<WorkFolder> folder_;
  std::string script_;
};

TEST_F(FakeKineta, ThePoolTellsOfEverySessionThatRanOnceWithItsOutcome) {
  const int cpu = AllowedCpus().front();
  for (int jobs : {1, 2, 5}) {
    SessionPool pool(script_, jobs, {cpu});
    const std::vector<SessionJob> batch = {Job(0), Job(3), Job(0), Job(0), Job(1)};
    std::map<size_t, int> told;
    std::map<size_t, bool> toldOk;
    const std::vector<SessionOutcome> outcomes =
        pool.RunAll(batch, {}, [&](size_t job, const SessionOutcome& outcome) {
          ++told[job];
          toldOk[job] = outcome.ok;
        });
    ASSERT_EQ(outcomes.size(), batch.size());
    for (size_t n = 0; n < batch.size(); ++n) {
      EXPECT_EQ(told[n], 1) << "job " << n << " at " << jobs << " jobs";
      EXPECT_EQ(toldOk[n], outcomes[n].ok) << "job " << n << " at " << jobs << " jobs";
    }
    EXPECT_TRUE(outcomes[0].ok);
    EXPECT_FALSE(outcomes[1].ok);
    EXPECT_NE(outcomes[1].error.find("status 3"), std::string::npos) << outcomes[1].error;
    EXPECT_FALSE(outcomes[4].ok);
  }
}

// Sets TMPDIR for one case and puts back what was there.
class TmpdirSetting {
 public:
  explicit TmpdirSetting(const char* value) {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    if (value == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", value, 1);
    }
  }
  ~TmpdirSetting() {
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

bool OnMemoryFileSystem(const std::string& path) {
  struct statfs fs {};
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

TEST(WorkFolder, GoesWhereTheCallerOrTmpdirSaysElseToMemoryAndLeavesNothingBehind) {
  std::string error;
  WorkFolder chosenParent("", &error);  // only for a parent of the test's own
  ASSERT_TRUE(chosenParent.Valid()) << error;
  const std::string parent = chosenParent.Path();
  std::string made;
  {
    TmpdirSetting tmpdir(parent.c_str());
    EXPECT_EQ(ScratchParent(), parent) << "a TMPDIR the user set is kept to";
    WorkFolder work("", &error);
    ASSERT_TRUE(work.Valid()) << error;
    made = work.Path();
    EXPECT_EQ(fs::path(made).parent_path(), parent);
    fs::create_directories(made + "/session/KINETA");
    std::ofstream(made + "/session/KINETA/file") << "data";
  }
  EXPECT_FALSE(fs::exists(made)) << "removed with everything in it";
  {
    TmpdirSetting tmpdir(nullptr);
    WorkFolder work("", &error);
    ASSERT_TRUE(work.Valid()) << error;
    if (OnMemoryFileSystem("/dev/shm")) {
      EXPECT_EQ(fs::path(work.Path()).parent_path(), "/dev/shm");
    } else {
      EXPECT_EQ(fs::path(work.Path()).parent_path(), fs::temp_directory_path());
    }
  }
  WorkFolder inside(parent, &error);
  ASSERT_TRUE(inside.Valid()) << error;
  EXPECT_EQ(fs::path(inside.Path()).parent_path(), parent) << "a parent named is the one used";
}

}  // namespace
}  // namespace tools
