/*
 * Drives the file service through a fake port against a real temporary folder tree, then checks
 * the reply records, the reported text and what is left on disk. The fixture gives each test a
 * fresh tree, port and service; its helpers build a wire record, deliver it as one of two client
 * objects and decode the answer. File data does not travel in the records: a client puts it into,
 * or takes it from, a memory region named at the open. A write becomes visible under the file's
 * name at the close, which is also when the saved line and the save hook are expected, so most
 * tests follow open, transfer, close and then look at the disk.
 */
#include "host/services/file_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/file_service_errors.h"
#include "tests/host/services/fake_port.h"
#include "wire/file_service_records.h"

namespace {

namespace fs = std::filesystem;
using services_test::FakePort;
using services_test::RecordOf;

// Two senders are needed because handles and buffers are judged per object: the same handle number
// may be valid for one and refused for the other.
constexpr OID kModule = 0x100;
constexpr OID kOtherModule = 0x200;
// Size of both clients' regions and the buffer size that Open declares. Write copies into the
// region without checking the length, so test data must stay within it.
constexpr uint32_t kBufferSize = 16384;
// The tests build their other flag sets from the same bits: 0x301 is 0x1 | 0x100 | 0x200, an
// append is 0x1 | 0x8, and an exclusive create adds 0x400 to 0x1 | 0x100.
constexpr int32_t kWriteCreateTruncate = 0x301;
constexpr int32_t kRead = 0;

// A missing file gives an empty string just as an empty file does, so a test that cares about the
// difference must also ask fs::exists. Symlinks are followed.
std::string Contents(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// base/storage is the medium; base/outside holds what must never be touched,
// and the medium holds symlinks that lead there.
class StorageTree {
 public:
  // mkdtemp writes the unique name into the array itself, so the pattern must be a writable local
  // array. base_ has to be set before the rest, because Storage() and Outside() are derived from
  // it.
  StorageTree() {
    char pattern[] = "/tmp/kineta-services-XXXXXX";
    base_ = ::mkdtemp(pattern);
    fs::create_directories(Storage() / "KINETA/MW/DATA/P");
    fs::create_directories(Outside());
    std::ofstream(Outside() / "secret.txt") << "keep";
    // A relative target is resolved from the folder that holds the link, so storage/out leads to
    // base/outside. The links differ on purpose: folder and file, relative and absolute, in the
    // root and one level down.
    fs::create_directory_symlink("../outside", Storage() / "out");
    fs::create_symlink("../outside/secret.txt", Storage() / "outfile");
    fs::create_directory_symlink(Outside(), Storage() / "KINETA/abs");
    // The target does not exist, so a creating open that followed this link would make a new file
    // outside; a test looks for exactly that file.
    fs::create_symlink(Outside() / "missing.txt", Storage() / "dangling");
  }
  // remove_all deletes the symlinks themselves and does not descend into what they lead to.
  ~StorageTree() { fs::remove_all(base_); }

  fs::path Storage() const { return base_ / "storage"; }
  // The names in the medium's root, in a fixed order, so a leftover shows.
  std::string StorageNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Storage())) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order. The sort compares bytes, so upper case comes before
    // lower case, and each name is followed by a space: an untouched tree gives "KINETA dangling
    // out outfile " with the space at the end.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
  }
  fs::path Outside() const { return base_ / "outside"; }

  // Every name and content outside the medium.
  std::string OutsideSnapshot() const {
    // Comparing two snapshots shows a file added, removed or changed in content outside the
    // medium. Permissions and times are not part of it.
    std::string snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(Outside())) {
      snapshot += entry.path().string() + "=" + Contents(entry.path()) + ";";
    }
    return snapshot;
  }

 private:
  fs::path base_;
};

class FileServiceTest : public ::testing::Test {
 protected:
  // The port is built on the tree's storage folder. Each client then gets a region it may attach,
  // and AddRegion hands back a pointer to the region's memory, through which the tests play the
  // client's side of a transfer.
  FileServiceTest() : port(tree.Storage().string()) {
    sut.Start(port, 0x50);
    buffer = port.AddRegion(kModule, kBufferSize, true, &base);
    otherBuffer = port.AddRegion(kOtherModule, kBufferSize, true, &otherBase);
  }

  // The record starts zeroed, so a name shorter than the field ends in a zero byte. A name that
  // fills the field has no terminator, and a longer one is cut to the field's size; the length
  // test relies on the first of these.
  FileOpenReply Open(const std::string& name, int32_t flags, OID from = kModule) {
    FileOpenRequest request{};
    std::memcpy(request.name, name.data(), std::min(name.size(), sizeof(request.name)));
    request.flags = flags;
    // Each client offers its own region, so a transfer for one does not disturb the bytes of the
    // other.
    request.regionID = from == kModule ? buffer : otherBuffer;
    request.bufferSize = kBufferSize;
    return OpenWith(request, from);
  }
  // Takes a record filled in by the test, for buffers and sizes that Open would not send.
  FileOpenReply OpenWith(const FileOpenRequest& request, OID from = kModule) {
    // The reply is decoded at once, which works while the port runs off-loop work straight away.
    // While holdOffLoopWork is set there may be no reply yet, so tests that hold work call Deliver
    // themselves.
    const auto call = port.Deliver(sut, from, file_wire::kOpenSelector, request);
    return RecordOf<FileOpenReply>(port.ReplyTo(call));
  }
  int32_t Close(int32_t handle, OID from = kModule) {
    const FileCloseRequest request{handle};
    const auto call = port.Deliver(sut, from, file_wire::kCloseSelector, request);
    return RecordOf<FileCloseReply>(port.ReplyTo(call)).error;
  }
  // The bytes must be in the sender's region before the request goes out, since the request
  // carries just the handle and a count.
  FileTransferReply Write(int32_t handle, const std::string& data, OID from = kModule) {
    std::memcpy(from == kModule ? base : otherBase, data.data(), data.size());
    return Transfer(file_wire::kWriteSelector, handle, static_cast<uint32_t>(data.size()), from);
  }
  // Shared by reads and writes, and called directly when a test wants a count that does not match
  // any data, such as one above the declared buffer size.
  FileTransferReply Transfer(Selector selector, int32_t handle, uint32_t count,
                             OID from = kModule) {
    const FileTransferRequest request{handle, 0, count};
    const auto call = port.Deliver(sut, from, selector, request);
    return RecordOf<FileTransferReply>(port.ReplyTo(call));
  }
  // The bytes read, or the error in `error`.
  std::string Read(int32_t handle, uint32_t count, int32_t* error = nullptr) {
    const auto reply = Transfer(file_wire::kReadSelector, handle, count);
    if (error != nullptr) *error = reply.error;
    // The service has put the bytes into the region by the time it replies. They are taken from
    // kModule's own region, so this helper suits handles that were opened with that buffer. A
    // failed read has to reply with a count of zero to give an empty string here.
    return std::string(reinterpret_cast<const char*>(base), reply.count);
  }
  // Origin 0 counts from the start, 1 from the current position and 2 from the end. On success the
  // reply's result is the new position.
  FileSeekReply Seek(int32_t handle, int32_t offset, int32_t origin) {
    const FileSeekRequest request{handle, offset, origin};
    const auto call = port.Deliver(sut, kModule, file_wire::kSeekSelector, request);
    return RecordOf<FileSeekReply>(port.ReplyTo(call));
  }
  // Needs neither a handle nor a region, so it can question a path that Open refuses.
  FileAttributesReply Attributes(const std::string& name) {
    FileAttributesRequest request{};
    std::memcpy(request.name, name.data(), std::min(name.size(), sizeof(request.name)));
    const auto call = port.Deliver(sut, kModule, file_wire::kAttributesSelector, request);
    return RecordOf<FileAttributesReply>(port.ReplyTo(call));
  }

