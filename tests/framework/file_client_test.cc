/*
 * Checks the file service client call by call, against a scripted service behind a fake kernel. A
 * request goes from the client through the kernel to the service, whose error word, handle or
 * count comes back as the client's result and last error; the tests check both that result and the
 * recorded bytes. A descriptor is the service's handle plus 3, as 0 to 2 belong to the console and
 * bypass the service. The link, meaning the looked-up service and one shared 16384-byte buffer, is
 * prepared by the first request that needs it and kept for later ones.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "framework/file_service_client.h"
#include "host/testing/fake_kernel.h"
#include "tests/framework/file_client_service.h"

namespace {

using fake::GetI32;
using fake::GetU32;
using fake::Slot;

// The service's bits for write (0x1), create (0x100) and truncate (0x200).
constexpr uint32_t kWriteCreateTruncate = 0x301;

class FileClientTest : public ::testing::Test {
 protected:
  // Reset comes first, since the service registers its object and handlers in the kernel that it
  // resets.
  void SetUp() override {
    fk.Reset();
    service.Register();
  }

  // Opens "/RM/data.txt" for writing; the descriptor.
  int32_t OpenForWriting() { return client->Open("/RM/data.txt", kWriteCreateTruncate); }

  fake::FakeKernel& fk = fake::FakeKernel::Get();
  ScriptedFileService service{fk};
  // Held by pointer so that a test can replace it with a fresh client, without link or held
  // console input, in the middle of its cases.
  std::unique_ptr<FileServiceClient> client = std::make_unique<FileServiceClient>();
};

// ---- open ----

TEST_F(FileClientTest, OpenSendsNameFlagsAndTheSharedBuffer) {
  service.openHandle = 5;

  // Handle 5 plus the three console descriptors gives 8.
  EXPECT_EQ(OpenForWriting(), 8);

  const auto created = fk.CallsOf(Slot::NewSharedMemoryRegion);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].size, 16384u);
  EXPECT_EQ(created[0].mode, 2);
  const auto allowed = fk.CallsOf(Slot::AllowToAttachMemoryRegion);
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_EQ(allowed[0].region, created[0].region);
  EXPECT_EQ(allowed[0].mode, 2);
  const auto calls = fk.CallsOf(Slot::Call);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, service.oid);
  EXPECT_EQ(calls[0].selector, 1);
  // The record is a 128-byte name field followed by three words: flags at 128, the region at 132
  // and the buffer's size at 136, so 128 + 12 = 140. The 8-byte reply holds the error word and the
  // handle.
  EXPECT_EQ(calls[0].size, 140u);
  EXPECT_EQ(calls[0].replySize, 8u);
  EXPECT_EQ(fake::TextAt(calls[0].bytes, 0), "/RM/data.txt");
  EXPECT_EQ(GetU32(calls[0].bytes, 128), kWriteCreateTruncate);
  EXPECT_EQ(GetU32(calls[0].bytes, 132), created[0].region);
  EXPECT_EQ(GetU32(calls[0].bytes, 136), 16384u);
}

// The access mode sits in the low bits, with append 0x8, create 0x100, truncate 0x200 and
// exclusive 0x400 added. Read-write, create and exclusive thus make 0x2 + 0x100 + 0x400 = 0x502.
TEST_F(FileClientTest, TheRuntimeLibrarysFlagsTranslateToTheServicesBits) {
  const struct {
    int library;
    uint32_t service;
  } cases[] = {
      {O_RDONLY, 0x0},
      {O_WRONLY | O_CREAT | O_TRUNC, 0x301},
      {O_RDWR, 0x2},
      {O_WRONLY | O_CREAT | O_APPEND, 0x109},
      {O_RDWR | O_CREAT | O_EXCL, 0x502},
  };
  for (const auto& c : cases) EXPECT_EQ(FileOpenFlags(c.library), c.service) << c.library;
}

// A name of 128 characters would fill the name field and leave no room for its terminator. Names
// with a bad character give code 3, too long ones 15, and a null or empty one 16.
TEST_F(FileClientTest, OpenRefusesBadNamesWithoutAnyKernelCall) {
  const std::string tooLong(128, 'a');
  const struct {
    const char* name;
    int32_t error;
    int errorNumber;
  } cases[] = {
      {"/RM/my data.txt", 3, EINVAL}, {"/RM/a:b", 3, EINVAL}, {"/RM/tab\there", 3, EINVAL},
      {tooLong.c_str(), 15, EINVAL},  {nullptr, 16, ENOENT},  {"", 16, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "null" : c.name);
    // Drops the calls of earlier cases, so the check for an empty list speaks for this name alone.
    fk.ClearCalls();

    EXPECT_EQ(client->Open(c.name, 0), -1);

    EXPECT_EQ(client->LastError(), c.error);
    EXPECT_EQ(ErrorNumberOf(client->LastError()), c.errorNumber);
    EXPECT_TRUE(fk.Calls().empty());
  }
}

TEST_F(FileClientTest, OpenAcceptsEveryCharacterOfTheSetUpTo127) {
  const std::string name =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$&#{}~%'()-@^`!_/.";
  // With its terminator, this name fills the 128-byte field exactly.
  const std::string longest(127, 'z');

  EXPECT_EQ(client->Open(name.c_str(), 0), 3);
  EXPECT_EQ(client->Open(longest.c_str(), 0), 3);

  const auto opens = service.Requests(1);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(fake::TextAt(opens[0].bytes, 0), name);
  EXPECT_EQ(fake::TextAt(opens[1].bytes, 0), longest);
}

// A service error is passed on as it is. A negative handle under error word 0 gets the client's
// own code 8; without that check, -2 + 3 would hand out descriptor 1, which is the console.
TEST_F(FileClientTest, OpenFailsOnTheServicesErrorOrANegativeHandle) {
  service.errorWord = 16;
  EXPECT_EQ(OpenForWriting(), -1);
  EXPECT_EQ(client->LastError(), 16);

  service.errorWord = 0;
  service.openHandle = -2;
  EXPECT_EQ(OpenForWriting(), -1);
  EXPECT_EQ(client->LastError(), 8);
}

// ---- the link ----

TEST_F(FileClientTest, TheServiceIsLookedUpOnceUntilAKernelCallFails) {
  const int32_t fd = OpenForWriting();
  ASSERT_EQ(client->Write(fd, "x", 1), 1);
  ASSERT_EQ(client->Close(fd), 0);
  EXPECT_EQ(fk.CountOf(Slot::FindObjectByName), 1u);

  // Makes just the next call fail. The client then drops the link, as the service it found may be
  // gone, and the next request looks it up again.
  fk.Fail(Slot::Call, kernel::kErrorNoReply);
  EXPECT_EQ(OpenForWriting(), -1);
  EXPECT_EQ(client->LastError(), 13);
  EXPECT_FALSE(client->Link().ready);

  EXPECT_EQ(OpenForWriting(), 3);
  EXPECT_EQ(fk.CountOf(Slot::FindObjectByName), 2u);
  EXPECT_EQ(fk.CountOf(Slot::NewSharedMemoryRegion), 1u);  // the buffer stays
  // The new request must name the region that was kept, since the service attaches to the buffer
  // by this number.
  EXPECT_EQ(GetU32(service.Requests(1).back().bytes, 132), client->Link().regionID);
}

TEST_F(FileClientTest, WithoutFileServiceTheRequestFailsAndTheNextOneFindsIt) {
  fk.RemoveObject(service.oid);
  EXPECT_EQ(OpenForWriting(), -1);
  EXPECT_EQ(client->LastError(), 7);
  EXPECT_EQ(ErrorNumberOf(client->LastError()), EIO);
  // The lookup failed, so there was no object to send a request to.
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);

  service.Register();
  EXPECT_EQ(OpenForWriting(), 3);
  // A request that succeeds clears the earlier code 7.
  EXPECT_EQ(client->LastError(), 0);
}

// Creating the region and allowing others to attach are separate steps. When the second fails, the
// client must not take the buffer as shared, or the service would be given a region it cannot
// attach.
TEST_F(FileClientTest, ABufferNotSharedIsSharedAgainByTheNextRequest) {
  fk.Fail(Slot::AllowToAttachMemoryRegion, kernel::kErrorNoRegion);
  ASSERT_EQ(OpenForWriting(), -1);

  EXPECT_EQ(OpenForWriting(), 3);

  EXPECT_EQ(fk.CountOf(Slot::AllowToAttachMemoryRegion), 2u);
  EXPECT_TRUE(fk.FindRegion(client->Link().regionID)->attachAllowed);
}

TEST_F(FileClientTest, ABufferTheKernelRefusesFailsWith27) {
  for (Slot slot : {Slot::NewSharedMemoryRegion, Slot::AllowToAttachMemoryRegion}) {
    SCOPED_TRACE(fake::SlotName(slot));
    // Each case needs a client without a region; one that already had its buffer would not reach
    // the call that is made to fail.
    client = std::make_unique<FileServiceClient>();
    fk.Fail(slot, kernel::kErrorNoMemory);

    EXPECT_EQ(OpenForWriting(), -1);

    EXPECT_EQ(client->LastError(), 27);
    EXPECT_TRUE(service.Requests(1).empty());
  }
}

// ---- write and read ----

TEST_F(FileClientTest, Writing20000BytesSendsChunksOf16384And3616) {
  const int32_t fd = OpenForWriting();
  std::string data(20000, '\0');
  // The pattern repeats every 26 bytes and 16384 is no multiple of 26, so the second chunk starts
  // with 'e'. A client that sent the start of the data twice would be noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);

  EXPECT_EQ(client->Write(fd, data.data(), data.size()), 20000);

  const auto writes = service.Requests(4);
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& w : writes) {
    EXPECT_EQ(w.bytes.size(), 12u);
    // The record carries the service's handle, 0 here, and not descriptor 3. The count is its
    // third word.
    EXPECT_EQ(GetI32(w.bytes, 0), 0);
    EXPECT_EQ(GetU32(w.bytes, 4), 0u);
  }
  EXPECT_EQ(GetU32(writes[0].bytes, 8), 16384u);
  EXPECT_EQ(GetU32(writes[1].bytes, 8), 3616u);
  EXPECT_EQ(service.writes[0], data.substr(0, 16384));
  EXPECT_EQ(service.writes[1].substr(0, 3616), data.substr(16384));
}

TEST_F(FileClientTest, AShortWriteEndsTheLoopAndAnOverlongCountIsNotBelieved) {
  const int32_t fd = OpenForWriting();
  const std::string data(20000, 'q');

  // The service takes 100 of the 16384 bytes offered. The client returns 100 and does not send the
  // remaining data, as a short count ends the loop.
  service.countOverride = 100;
  EXPECT_EQ(client->Write(fd, data.data(), data.size()), 100);
  EXPECT_EQ(service.Requests(4).size(), 1u);

  // A count above the 10 bytes asked for is cut to 10, so the caller is never told that more was
  // written than it gave.
  service.countOverride = 50000;
  EXPECT_EQ(client->Write(fd, data.data(), 10), 10);
}

// A count of 0 succeeds even with null data, so the count is checked before the pointer. The link
// is ready afterwards although no write request went out.
TEST_F(FileClientTest, WriteChecksItsArgumentsAfterPreparingTheLink) {
  const struct {
    const char* name;
    int32_t descriptor;
    const void* data;
    size_t count;
    int64_t result;
    int32_t error;
  } cases[] = {
      {"negative descriptor", -1, "x", 1, -1, 4},
      {"nothing to write", 3, nullptr, 0, 0, 0},
      {"no data", 3, nullptr, 1, -1, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client->Write(c.descriptor, c.data, c.count), c.result);
    if (c.result < 0) {
      EXPECT_EQ(client->LastError(), c.error);
    }
  }
  EXPECT_TRUE(service.Requests(4).empty());
  EXPECT_TRUE(client->Link().ready);
}

TEST_F(FileClientTest, AnErrorWordFailsTheWriteWithThatCode) {
  const int32_t fd = OpenForWriting();
  // Set after the open, so that only the write sees the error.
  service.errorWord = 18;

  EXPECT_EQ(client->Write(fd, "abc", 3), -1);

  EXPECT_EQ(client->LastError(), 18);
  EXPECT_EQ(ErrorNumberOf(client->LastError()), ENOSPC);
}

TEST_F(FileClientTest, ReadCopiesOutOfTheBufferInChunksUntilAShortOne) {
  // 16388 bytes in all. The first read fills its chunk of 16384; the second asks for the remaining
  // 3616, gets 4, and that short count ends the loop.
  service.content = std::string(16384, 'r') + "tail";
  const int32_t fd = client->Open("/RM/in.txt", 0);
  std::string out(20000, '\0');

  EXPECT_EQ(client->Read(fd, out.data(), out.size()), 16388);

  EXPECT_EQ(out.substr(0, 16388), service.content);
  const auto reads = service.Requests(3);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(GetU32(reads[0].bytes, 8), 16384u);
  EXPECT_EQ(GetU32(reads[1].bytes, 8), 3616u);
}

// The service copies 8 bytes but claims 16384. Copying by the claimed count would run past the end
// of the 8-byte array.
TEST_F(FileClientTest, ReadDoesNotBelieveACountBeyondWhatItAskedFor) {
  service.content = std::string(64, 'r');
  service.countOverride = 16384;
  const int32_t fd = client->Open("/RM/in.txt", 0);
  char out[8] = {};

  EXPECT_EQ(client->Read(fd, out, sizeof out), 8);
  EXPECT_EQ(std::string(out, 8), "rrrrrrrr");
}

// ---- close, seek, status ----

TEST_F(FileClientTest, CloseSendsTheHandleAndForgetsTheName) {
  service.openHandle = 2;
  const int32_t fd = OpenForWriting();
  FileStatus status;
  ASSERT_EQ(client->QueryStatus(fd, &status), 0);

  EXPECT_EQ(client->Close(fd), 0);

  const auto closes = service.Requests(2);
  ASSERT_EQ(closes.size(), 1u);
  // Handle 2 is sent, not descriptor 5.
  EXPECT_EQ(closes[0].bytes, fake::Words({2}));
  EXPECT_EQ(client->QueryStatus(fd, &status), -1);
  EXPECT_EQ(ErrorNumberOf(client->LastError()), EBADF);
}

// The request holds handle, offset and origin. On an error the result is still the service's word,
// here -7 and not -1, so a caller learns of the failure from LastError.
TEST_F(FileClientTest, SeekReturnsTheResultWordEvenWithAnError) {
  service.openHandle = 1;
  const int32_t fd = OpenForWriting();
  service.seekResult = 120;

  EXPECT_EQ(client->Seek(fd, 100, 1), 120);
  EXPECT_EQ(service.Requests(6).at(0).bytes, fake::Words({1, 100, 1}));

  service.errorWord = 10;
  service.seekResult = -7;
  EXPECT_EQ(client->Seek(fd, 5, 0), -7);
  EXPECT_EQ(client->LastError(), 10);
}

// Sizes are counted in 512-byte blocks rounded up: 513 bytes take 2 and 4096 take 8, whatever the
// reported block size of 8192. The mode is the file type, regular 0x8000 or directory 0x4000, plus
// all nine permission bits (0x1ff).
TEST_F(FileClientTest, StatusQueryAsksForTheAttributesByTheRememberedName) {
  const int32_t fd = OpenForWriting();
  const struct {
    uint32_t size;
    bool directory;
    uint32_t mode;
    uint32_t blocks;
  } cases[] = {{0, false, 0x81ff, 0},
               {512, false, 0x81ff, 1},
               {513, false, 0x81ff, 2},
               {4096, true, 0x41ff, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    service.attributeSize = c.size;
    service.isDirectory = c.directory;
    FileStatus status;

    ASSERT_EQ(client->QueryStatus(fd, &status), 0);

    EXPECT_EQ(status.mode, c.mode);
    EXPECT_EQ(status.size, c.size);
    EXPECT_EQ(status.blocks, c.blocks);
    EXPECT_EQ(status.blockSize, 8192u);
  }
  const auto requests = service.Requests(5);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].bytes.size(), 128u);
  EXPECT_EQ(fake::TextAt(requests[0].bytes, 0), "/RM/data.txt");
}

TEST_F(FileClientTest, StatusQueryOfAnUnknownDescriptorFailsWithEBADF) {
  FileStatus status;
  // Covers a negative descriptor, one in the valid range that nobody opened, and two far beyond
  // it.
  for (int32_t fd : {-1, 3, 3 + 32, 1000}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(client->QueryStatus(fd, &status), -1);
    EXPECT_EQ(ErrorNumberOf(client->LastError()), EBADF);
  }
  // With no remembered name there is nothing to ask, so this fails before the link is prepared,
  // unlike a write with a bad descriptor.
  EXPECT_TRUE(fk.Calls().empty());
}

// ---- error numbers ----

TEST(FileClientErrors, EveryCodeMapsToItsErrorNumber) {
  const struct {
    int32_t code;
    int errorNumber;
  } table[] = {{0, 0},       {1, EACCES},     {3, EINVAL},  {9, EINVAL},   {10, EINVAL},
               {15, EINVAL}, {4, EBADF},      {6, EEXIST},  {12, EISDIR},  {14, EMFILE},
               {16, ENOENT}, {17, ENOMEDIUM}, {18, ENOSPC}, {19, ENOTDIR}, {21, ENOTSUP},
               {26, EROFS},  {28, ESTALE},    {2, EIO},     {7, EIO},      {8, EIO},
               {13, EIO},    {27, EIO},       {-1, EIO},    {999, EIO}};
  for (const auto& entry : table)
    EXPECT_EQ(ErrorNumberOf(entry.code), entry.errorNumber) << entry.code;
}

// ---- console descriptors ----

TEST_F(FileClientTest, ConsoleDescriptorsNeverReachTheFileService) {
  FileStatus status;
  ASSERT_EQ(client->QueryStatus(1, &status), 0);
  EXPECT_EQ(status.mode, FileServiceClient::kCharacterDeviceMode);
  EXPECT_EQ(status.blockSize, 1024u);
  EXPECT_EQ(client->Seek(0, 10, 0), 0);
  EXPECT_EQ(client->Close(2), 0);

  EXPECT_EQ(client->Write(1, "hello ", 6), 6);
  EXPECT_EQ(client->Write(2, "world", 5), 5);

  EXPECT_EQ(fk.TakeConsoleOutput(), "hello world");
  const auto writes = fk.CallsOf(Slot::ConsoleWrite);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].mode, 1);
  EXPECT_EQ(writes[1].mode, 2);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
  EXPECT_EQ(fk.CountOf(Slot::NewSharedMemoryRegion), 0u);
}

// Reads descriptor 0 one character per call until end of input.
std::string ReadConsoleToEnd(FileServiceClient& client, size_t* reads) {
  std::string text;
  char c = '\0';
  // Asks for 8 bytes, yet a console read hands out one character per call, which is why a single
  // char is enough here. The count excludes the last call, the one that reports the end.
  for (*reads = 0; client.Read(0, &c, 8) == 1; ++*reads) text.push_back(c);
  return text;
}

// A backspace removes the character before it within the current line and does nothing at the
// start of one: in "abc" with four backspaces, the fourth has no effect.
TEST_F(FileClientTest, ConsoleReadGivesOneCharacterPerCallWithBackspacesApplied) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"3\n", "3\n"},
      {"ab\bc\n", "ac\n"},
      {"\b\bx\n", "x\n"},
      {"abc\b\b\b\b\n", "\n"},
      {"no line feed", "no line feed"},
      {"one\ntwo\n", "one\ntwo\n"},
      {"one\n\btwo\n", "one\ntwo\n"},  // a backspace never takes back an ended line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // A fresh client holds nothing of the previous case's line.
    client = std::make_unique<FileServiceClient>();
    fk.PushConsoleInput(c.input);
    size_t reads = 0;

    EXPECT_EQ(ReadConsoleToEnd(*client, &reads), c.expected);
    EXPECT_EQ(reads, std::string(c.expected).size());
  }
}

// A long line costs one console read per 256 characters, not one per
// character: a 1 MiB line would otherwise take a million kernel round trips.
TEST_F(FileClientTest, ConsoleLineHolds256CharactersAndIsFilledByOneReadForAllOfThem) {
  // 301 characters with the line feed. The first 256 fill the line, which is handed out although
  // no line feed has arrived; of the 300 still due after one read, 255 come from it and 45, line
  // feed included, from the next.
  fk.PushConsoleInput(std::string(300, 'k') + "\n");
  char c = '\0';

  ASSERT_EQ(client->Read(0, &c, 1), 1);

  const auto reads = fk.CallsOf(Slot::ConsoleRead);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].size, 256u);
  size_t count = 0;
  EXPECT_EQ(ReadConsoleToEnd(*client, &count).size(), 300u);  // 255 left, then 45 and '\n'
  EXPECT_EQ(fk.CallsOf(Slot::ConsoleRead).size(), 3u);        // the second line, then the end
}

// A line is not handed out before its line feed or the end of input.
TEST_F(FileClientTest, ConsoleReadsGoOnUntilTheLineFeedArrives) {
  // The first console read brings "ab" without a line feed, so the client reads again before
  // handing out 'a'. That second read finds the end of input.
  fk.PushConsoleInput("ab");
  char c = '\0';
  ASSERT_EQ(client->Read(0, &c, 1), 1);
  EXPECT_EQ(c, 'a');
  // Input ended without a line feed: the line ends where it stands.
  EXPECT_EQ(fk.CallsOf(Slot::ConsoleRead).size(), 2u);
}

}  // namespace
