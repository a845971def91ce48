// The standard file functions of a module linked with kineta_stdio: fopen and
// what follows it reach the file service, never the host's file system.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "framework/file_service_client.h"
#include "framework/stdio_streams.h"
#include "host/runtime/host_streams.h"
#include "host/testing/fake_kernel.h"
#include "tests/framework/file_client_service.h"

namespace {

using fake::GetI32;
using fake::GetU32;
using fake::Slot;

class FileClientStdioTest : public ::testing::Test {
 protected:
  // The order matters: the kernel fake is one shared instance, so it is reset before the service
  // registers its object and handlers in it.
  void SetUp() override {
    fk.Reset();
    // The stdio functions work through this global client. A fresh one keeps a link, region or
    // open descriptor of the previous test from being used against the reset kernel.
    fileServiceClient = FileServiceClient{};
    service.Register();
  }

  fake::FakeKernel& fk = fake::FakeKernel::Get();
  // Declared after fk, because its initializer takes that reference and members are initialized in
  // declaration order.
  ScriptedFileService service{fk};
};

TEST_F(FileClientStdioTest, ADataFileWrittenWithFprintfReachesTheFileService) {
  // A handle other than 0 lets the checks below tell the service's handle apart from the
  // descriptor, which is the handle plus 3, here 7.
  service.openHandle = 4;

  FILE* file = fopen("/RM/KINETA/MW/DATA/P/step.txt", "w");
  ASSERT_NE(file, nullptr);
  std::string expected;
  for (int line = 0; line < 256; ++line) {
    EXPECT_GT(fprintf(file, "%f\t%f\t%d\n", line * 0.5, -line * 0.25, line - 128), 0);
    char text[64];
    // The host's snprintf formats the same values, so any difference in the bytes comes from the
    // stream or from the client's writes.
    std::snprintf(text, sizeof text, "%f\t%f\t%d\n", line * 0.5, -line * 0.25, line - 128);
    expected += text;
  }
  EXPECT_EQ(fclose(file), 0);

  const auto opens = service.Requests(1);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(opens[0].bytes.data())),
            "/RM/KINETA/MW/DATA/P/step.txt");
  // Mode "w" as the service's bits: write 0x1, create 0x100 and truncate 0x200.
  EXPECT_EQ(GetU32(opens[0].bytes, 128), 0x301u);
  EXPECT_EQ(GetU32(opens[0].bytes, 136), 16384u);
  const auto writes = service.Requests(4);
  ASSERT_FALSE(writes.empty());
  std::string written;
  // How many writes the stream makes is left open. The pieces are joined in request order, each
  // cut to the count in its request, and only the joined text is compared.
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(GetI32(writes[i].bytes, 0), 4);
    written += service.writes[i].substr(0, GetU32(writes[i].bytes, 8));
  }
  EXPECT_EQ(written, expected);
  const auto closes = service.Requests(2);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].bytes, fake::Words({4}));
}

// Both calls put 6 bytes into one stream, so the flush must send a single write of 12 bytes.
TEST_F(FileClientStdioTest, FputsAndFwriteGoOutWhenTheStreamIsFlushed) {
  FILE* file = fopen("/RM/notes.txt", "a");
  ASSERT_NE(file, nullptr);

  EXPECT_GE(fputs("first ", file), 0);
  EXPECT_EQ(fwrite("second", 1, 6, file), 6u);
  EXPECT_TRUE(service.Requests(4).empty());  // still in the stream's buffer
  EXPECT_EQ(fflush(file), 0);

  ASSERT_EQ(service.writes.size(), 1u);
  EXPECT_EQ(service.writes[0].substr(0, 12), "first second");
  EXPECT_EQ(GetU32(service.Requests(1)[0].bytes, 128), 0x109u);  // write, append, create
  EXPECT_EQ(fclose(file), 0);
}