  // `heard` runs for every save the service has recorded.
  void HearSaves(std::function<void(const platform::FileService::SaveToRecord&)> heard) {
    // The hook works in two stages: it is called with a string and returns a recorder, which is
    // then called with the save. Both lambdas hold their own copy of `heard`, so it may outlive
    // this call; what a test captures by reference must still live until its last close.
    sut.recordSave = [heard](const std::string&) -> platform::FileService::SaveRecorder {
      return [heard](const platform::FileService::SaveToRecord& save) {
        heard(save);
        // An empty string means there is nothing to report; text returned here would be added to
        // stderr.
        return std::string();
      };
    };
  }

  // The order of these members matters: the port's constructor needs the tree's path, so the tree
  // comes first. Destruction runs in reverse, so the folder is deleted after the service and the
  // port are gone.
  StorageTree tree;
  FakePort port;
  platform::FileService sut;
  // The clients' view of the two regions, null until the constructor's body has added them.
  uint8_t* base = nullptr;
  uint8_t* otherBase = nullptr;
  RegionID buffer = 0;
  RegionID otherBuffer = 0;
};

TEST_F(FileServiceTest, DataFileIsWrittenIntoTheStorageFolderAndAnnouncedOnClose) {
  std::vector<std::pair<std::string, std::string>> closed;
  HearSaves([&](const platform::FileService::SaveToRecord& save) {
    closed.emplace_back(save.robotPath, save.hostPath);
  });
  const auto opened = Open("/RM/KINETA/MW/DATA/P/run1", kWriteCreateTruncate);
  ASSERT_EQ(opened.error, platform::kFileOK);
  EXPECT_EQ(opened.handle, 0);
  const auto written = Write(opened.handle, "1.0\t2.0\t3\n");
  EXPECT_EQ(written.error, platform::kFileOK);
  // The text is 10 bytes: "1.0", a tab, "2.0", a tab, "3" and a newline. The empty stderr checked
  // next shows that a write alone announces nothing.
  EXPECT_EQ(written.count, 10u);
  EXPECT_EQ(port.err, "");
  EXPECT_EQ(Close(opened.handle), platform::kFileOK);

  // The service reports the resolved path. The temporary folder may itself be reached through a
  // symlink, so the expected path is resolved in the same way before comparing.
  const fs::path host = fs::canonical(tree.Storage()) / "KINETA/MW/DATA/P/run1";
  EXPECT_EQ(Contents(host), "1.0\t2.0\t3\n");
  EXPECT_EQ(port.err, "kineta: saved /RM/KINETA/MW/DATA/P/run1 as " + host.string() + "\n");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].first, "/RM/KINETA/MW/DATA/P/run1");
  EXPECT_EQ(closed[0].second, host.string());
}

