// Files a user names are read only when they are regular files of a bounded
// size, without ever blocking; a file inside a folder only when it lies there.
#include "host/files/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Not a multiple of 1024, so refusals name it in plain bytes.
constexpr size_t kBound = 1000;

// Builds a small tree of files, links and a fifo for each test. The process ID in its name keeps
// test processes running at the same time apart.
class BoundedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("bounded-file-" + std::to_string(::getpid()));
    // A run that was killed may have left a tree under the same process ID, and mkfifo below would
    // fail on an existing name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "folder/inner");
    std::ofstream(root_ / "folder/inner/file") << "inside\n";
    std::ofstream(root_ / "outside") << "root:x:0:0:secret\n";
    std::ofstream(root_ / "at_the_bound") << std::string(kBound, 'x');
    std::ofstream(root_ / "past_the_bound") << std::string(kBound + 1, 'x');
    // Nobody ever opens the writing end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root_ / "outside", root_ / "folder/link_out");
    // A relative target is resolved from the link's own folder, so this one leads to
    // folder/inner/file and stays inside.
    fs::create_symlink("inner/file", root_ / "folder/link_in");
    // Points back at the root, so inner/up/outside names the file outside although its spelling
    // has no dot-dot. remove_all deletes the link itself and does not follow it.
    fs::create_symlink(root_, root_ / "folder/inner/up");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const char* name) const { return (root_ / name).string(); }

  fs::path root_;
};

// One refused path and the exact reason expected for it. `what` only labels a failure; `path` is
// relative to the folder in most of the inside cases and complete elsewhere.
struct Refusal {
  const char* what;
  std::string path;
  const char* reason;
};

// The bound is inclusive: 1000 bytes are read in full and 1001 are refused. A refusal sets the
// reason and leaves the caller's text as it was.
TEST_F(BoundedFileTest, OnlyARegularFileWithinTheBoundIsRead) {
  const Refusal cases[] = {
      {"a folder", Path("folder"), "is a folder, not a file"},
      {"a fifo without a writer", Path("fifo"), "is a fifo, not a file"},
      {"an endless device", "/dev/zero", "is a device, not a file"},
      {"an empty device", "/dev/null", "is a device, not a file"},
      {"one byte too large", Path("past_the_bound"), "is larger than 1000 bytes"},
      {"missing", Path("missing"), "No such file or directory"},
  };
  for (const Refusal& c : cases) {
    // A marker value, so that clearing or partly filling the output on a refusal would show.
    std::string text = "untouched";
    std::string reason;
    EXPECT_FALSE(ReadBoundedFile(c.path, kBound, &text, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(text, "untouched") << c.what;
  }
  std::string text;
  std::string reason;
  ASSERT_TRUE(ReadBoundedFile(Path("at_the_bound"), kBound, &text, &reason)) << reason;
  EXPECT_EQ(text, std::string(kBound, 'x'));
}

// On Linux, open on a socket file fails with ENXIO, so the reason is the system's error text and
// not the "is a ..., not a file" form of the other kinds.
TEST_F(BoundedFileTest, ASocketIsRefusedAtOpen) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = Path("socket");
  // sun_path is a short fixed array, so a long temporary folder must stop the test before the
  // copy. The strict comparison also leaves room for the closing zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string text;
  std::string reason;
  EXPECT_FALSE(ReadBoundedFile(path, kBound, &text, &reason));
  EXPECT_EQ(reason, "No such device or address") << "a socket cannot even be opened";
  ::close(listener);
}

TEST_F(BoundedFileTest, AFileGrownPastTheBoundAfterItsSizeWasSeenIsStillRefused) {
  // /proc files say size 0 and then give more: the bound holds for what is read.
  std::string text;
  std::string reason;
  // The process's own map is far longer than 10 bytes, while its reported size of 0 would pass a
  // check made before reading.
  EXPECT_FALSE(ReadBoundedFile("/proc/self/maps", 10, &text, &reason));
  EXPECT_EQ(reason, "is larger than 10 bytes");
}

// What counts is where a path ends up, not how it is spelled: links and dot-dot are accepted as
// long as the target lies in the folder. A path that stays inside must still name a regular file,
// as the last refusal shows.
TEST_F(BoundedFileTest, InsideAFolderNothingOutsideItIsReached) {
  const std::string folder = Path("folder");
  const Refusal cases[] = {
      {"a symlink out", "link_out",
       "leads out of the folder (a symbolic link or ..), so it is not read"},
      {"dot-dot out", "../outside",
       "leads out of the folder (a symbolic link or ..), so it is not read"},
      {"a symlink folder out", "inner/up/outside",
       "leads out of the folder (a symbolic link or ..), so it is not read"},
      {"an absolute path", Path("outside"),
       "leads out of the folder (a symbolic link or ..), so it is not read"},
      {"a folder inside", "inner", "is a folder, not a file"},
  };
  for (const Refusal& c : cases) {
    std::string text = "untouched";
    std::string reason;
    EXPECT_FALSE(ReadBoundedFileInside(folder, c.path, kBound, &text, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(text, "untouched") << c.what;
  }
  for (const char* inside : {"inner/file", "link_in", "inner/../inner/file"}) {
    std::string text;
    std::string reason;
    EXPECT_TRUE(ReadBoundedFileInside(folder, inside, kBound, &text, &reason)) << inside << reason;
    EXPECT_EQ(text, "inside\n") << inside;
  }
}

// A unit is used only when it divides the size evenly: 65536 is 64 KiB, while 1000 is no multiple
// of 1024 and stays in bytes.
TEST(SizeText, NamesABoundInItsLargestWholeUnit) {
  EXPECT_EQ(SizeText(size_t{1} << 20), "1 MiB");
  EXPECT_EQ(SizeText(size_t{16} << 20), "16 MiB");
  EXPECT_EQ(SizeText(64 << 10), "64 KiB");
  EXPECT_EQ(SizeText(1000), "1000 bytes");
}

}  // namespace
}  // namespace platform