// The stream may read ahead, so the service's position need not be 4 after the first fread. The
// seek must still make the next bytes come from offset 10, which leaves "abcdef" of the 16.
TEST_F(FileClientStdioTest, FreadAndFseekReadThroughTheService) {
  service.content = "0123456789abcdef";
  FILE* file = fopen("/RM/in.txt", "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetU32(service.Requests(1)[0].bytes, 128), 0u);

  char head[4] = {};
  EXPECT_EQ(fread(head, 1, 4, file), 4u);
  EXPECT_EQ(std::string(head, 4), "0123");
  EXPECT_EQ(fseek(file, 10, SEEK_SET), 0);
  char tail[6] = {};
  EXPECT_EQ(fread(tail, 1, 6, file), 6u);
  EXPECT_EQ(std::string(tail, 6), "abcdef");

  // Only the presence of a seek request is checked, since the stream decides how many it needs.
  EXPECT_FALSE(service.Requests(6).empty());
  EXPECT_EQ(fclose(file), 0);
}

// Many Linux hosts have this file, so a call that slipped through to the host would tend to return
// a stream instead of null. The service's error 16 has to come back as ENOENT.
TEST_F(FileClientStdioTest, AHostPathIsAskedOfTheFileServiceNotOpenedOnTheHost) {
  service.errorWord = 16;  // the file service has no such file

  errno = 0;
  EXPECT_EQ(fopen("/etc/hostname", "r"), nullptr);

  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(service.Requests(1).size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(service.Requests(1)[0].bytes.data())),
            "/etc/hostname");
}

// A space and a colon are outside the service's character set. The third case has a valid name, so
// only its mode can be the reason for the refusal.
TEST_F(FileClientStdioTest, FopenRefusesBadNamesAndModesWithEINVALAndSendsNothing) {
  for (const auto& [path, mode] : {std::pair{"/RM/my file.txt", "w"}, std::pair{"/RM/a:b", "w"},
                                   std::pair{"/RM/ok.txt", "q"}}) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_EQ(fopen(path, mode), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
}

TEST_F(FileClientStdioTest, FopenWithoutFileServiceFailsWithEIO) {
  fk.RemoveObject(service.oid);
  errno = 0;
  EXPECT_EQ(fopen("/RM/x.txt", "w"), nullptr);
  EXPECT_EQ(errno, EIO);
}

// The first letter must be r, w or a, which is why "x" alone gives -1. After it, "+" asks for
// reading and writing, "b" changes nothing and "x" adds O_EXCL.
TEST(FopenModes, TranslateToTheRuntimeLibrarysFlags) {
  const struct {
    const char* mode;
    int flags;
  } cases[] = {
      {"r", O_RDONLY},
      {"rb", O_RDONLY},
      {"w", O_WRONLY | O_CREAT | O_TRUNC},
      {"wb+", O_RDWR | O_CREAT | O_TRUNC},
      {"a", O_WRONLY | O_CREAT | O_APPEND},
      {"a+", O_RDWR | O_CREAT | O_APPEND},
      {"r+", O_RDWR},
      {"wx", O_WRONLY | O_CREAT | O_TRUNC | O_EXCL},
      {"x", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenFlagsOfMode(c.mode), c.flags) << c.mode;
}

TEST_F(FileClientStdioTest, TheConsoleStreamsEndInTheConsoleTraps) {
  FILE* const savedIn = stdin;
  FILE* const savedOut = stdout;
  FILE* const savedErr = stderr;
  ASSERT_TRUE(runtime::AttachConsoleStreams(*clientStreamCalls));
  // The backspace takes back the x, so the first line reads "42\n". The second line must stay
  // unread, as fgets stops at the first line feed.
  fk.PushConsoleInput("4x\b2\nnext\n");

  std::printf("jointIndex > ");
  const std::string promptSeen = fk.TakeConsoleOutput();  // unbuffered: out at once
  char line[256] = {};
  char* got = std::fgets(line, sizeof line, stdin);
  std::fputs("oops\n", stderr);

  // The real streams come back before the checks, so that a failure message is printed on the host
  // and not into the fake console.
  stdin = savedIn;
  stdout = savedOut;
  stderr = savedErr;
  EXPECT_EQ(promptSeen, "jointIndex > ");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(line), "42\n");
  EXPECT_EQ(fk.TakeConsoleOutput(), "oops\n");
  EXPECT_EQ(fk.CallsOf(Slot::ConsoleWrite).back().mode, 2);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
}

}  // namespace