// The bytes handed on with the save (which the journal digests) are the
// file's own, or none when the service cannot know them all.
TEST_F(FileServiceTest, BytesHeardWithTheSaveAreTheSavedFilesOwn) {
  constexpr int32_t kReadWriteCreateTruncate = 0x302;
  constexpr int32_t kWriteAppend = 0x1 | 0x8;
  // One action on the open file. Writes use `data`, seeks use `offset` and `origin`, and a read
  // back uses none of them.
  struct Step {
    enum { kWrite, kSeek, kReadBack } what;
    std::string data;  // written
    int32_t offset = 0;
    int32_t origin = 0;
  };
  // `known` says whether the save must come with its bytes; if not, the service has to hand over a
  // null content pointer.
  struct Case {
    const char* what;
    int32_t flags;
    std::vector<Step> steps;
    bool known;
  };
  // The bytes are known while the writes simply follow one another. Asking for the position after
  // "abc" and reading nothing at the end keeps that true. Writing X at offset 1 of "abcdef" leaves
  // "aXcdef" on disk, not "abcdefX". Reading two bytes from the start and then writing Y leaves
  // "abYdef". An append keeps "earlier\n" in front, which did not pass through this open.
  const std::vector<Case> cases = {
      {"written in pieces",
       kWriteCreateTruncate,
       {{Step::kWrite, "1.0\t"}, {Step::kWrite, "2\n"}},
       true},
      {"nothing written", kWriteCreateTruncate, {}, true},
      {"position asked",
       kReadWriteCreateTruncate,
       {{Step::kWrite, "abc"}, {Step::kSeek, "", 0, 1}, {Step::kReadBack, ""}, {Step::kWrite, "d"}},
       true},
      {"rewritten after a seek back",
       kReadWriteCreateTruncate,
       {{Step::kWrite, "abcdef"}, {Step::kSeek, "", 1, 0}, {Step::kWrite, "X"}},
       false},
      {"read after a seek back",
       kReadWriteCreateTruncate,
       {{Step::kWrite, "abcdef"},
        {Step::kSeek, "", 0, 0},
        {Step::kReadBack, ""},
        {Step::kWrite, "Y"}},
       false},
      {"appended to the earlier file", kWriteAppend, {{Step::kWrite, "more"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rewritten for each case so that the appending one has something to append to and the
    // truncating ones have something to replace. The temporary stream closes at the end of the
    // statement, so the content is on disk before the open.
    std::ofstream(tree.Storage() / "run") << "earlier\n";
    bool heard = false;
    // An optional keeps "not known" apart from "known to be empty", which is what the case with
    // nothing written must give.
    std::optional<std::string> bytes;
    HearSaves([&](const platform::FileService::SaveToRecord& save) {
      heard = true;
      if (save.content != nullptr) bytes = *save.content;
    });
    const int32_t handle = Open("/RM/run", c.flags).handle;
    ASSERT_GE(handle, 0);
    for (const Step& step : c.steps) {
      if (step.what == Step::kWrite) {
        ASSERT_EQ(Write(handle, step.data).error, platform::kFileOK);
      } else if (step.what == Step::kSeek) {
        // A negative result would mean the seek failed, and the case would then no longer test
        // what its name says.
        ASSERT_GE(Seek(handle, step.offset, step.origin).result, 0);
      } else {
        (void)Read(handle, 2);
      }
    }
    std::memset(base, '!', 16);  // what the client leaves in its buffer after is not the file
    ASSERT_EQ(Close(handle), platform::kFileOK);
    EXPECT_TRUE(heard);
    EXPECT_EQ(bytes.has_value(), c.known);
    if (bytes.has_value()) {
      EXPECT_EQ(*bytes, Contents(tree.Storage() / "run"));
    }
  }
}

// The walk to a file is made for every open, so a symlink planted after a
// first save, in the data folder's path or in its place, is refused as well.
TEST_F(FileServiceTest, SymlinkPlantedAfterASaveIsRefusedAtTheNextOpen) {
  const fs::path data = tree.Storage() / "KINETA/MW/DATA/P";
  // The link takes either the last part of the path or a folder on the way to it. In the second
  // case the outside folder has no "run", so an open for writing that followed the link could
  // create one there, and the snapshot would show it.
  const std::vector<std::pair<const char*, std::function<void()>>> plants = {
      {"the saved file", [&] { fs::create_symlink(tree.Outside() / "secret.txt", data / "run"); }},
      {"the data folder",
       [&] {
         fs::rename(data, tree.Storage() / "P.moved");
         fs::create_directory_symlink(tree.Outside(), data);
       }},
  };
  for (const auto& [what, plant] : plants) {
    SCOPED_TRACE(what);
    fs::remove_all(data);  // the symlink of the case before, not what it leads to
    fs::remove_all(tree.Storage() / "P.moved");
    fs::create_directories(data);
    const int32_t first = Open("/RM/KINETA/MW/DATA/P/run", kWriteCreateTruncate).handle;
    ASSERT_GE(first, 0);
    ASSERT_EQ(Write(first, "first").error, platform::kFileOK);
    ASSERT_EQ(Close(first), platform::kFileOK);
    // create_symlink fails on a name that exists, so the saved file must go before the first plant
    // can take its place.
    fs::remove(data / "run");
    plant();
    // Taken once the link is planted and before the opens, so a difference afterwards comes from
    // the service.
    const std::string before = tree.OutsideSnapshot();
    for (const int32_t flags : {kWriteCreateTruncate, kRead}) {
      EXPECT_EQ(Open("/RM/KINETA/MW/DATA/P/run", flags).error, platform::kFileErrorAccess);
    }
    EXPECT_EQ(Attributes("/RM/KINETA/MW/DATA/P/run").error, platform::kFileErrorAccess);
    EXPECT_EQ(tree.OutsideSnapshot(), before);
  }
}

TEST_F(FileServiceTest, SavedLineGivesThePlainFormOfBothPaths) {
  // The "." part and the doubled slash must be gone from both paths in the saved line. Nothing is
  // written here, yet the close of a file opened for writing still counts as a save.
  const int32_t handle = Open("/RM/./KINETA//MW/DATA/P/run2", kWriteCreateTruncate).handle;
  ASSERT_EQ(Close(handle), platform::kFileOK);
  const fs::path host = fs::canonical(tree.Storage()) / "KINETA/MW/DATA/P/run2";
  EXPECT_EQ(port.err, "kineta: saved /RM/KINETA/MW/DATA/P/run2 as " + host.string() + "\n");
}

// Saving under a name already used must never lose the earlier run.
TEST_F(FileServiceTest, OverwrittenFileIsKeptUnderTheFirstFreeNumberedName) {
  const fs::path folder = fs::canonical(tree.Storage()) / "KINETA/MW/DATA/P";
  std::ofstream(folder / "run.2") << "not ours";  // a numbered name taken already
  const std::string contents[] = {"first\n", "second\n", "third\n"};
  // Traced through the loop: the first save finds no earlier file. The second keeps "first" as
  // run.1. The third finds run.1 and run.2 both taken and keeps "second" as run.3, leaving the
  // foreign run.2 as it was.
  const std::string kept[] = {"", " (the earlier file of that name is kept as run.1)",
                              " (the earlier file of that name is kept as run.3)"};
  for (int i = 0; i < 3; ++i) {
    // The port gathers all stderr text, so it is emptied to compare one round's line exactly.
    port.err.clear();
    const auto opened = Open("/RM/KINETA/MW/DATA/P/run", kWriteCreateTruncate);
    ASSERT_EQ(opened.error, platform::kFileOK);
    ASSERT_EQ(Write(opened.handle, contents[i]).error, platform::kFileOK);
    ASSERT_EQ(Close(opened.handle), platform::kFileOK);
    EXPECT_EQ(port.err, "kineta: saved /RM/KINETA/MW/DATA/P/run as " + (folder / "run").string() +
                            kept[i] + "\n");
  }
  EXPECT_EQ(Contents(folder / "run"), "third\n");
  EXPECT_EQ(Contents(folder / "run.1"), "first\n");
  EXPECT_EQ(Contents(folder / "run.2"), "not ours");
  EXPECT_EQ(Contents(folder / "run.3"), "second\n");
}

TEST_F(FileServiceTest, OnlyAnOverwriteOfAFileWithContentKeepsTheEarlierFile) {
  // Three opens that must not leave a numbered copy: truncating a file that is already empty,
  // appending, which loses nothing, and reading.
  const fs::path folder = tree.Storage() / "KINETA/MW/DATA/P";
  std::ofstream(folder / "empty");
  std::ofstream(folder / "log") << "abc";
  const int32_t truncated = Open("/RM/KINETA/MW/DATA/P/empty", kWriteCreateTruncate).handle;
  EXPECT_EQ(Close(truncated), platform::kFileOK);
  const int32_t appended = Open("/RM/KINETA/MW/DATA/P/log", 0x1 | 0x8).handle;
  EXPECT_EQ(Write(appended, "def").error, platform::kFileOK);
  EXPECT_EQ(Close(appended), platform::kFileOK);
  const int32_t read = Open("/RM/KINETA/MW/DATA/P/log", kRead).handle;
  EXPECT_EQ(Close(read), platform::kFileOK);
  EXPECT_FALSE(fs::exists(folder / "empty.1"));
  EXPECT_FALSE(fs::exists(folder / "log.1"));
  EXPECT_EQ(Contents(folder / "log"), "abcdef");
}

TEST_F(FileServiceTest, FileReadsBackInPiecesAndClosingAReadOnlyFileIsNotAnnounced) {
  std::ofstream(tree.Storage() / "data.txt") << "0123456789";
  const auto opened = Open("/RM/data.txt", kRead);
  ASSERT_EQ(opened.error, platform::kFileOK);
  // Of ten bytes the first read takes 4. The second asks for 100 and gets the 6 that are left.
  EXPECT_EQ(Read(opened.handle, 4), "0123");
  EXPECT_EQ(Read(opened.handle, 100), "456789");
  // Preset to a value other than success, so the check proves that the reply set it: reading at
  // the end is not an error but a count of zero.
  int32_t error = -1;
  EXPECT_EQ(Read(opened.handle, 100, &error), "");
  EXPECT_EQ(error, platform::kFileOK);
  EXPECT_EQ(Close(opened.handle), platform::kFileOK);
  EXPECT_EQ(port.err, "");
}

TEST_F(FileServiceTest, SeekMovesThePositionFromEachOrigin) {
  std::ofstream(tree.Storage() / "data.txt") << "0123456789";
  const int32_t handle = Open("/RM/data.txt", kRead).handle;
  // The positions run as follows: 2 from the start; reading 3 moves to 5; 1 further gives 6; 1
  // before the end of ten bytes gives 9, where a read of 5 finds one byte.
  EXPECT_EQ(Seek(handle, 2, 0).result, 2);
  EXPECT_EQ(Read(handle, 3), "234");
  EXPECT_EQ(Seek(handle, 1, 1).result, 6);
  EXPECT_EQ(Seek(handle, -1, 2).result, 9);
  EXPECT_EQ(Read(handle, 5), "9");

  // Origins end at 2. An offset of -20 from the start would give a position below zero and is
  // refused with the same error.
  const auto badOrigin = Seek(handle, 0, 3);
  EXPECT_EQ(badOrigin.error, platform::kFileErrorInvalid);
  EXPECT_EQ(badOrigin.result, -1);
  EXPECT_EQ(Seek(handle, -20, 0).error, platform::kFileErrorInvalid);
}

TEST_F(FileServiceTest, OpenFlagsMeanWhatTheClientAskedFor) {
  std::ofstream(tree.Storage() / "log.txt") << "abc";
  const int32_t append = Open("/RM/log.txt", 0x1 | 0x8).handle;
  ASSERT_GE(append, 0);
  EXPECT_EQ(Write(append, "def").error, platform::kFileOK);
  EXPECT_EQ(Close(append), 0);
  EXPECT_EQ(Contents(tree.Storage() / "log.txt"), "abcdef");

  // The exclusive flag fails because the file exists. The next lines separate a missing file, a
  // value with both low access bits set, and a folder, including the medium's root itself.
  EXPECT_EQ(Open("/RM/log.txt", 0x1 | 0x100 | 0x400).error, platform::kFileErrorExists);
  EXPECT_EQ(Open("/RM/missing.txt", kRead).error, platform::kFileErrorNotFound);
  EXPECT_EQ(Open("/RM/log.txt", 0x3).error, platform::kFileErrorInvalid);
  EXPECT_EQ(Open("/RM/KINETA", kRead).error, platform::kFileErrorIsDirectory);
  EXPECT_EQ(Open("/RM", kRead).error, platform::kFileErrorIsDirectory);
  // Creating a file does not create the folders on its path.
  EXPECT_EQ(Open("/RM/nodir/x.txt", kWriteCreateTruncate).error, platform::kFileErrorNotFound);

  // Opening with truncation and closing without a write leaves an empty file; the change shows
  // once the close is done.
  const int32_t truncated = Open("/RM/log.txt", kWriteCreateTruncate).handle;
  EXPECT_EQ(Close(truncated), 0);
  EXPECT_EQ(Contents(tree.Storage() / "log.txt"), "");
}

TEST_F(FileServiceTest, ReadingAWriteOnlyFileFailsWithBadDescriptor) {
  // The handle is valid and belongs to the sender, but the file was opened for writing only. The
  // error is the same one an unknown handle gets.
  const int32_t handle = Open("/RM/w.txt", kWriteCreateTruncate).handle;
  int32_t error = 0;
  EXPECT_EQ(Read(handle, 4, &error), "");
  EXPECT_EQ(error, platform::kFileErrorBadHandle);
}

TEST_F(FileServiceTest, AttributesGiveSizeAndDirectoryFlag) {
  std::ofstream(tree.Storage() / "data.txt") << "0123456789";
  const auto file = Attributes("/RM/data.txt");
  EXPECT_EQ(file.error, platform::kFileOK);
  EXPECT_EQ(file.size, 10u);
  EXPECT_EQ(file.isDirectory, 0);
  // The medium's root must be found with and without the slash at the end.
  for (const char* folder : {"/RM/KINETA/MW/DATA/P", "/RM", "/RM/"}) {
    const auto reply = Attributes(folder);
    EXPECT_EQ(reply.error, platform::kFileOK) << folder;
    EXPECT_NE(reply.isDirectory, 0) << folder;
  }
  EXPECT_EQ(Attributes("/RM/none").error, platform::kFileErrorNotFound);
}

TEST_F(FileServiceTest, PathsThatWouldLeaveTheFolderAreRefusedAndTouchNothingOutside) {
  struct Case {
    std::string name;
    int32_t flags;
    int32_t expected;
  };
  // The cases fall into three groups: ".." steps that climb above the root; names that do not
  // start with the /RM folder, among them /RMX, which shares just its first letters; and symlinks
  // inside the medium. An exclusive create on the dangling link must report access denied, not
  // that the name exists.
  const std::vector<Case> cases = {
      {"/RM/../outside/secret.txt", kRead, platform::kFileErrorAccess},
      {"/RM/../outside/new.txt", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/KINETA/../../outside/secret.txt", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/..", kRead, platform::kFileErrorAccess},
      {"/etc/passwd", kRead, platform::kFileErrorAccess},
      {"/RMX/secret.txt", kRead, platform::kFileErrorAccess},
      {"outside/secret.txt", kRead, platform::kFileErrorAccess},
      {"../outside/secret.txt", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/out/secret.txt", kRead, platform::kFileErrorAccess},
      {"/RM/out/secret.txt", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/out/new.txt", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/outfile", kRead, platform::kFileErrorAccess},
      {"/RM/outfile", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/KINETA/abs/secret.txt", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/dangling", kWriteCreateTruncate, platform::kFileErrorAccess},
      {"/RM/dangling", 0x1 | 0x100 | 0x400, platform::kFileErrorAccess},
  };
  const std::string before = tree.OutsideSnapshot();
  for (const Case& c : cases) {
    const auto reply = Open(c.name, c.flags);
    EXPECT_EQ(reply.error, c.expected) << c.name;
    EXPECT_EQ(reply.handle, -1) << c.name;
    // Asking for attributes must give the same refusal, since a size or a "not found" would
    // already tell something about the outside.
    EXPECT_EQ(Attributes(c.name).error, c.expected) << c.name;
  }
  EXPECT_EQ(tree.OutsideSnapshot(), before);
  EXPECT_FALSE(fs::exists(tree.Outside() / "missing.txt"));
}

TEST_F(FileServiceTest, NamesOutsideTheClientsRulesAreRefused) {
  struct Case {
    std::string name;
    int32_t expected;
  };
  // "/RM/" and 124 letters make 128 characters, which fill the name field and leave no room for
  // the zero byte.
  const Case cases[] = {
      {"", platform::kFileErrorNotFound},
      {"/RM/a b.txt", platform::kFileErrorBadName},
      {"/RM/a:b.txt", platform::kFileErrorBadName},
      {"/RM/a\nb.txt", platform::kFileErrorBadName},
      {"/RM/" + std::string(124, 'n'), platform::kFileErrorNameTooLong},  // no terminator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.name, kWriteCreateTruncate).error, c.expected) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(tree.Storage() / "KINETA/MW/DATA/P"));
  // One letter less makes 127 characters, the longest name that still has its terminator.
  EXPECT_EQ(Open("/RM/" + std::string(123, 'n'), kWriteCreateTruncate).error, platform::kFileOK);
  // Punctuation that the rules do allow, combined with a "." part and a doubled slash that must
  // vanish from the path on disk.
  const auto punctuated = Open("/RM/./KINETA//MW/x$&#{}~%'()-@^`!_.txt", kWriteCreateTruncate);
  EXPECT_EQ(punctuated.error, platform::kFileOK);
  EXPECT_EQ(Close(punctuated.handle), platform::kFileOK);
  EXPECT_TRUE(fs::exists(tree.Storage() / "KINETA/MW/x$&#{}~%'()-@^`!_.txt"));
}

TEST_F(FileServiceTest, HandlesBelongToTheObjectThatOpenedThem) {
  const int32_t mine = Open("/RM/mine.txt", kWriteCreateTruncate).handle;
  ASSERT_EQ(mine, 0);
  // The other object sends the same number, 0, while having no file open, so the service must look
  // the handle up among the sender's own files.
  EXPECT_EQ(Write(mine, "mine", kOtherModule).error, platform::kFileErrorBadHandle);
  EXPECT_EQ(Transfer(file_wire::kReadSelector, mine, 4, kOtherModule).error,
            platform::kFileErrorBadHandle);
  EXPECT_EQ(Close(mine, kOtherModule), platform::kFileErrorBadHandle);

  const auto theirs = Open("/RM/theirs.txt", kWriteCreateTruncate, kOtherModule);
  // Numbering starts at 0 for each object, so both now hold a handle 0 that means a different
  // file.
  EXPECT_EQ(theirs.handle, 0);
  EXPECT_EQ(Write(mine, "mine").count, 4u);
  EXPECT_EQ(Close(mine), platform::kFileOK);
  EXPECT_EQ(Contents(tree.Storage() / "mine.txt"), "mine");
  // A closed handle is refused like one never given. The values -1 and 32 lie just outside the
  // range 0 to 31 of the 32 files an object may have open.
  EXPECT_EQ(Close(mine), platform::kFileErrorBadHandle);
  EXPECT_EQ(Close(-1), platform::kFileErrorBadHandle);
  EXPECT_EQ(Close(32), platform::kFileErrorBadHandle);
}

TEST_F(FileServiceTest, BufferMustBeOneTheSenderMayAttachAndLargeEnough) {
  FileOpenRequest request{};
  std::strcpy(request.name, "/RM/b.txt");
  request.flags = kWriteCreateTruncate;
  request.bufferSize = kBufferSize;

  // The last argument says whether the region may be attached; here the region exists but is
  // barred.
  request.regionID = port.AddRegion(kOtherModule, kBufferSize, false);  // not allowed
  EXPECT_EQ(OpenWith(request).error, platform::kFileErrorNoBuffer);
  request.regionID = 999;  // no such region
  EXPECT_EQ(OpenWith(request).error, platform::kFileErrorNoBuffer);
  request.regionID = buffer;
  request.bufferSize = kBufferSize + 1;  // larger than the region
  EXPECT_EQ(OpenWith(request).error, platform::kFileErrorNoBuffer);
  request.bufferSize = 0;
  EXPECT_EQ(OpenWith(request).error, platform::kFileErrorNoBuffer);
  EXPECT_FALSE(fs::exists(tree.Storage() / "b.txt"));

  request.regionID = otherBuffer;  // another object's, allowed to be attached
  // Transfers are bound by the size declared at the open, not by the region's own size: 101 bytes
  // are refused although the region has 16384, and 100 pass.
  request.bufferSize = 100;
  const auto opened = OpenWith(request);
  ASSERT_EQ(opened.error, platform::kFileOK);
  EXPECT_EQ(Transfer(file_wire::kWriteSelector, opened.handle, 101).error,
            platform::kFileErrorInvalid);
  EXPECT_EQ(Transfer(file_wire::kWriteSelector, opened.handle, 100).count, 100u);
}

TEST_F(FileServiceTest, DeletedBufferIsNoLongerUsed) {
  // The buffer was good at the open and is deleted afterwards, so the transfer must find out for
  // itself that it is gone. The handle is still open, hence an error about the buffer and not
  // about the handle.
  const int32_t handle = Open("/RM/d.txt", kWriteCreateTruncate).handle;
  ASSERT_EQ(port.DeleteRegion(kModule, buffer), kernel::kOK);
  EXPECT_EQ(Transfer(file_wire::kWriteSelector, handle, 4).error, platform::kFileErrorNoBuffer);
}

TEST_F(FileServiceTest, ThirtyThirdOpenFileIsRefusedWithoutCreatingIt) {
  // Handles are given out from 0 upwards, lowest free number first: after 32 opens the table is
  // full, and closing 7 makes 7 the next one given.
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(Open("/RM/f" + std::to_string(i), kWriteCreateTruncate).handle, i);
  }
  EXPECT_EQ(Open("/RM/f32", kWriteCreateTruncate).error, platform::kFileErrorTooManyOpen);
  EXPECT_FALSE(fs::exists(tree.Storage() / "f32"));
  EXPECT_EQ(Close(7), 0);
  EXPECT_EQ(Open("/RM/f33", kWriteCreateTruncate).handle, 7);
}

TEST_F(FileServiceTest, RequestsOfTheWrongSizeOrSelectorAreAnsweredWithAnError) {
  const uint8_t junk[200] = {};
  // Three bytes are the wrong size for each of the six known selectors. All replies start with a
  // 32-bit error, so even a refused request gets a record whose first field the client can read.
  for (Selector selector = 1; selector <= 6; ++selector) {
    const auto call = port.Deliver(sut, kModule, selector, junk, 3);
    const auto reply = port.ReplyTo(call);
    ASSERT_GE(reply.size(), 4u) << selector;
    EXPECT_EQ(RecordOf<int32_t>(reply), platform::kFileErrorInvalid) << selector;
  }
  // Selector 7 is the first unknown one, and gets a different error from a known selector with a
  // bad size.
  const auto call = port.Deliver(sut, kModule, 7, junk, 12);
  EXPECT_EQ(RecordOf<int32_t>(port.ReplyTo(call)), platform::kFileErrorNotSupported);
}

// An object that dies while writing leaves neither a part of its file nor an
// emptied earlier one.
TEST_F(FileServiceTest, FilesOfAGoneObjectAreClosedSilentlyAndLeaveNoPart) {
  std::ofstream(tree.Storage() / "earlier.txt") << "earlier";
  // One new name and one existing name are both half written when the object goes, to show that
  // neither the part nor the truncation reaches the medium.
  const int32_t fresh = Open("/RM/partial.txt", kWriteCreateTruncate).handle;
  const int32_t reused = Open("/RM/earlier.txt", kWriteCreateTruncate).handle;
  ASSERT_EQ(Write(fresh, "part").error, 0);
  ASSERT_EQ(Write(reused, "part").error, 0);
  sut.OnObjectGone(kModule);
  EXPECT_EQ(Close(fresh), platform::kFileErrorBadHandle);
  EXPECT_EQ(port.err, "");
  EXPECT_FALSE(fs::exists(tree.Storage() / "partial.txt"));
  EXPECT_EQ(Contents(tree.Storage() / "earlier.txt"), "earlier");
  // The listing would also show a temporary file left under another name.
  EXPECT_EQ(tree.StorageNames(), "KINETA dangling earlier.txt out outfile ");
}

// While a file is written its name keeps the earlier content; the close puts
// the whole new content in place at once, keeps the earlier file under a
// numbered name and leaves nothing else behind.
TEST_F(FileServiceTest, RewrittenFileKeepsItsEarlierContentUntilTheClose) {
  std::ofstream(tree.Storage() / "run.txt") << "earlier";
  const int32_t handle = Open("/RM/run.txt", kWriteCreateTruncate).handle;
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Write(handle, "new content").error, platform::kFileOK);
  // Read while the handle is still open and the write has been answered, so the new bytes must be
  // somewhere other than under this name.
  EXPECT_EQ(Contents(tree.Storage() / "run.txt"), "earlier");
  EXPECT_EQ(Close(handle), platform::kFileOK);
  EXPECT_EQ(Contents(tree.Storage() / "run.txt"), "new content");
  EXPECT_EQ(Contents(tree.Storage() / "run.txt.1"), "earlier");
  EXPECT_EQ(tree.StorageNames(), "KINETA dangling out outfile run.txt run.txt.1 ");
}

// Limits the size of files this process writes, for one test; SIGXFSZ is
// ignored meanwhile, as kineta ignores it, so a write past it fails with EFBIG.
class FileSizeLimit {
 public:
  // The signal is set to be ignored before the limit drops, because the default action of SIGXFSZ
  // ends the process. Both old settings are stored for the destructor.
  explicit FileSizeLimit(rlim_t bytes) {
    (void)::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Just the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    (void)::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse: the limit is lifted first, while the signal is still ignored.
  ~FileSizeLimit() {
    (void)::setrlimit(RLIMIT_FSIZE, &saved_);
    (void)std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// One byte each side of a medium that holds exactly the new file: either the
// whole file takes the name with a saved line, or the earlier file stays, the
// close says why and nothing is announced.
TEST_F(FileServiceTest, FileThatCannotBeWrittenWholeLeavesTheEarlierOneAndSaysWhy) {
  // The two limits are 6425 and 6426 bytes for a file of 6426, so a single byte decides between
  // failure and success.
  const std::string data(6426, 'x');
  struct Case {
    rlim_t limit;
    bool saved;
  };
  // The failing case has to run first. It leaves no numbered copy, so its listing shows run.txt
  // alone; the second case then finds run.txt.1 free.
  for (const Case c : {Case{data.size() - 1, false}, Case{data.size(), true}}) {
    std::ofstream(tree.Storage() / "run.txt") << "earlier";
    port.err.clear();
    int announced = 0;
    HearSaves([&](const platform::FileService::SaveToRecord&) { ++announced; });
    const int32_t handle = Open("/RM/run.txt", kWriteCreateTruncate).handle;
    ASSERT_GE(handle, 0);
    int32_t closed = -1;
    {
      // The limit holds for the whole process, so it lives in its own block and is gone before the
      // checks read files or print. The write's reply is ignored, since what matters is that the
      // close does not report success for a file that is not whole.
      FileSizeLimit limit(c.limit);
      (void)Write(handle, data);
      closed = Close(handle);
    }
    const std::string host = (fs::canonical(tree.Storage()) / "run.txt").string();
    SCOPED_TRACE(c.limit);
    if (c.saved) {
      EXPECT_EQ(closed, platform::kFileOK);
      EXPECT_EQ(Contents(tree.Storage() / "run.txt"), data);
      EXPECT_EQ(port.err, "kineta: saved /RM/run.txt as " + host +
                              " (the earlier file of that name is kept as run.txt.1)\n");
      EXPECT_EQ(Contents(tree.Storage() / "run.txt.1"), "earlier");
      EXPECT_EQ(announced, 1);
      EXPECT_EQ(tree.StorageNames(), "KINETA dangling out outfile run.txt run.txt.1 ");
    } else {
      EXPECT_EQ(closed, platform::kFileErrorIO);
      EXPECT_EQ(Contents(tree.Storage() / "run.txt"), "earlier");
      // "File too large" is the system's text for EFBIG. The line names both paths, as a saved
      // line does, so the user can tell which file was not stored.
      EXPECT_EQ(port.err, "kineta: could not save /RM/run.txt as " + host +
                              ": write failed: File too large\n");
      EXPECT_EQ(announced, 0);
      EXPECT_EQ(tree.StorageNames(), "KINETA dangling out outfile run.txt ");
    }
  }
}

// A second link may have its other name outside the medium: such a file is
// neither read, written nor looked at. One link is the bound.
TEST_F(FileServiceTest, FileWithASecondHardLinkIsRefusedLikeASymlink) {
  std::ofstream(tree.Storage() / "single.txt") << "one";
  // A hard link is an ordinary file to a path check, with no link to refuse to follow; the link
  // count of two is what gives it away. secret.txt now has that count under both of its names.
  fs::create_hard_link(tree.Outside() / "secret.txt", tree.Storage() / "linked.txt");
  const std::string before = tree.OutsideSnapshot();
  // Reading, writing, appending, both at once and truncating: each is tried on the linked file and
  // on a file with one link, so a refusal is shown to come from the count and not from the flags.
  for (const int32_t flags : {kRead, 0x1, 0x1 | 0x8, 0x2, kWriteCreateTruncate}) {
    SCOPED_TRACE(flags);
    const auto linked = Open("/RM/linked.txt", flags);
    EXPECT_EQ(linked.error, platform::kFileErrorAccess);
    const auto single = Open("/RM/single.txt", flags);
    EXPECT_EQ(single.error, platform::kFileOK);
    EXPECT_EQ(Close(single.handle), platform::kFileOK);
  }
  EXPECT_EQ(Attributes("/RM/linked.txt").error, platform::kFileErrorAccess);
  EXPECT_EQ(Attributes("/RM/single.txt").error, platform::kFileOK);
  EXPECT_EQ(tree.OutsideSnapshot(), before);
}

// The name checked is swapped for a symlink out of the medium just before the
// open: the open itself still refuses to follow it.
TEST_F(FileServiceTest, SymlinkSwappedInAfterTheCheckIsNotFollowed) {
  for (const int32_t flags : {kRead, 0x1 | 0x8, 0x2, kWriteCreateTruncate}) {
    SCOPED_TRACE(flags);
    std::ofstream(tree.Storage() / "swap.txt") << "inside";
    // A separate service for each round, so the hook does not stay behind on the fixture's own.
    // The Open helper speaks to `sut`, which is why the request is built by hand here.
    platform::FileService service;
    service.Start(port, 0x51);
    // Runs between the check of the name and the open, so the check has seen an ordinary file and
    // the open meets a symlink.
    service.beforeOpenForTest = [&] {
      fs::remove(tree.Storage() / "swap.txt");
      fs::create_symlink(tree.Outside() / "secret.txt", tree.Storage() / "swap.txt");
    };
    const std::string before = tree.OutsideSnapshot();
    FileOpenRequest request{};
    std::strcpy(request.name, "/RM/swap.txt");
    request.flags = flags;
    request.regionID = buffer;
    request.bufferSize = kBufferSize;
    const auto call = port.Deliver(service, kModule, file_wire::kOpenSelector, request);
    const auto reply = RecordOf<FileOpenReply>(port.ReplyTo(call));
    EXPECT_EQ(reply.error, platform::kFileErrorAccess);
    EXPECT_EQ(tree.OutsideSnapshot(), before);
    // Removes the link and not its target. If it stayed, the next round's ofstream would write
    // "inside" through it into the file outside.
    fs::remove(tree.Storage() / "swap.txt");
  }
}

// An exclusive create never replaces a file that appeared while it was written.
TEST_F(FileServiceTest, ExclusiveCreateKeepsAFileThatAppearedMeanwhile) {
  const int32_t handle = Open("/RM/excl.txt", 0x1 | 0x100 | 0x400).handle;
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Write(handle, "mine").error, platform::kFileOK);
  // Written straight to disk, past the service, while the exclusive file is still open. The name
  // was free at the open, so the clash can first show at the close.
  std::ofstream(tree.Storage() / "excl.txt") << "theirs";
  EXPECT_EQ(Close(handle), platform::kFileErrorExists);
  EXPECT_EQ(Contents(tree.Storage() / "excl.txt"), "theirs");
  // The losing file must be gone entirely, not left under a temporary name.
  EXPECT_EQ(tree.StorageNames(), "KINETA dangling excl.txt out outfile ");
}

// Every request is served off the loop and answered only when that work is
// done: a close is answered once its file is in place, and the loop is free
// (other requests are taken) meanwhile.
TEST_F(FileServiceTest, RequestIsAnsweredOnlyWhenItsWorkOffTheLoopIsDone) {
  const int32_t handle = Open("/RM/held.txt", kWriteCreateTruncate).handle;
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Write(handle, "whole").error, platform::kFileOK);
  port.holdOffLoopWork = true;
  // Delivered without the Close helper, which would try to decode a reply that is not there yet.
  const auto close =
      port.Deliver(sut, kModule, file_wire::kCloseSelector, FileCloseRequest{handle});
  // Sent by the other object while the close is pending, which shows that the service still takes
  // requests. The file's size of 5 in its answer later proves that the close was carried out
  // first.
  const auto attributes = port.Deliver(sut, kOtherModule, file_wire::kAttributesSelector,
                                       FileAttributesRequest{"/RM/held.txt"});
  EXPECT_TRUE(port.ReplyTo(close).empty());
  EXPECT_TRUE(port.ReplyTo(attributes).empty());
  EXPECT_FALSE(fs::exists(tree.Storage() / "held.txt"));
  EXPECT_EQ(port.err, "");

  // Runs the held work, after which both calls must have their replies.
  port.RunHeldWork();
  EXPECT_EQ(RecordOf<FileCloseReply>(port.ReplyTo(close)).error, platform::kFileOK);
  EXPECT_EQ(Contents(tree.Storage() / "held.txt"), "whole");
  EXPECT_NE(port.err.find("kineta: saved /RM/held.txt as "), std::string::npos);
  // Taken after the close, so answered after it: the file is there.
  EXPECT_EQ(RecordOf<FileAttributesReply>(port.ReplyTo(attributes)).size, 5u);
}

// A second request on a file whose first is still being served is refused:
// the client never sends one, and two at once would race on the file.
TEST_F(FileServiceTest, RequestOnAFileWithOneInFlightIsRefused) {
  const int32_t handle = Open("/RM/busy.txt", kWriteCreateTruncate).handle;
  ASSERT_GE(handle, 0);
  port.holdOffLoopWork = true;
  std::memcpy(base, "ab", 2);
  const auto first =
      port.Deliver(sut, kModule, file_wire::kWriteSelector, FileTransferRequest{handle, 0, 2});
  const auto second =
      port.Deliver(sut, kModule, file_wire::kCloseSelector, FileCloseRequest{handle});
  // This answer is there although the work is still held, so the refusal is decided when the
  // request is taken and does not wait for the write.
  EXPECT_EQ(RecordOf<FileCloseReply>(port.ReplyTo(second)).error, platform::kFileErrorBadHandle);
  port.RunHeldWork();
  EXPECT_EQ(RecordOf<FileTransferReply>(port.ReplyTo(first)).count, 2u);
  // The Close helper reads its reply immediately, so work must run at once again.
  port.holdOffLoopWork = false;
  // The refused close must not have given up the handle: it still works and the two bytes written
  // are saved.
  EXPECT_EQ(Close(handle), platform::kFileOK);
  EXPECT_EQ(Contents(tree.Storage() / "busy.txt"), "ab");
}

// The order that makes a save survive a kill at any instant: when the save is
// recorded, the new bytes are complete beside the name, the earlier file
// still has the name (and a numbered second one), and only after the record
// does the name move to the new file.
TEST_F(FileServiceTest, EarlierFileKeepsItsNameUntilTheNewOneIsCompleteAndRecorded) {
  std::ofstream(tree.Storage() / "run") << "earlier\n";
  bool recorded = false;
  // The checks run inside the recorder, so they see the disk at the moment of recording. The flag
  // is tested afterwards, because checks in a callback that never ran would pass unnoticed.
  HearSaves([&](const platform::FileService::SaveToRecord& save) {
    recorded = true;
    EXPECT_EQ(Contents(tree.Storage() / "run"), "earlier\n");
    EXPECT_EQ(Contents(tree.Storage() / "run.1"), "earlier\n");
    EXPECT_EQ(Contents(save.bytesAt), "new\n");
    // The new bytes wait under a name that starts with ".run.", so the final step is a move to
    // "run" and not a copy.
    EXPECT_NE(save.bytesAt.find("/.run."), std::string::npos) << save.bytesAt;
    EXPECT_EQ(save.hostPath, (fs::canonical(tree.Storage()) / "run").string());
  });
  const int32_t handle = Open("/RM/run", kWriteCreateTruncate).handle;
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Write(handle, "new\n").error, platform::kFileOK);
  ASSERT_EQ(Close(handle), platform::kFileOK);
  EXPECT_TRUE(recorded);
  EXPECT_EQ(Contents(tree.Storage() / "run"), "new\n");
  EXPECT_EQ(Contents(tree.Storage() / "run.1"), "earlier\n");
  // During the save the earlier file had two names, run and run.1. Once run has moved to the new
  // file, one link is left; with two, the service would refuse to open it.
  EXPECT_EQ(fs::hard_link_count(tree.Storage() / "run.1"), 1u);
  EXPECT_EQ(tree.StorageNames(), "KINETA dangling out outfile run run.1 ");
}

// What the recorder says goes to stderr after the saved line; the file is
// saved all the same (its bytes matter more than its label).
TEST_F(FileServiceTest, RecorderThatFailsIsReportedAndTheFileIsSavedAllTheSame) {
  // The recorder's text is passed on as it stands, so it brings its own newline. The close still
  // answers with success.
  sut.recordSave = [](const std::string&) -> platform::FileService::SaveRecorder {
    return [](const platform::FileService::SaveToRecord&) {
      return std::string("kineta: run journal not kept for it\n");
    };
  };
  const int32_t handle = Open("/RM/run", kWriteCreateTruncate).handle;
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Write(handle, "new\n").error, platform::kFileOK);
  ASSERT_EQ(Close(handle), platform::kFileOK);
  EXPECT_EQ(Contents(tree.Storage() / "run"), "new\n");
  const std::string host = (fs::canonical(tree.Storage()) / "run").string();
  EXPECT_EQ(port.err,
            "kineta: saved /RM/run as " + host + "\nkineta: run journal not kept for it\n");
}

// An exclusive create ("wx") of a name in use is refused at the open, with
// nothing of what the name holds touched and no temporary file made.
TEST_F(FileServiceTest, ExclusiveCreateOfANameInUseIsRefusedAtOpenAndTouchesNothing) {
  // Both ways to ask for exclusive creation, one with truncation and one with append, must fail
  // before either flag has an effect on the file.
  constexpr int32_t kWriteExclusive = 0x1 | 0x100 | 0x200 | 0x400;
  constexpr int32_t kAppendExclusive = 0x1 | 0x8 | 0x100 | 0x400;
  // `make` puts something under the given path; the loop then demands that it is unchanged after
  // the refused open.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // The empty file is made with braces because std::ofstream(p) as a statement of its own would
  // declare a variable p. The read-only file and the folder must give "exists" like the others,
  // not an access or a folder error.
  const std::vector<Case> cases = {
      {"a file with content", [](const fs::path& p) { std::ofstream(p) << "kept"; }},
      {"an empty file", [](const fs::path& p) { std::ofstream{p}; }},
      {"a read-only file",
       [](const fs::path& p) {
         std::ofstream(p) << "kept";
         fs::permissions(p, fs::perms::owner_read);
       }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const int32_t flags : {kWriteExclusive, kAppendExclusive}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (flags == kWriteExclusive ? " (wx)" : " (ax)"));
      const fs::path target = tree.Storage() / "taken";
      c.make(target);
      const std::string before = fs::is_directory(target) ? "" : Contents(target);
      // Kept to show that the refused open has not changed the mode, which matters most for the
      // read-only file.
      const auto perms = fs::status(target).permissions();
      const auto reply = Open("/RM/taken", flags);
      EXPECT_EQ(reply.error, platform::kFileErrorExists);
      EXPECT_EQ(reply.handle, -1);
      if (!fs::is_directory(target)) {
        EXPECT_EQ(Contents(target), before);
      }
      EXPECT_EQ(fs::status(target).permissions(), perms);
      EXPECT_EQ(tree.StorageNames(), "KINETA dangling out outfile taken ");
      // Gives the owner full rights again and frees the name, so the next case starts from the
      // same tree.
      fs::permissions(target, fs::perms::owner_all);
      fs::remove_all(target);
    }
  }
}

}  // namespace
