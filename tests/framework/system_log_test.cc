// The system log: record layout, the logger lookup, printing without a logger.
#include "framework/system_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/status.h"
#include "tests/framework/framework_test.h"
#include "tests/support/case_names.h"
#include "wire/log_record.h"

namespace {

using fake::Bytes;
using fake::Slot;

// Adds a fake logger to the framework fixture. Without one the log prints to the console, which
// other tests rely on.
class SystemLogTest : public FrameworkTest {
 protected:
  // The default reply is a plain success; a test may pass another to show that its status is
  // ignored.
  OID AddLogger(const Bytes& reply = fake::Words({2, 0})) {
    const OID logger = fk.AddObject("OSystemLogger");
    fk.ReplyWith(logger, 4, reply);
    return logger;
  }

  std::vector<fake::Message> RecordsTo(OID logger) const { return fk.MessagesTo(logger, 4); }
};

TEST_F(SystemLogTest, ConsolePrintReachesTheLoggerAsARecordOfLevelMinusTwo) {
  const OID logger = AddLogger();
  EXPECT_EQ(ConsolePrint("%s", "jointIndex > "), 0);
  const auto records = RecordsTo(logger);
  ASSERT_EQ(records.size(), 1u);
  const Bytes& bytes = records[0].bytes;
  // 12 bytes of header and a 244-byte text field, sent in full even for a short text.
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(fake::GetI32(bytes, 0), 12);
  EXPECT_EQ(fake::GetU32(bytes, 4), 0x1234u);
  EXPECT_EQ(fake::GetI32(bytes, 8), -2);
  EXPECT_EQ(fake::TextAt(bytes, 12), "jointIndex > ");
  EXPECT_EQ(fk.CallsOf(Slot::Call)[0].replySize, 8u);
  EXPECT_EQ(fk.ConsoleOutput(), "");
}

// A level and the exact console text it must produce when there is no logger.
struct PrintCase {
  int32_t level;
  const char* printed;
};

void PrintTo(const PrintCase& c, std::ostream* os) {
  *os << "level " << c.level;
}

class PrintWithoutLoggerTest : public SystemLogTest,
                               public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintWithoutLoggerTest, TextIsPrintedInTheLevelsFormAndTheCallerGets2) {
  EXPECT_EQ(SystemLog(GetParam().level, "%s : %s %d", "Op()", "Call() error", 7),
            framework::kLogNotDelivered);
  EXPECT_EQ(fk.TakeConsoleOutput(), GetParam().printed);
}

// Level -2 prints the bare text, -1 adds a newline, and the other levels get prefix and newline.
// The -7 case shows that a negative level is not enough to drop the prefix.
INSTANTIATE_TEST_SUITE_P(
    Levels, PrintWithoutLoggerTest,
    ::testing::Values(PrintCase{-2, "Op() : Call() error 7"},
                      PrintCase{-1, "Op() : Call() error 7\n"},
                      PrintCase{1, "[oid:00001234,prio:1] Op() : Call() error 7\n"},
                      PrintCase{2, "[oid:00001234,prio:2] Op() : Call() error 7\n"},
                      PrintCase{-7, "[oid:00001234,prio:-7] Op() : Call() error 7\n"}),
    [](const ::testing::TestParamInfo<PrintCase>& testCase) {
      // Levels can be negative, and a minus sign is not allowed in a test name, so the number goes
      // through a helper.
      return "Level" + case_names::Number(testCase.param.level);
    });

TEST_F(SystemLogTest, ConsolePrintWithoutLoggerPrintsExactlyTheCharacters) {
  EXPECT_EQ(ConsolePrint("jointIndex > "), framework::kLogNotDelivered);
  EXPECT_EQ(fk.TakeConsoleOutput(), "jointIndex > ");
}

TEST_F(SystemLogTest, LongTextIsCutTo243Characters) {
  const OID logger = AddLogger();
  const std::string text(300, 'a');
  EXPECT_EQ(SystemLog(1, "%s", text.c_str()), 0);
  const auto records = RecordsTo(logger);
  ASSERT_EQ(records.size(), 1u);
  const Bytes& bytes = records[0].bytes;
  // 243 characters plus the terminator fill the 244-byte field, whose last byte is number 255 of
  // the record.
  EXPECT_EQ(fake::TextAt(bytes, 12), std::string(243, 'a'));
  EXPECT_EQ(bytes[255], 0);
}

TEST_F(SystemLogTest, LongTextPrintedWithoutLoggerIsCutToo) {
  EXPECT_EQ(SystemLog(-1, "%s", std::string(300, 'b').c_str()), 2);
  // The newline is added after the cut, so it is not lost with the end of a long text.
  EXPECT_EQ(fk.TakeConsoleOutput(), std::string(243, 'b') + "\n");
}

TEST_F(SystemLogTest, FirstCallFetchesTheIDsAndLaterCallsNeither) {
  AddLogger();
  EXPECT_EQ(SystemLog(1, "one"), 0);
  EXPECT_EQ(SystemLog(1, "two"), 0);
  EXPECT_EQ(ConsolePrint("three"), 0);
  // Both the module's own ID and the logger's are kept after the first call, and ConsolePrint
  // shares them with SystemLog.
  EXPECT_EQ(fk.CountOf(Slot::GetMyObjectID), 1u);
  ASSERT_EQ(fk.CountOf(Slot::FindObjectByName), 1u);
  EXPECT_EQ(fk.CallsOf(Slot::FindObjectByName)[0].name, "OSystemLogger");
  EXPECT_EQ(fk.CountOf(Slot::Call), 3u);
}

TEST_F(SystemLogTest, MissingLoggerIsLookedUpAgainByTheNextCall) {
  EXPECT_EQ(SystemLog(1, "lost"), 2);
  const OID logger = AddLogger();
  EXPECT_EQ(SystemLog(1, "found"), 0);
  // A miss is not cached, so a logger that starts late is picked up by the next line; the lost
  // line is not sent again.
  EXPECT_EQ(fk.CountOf(Slot::FindObjectByName), 2u);
  ASSERT_EQ(RecordsTo(logger).size(), 1u);
  EXPECT_EQ(fake::TextAt(RecordsTo(logger)[0].bytes, 12), "found");
}

TEST_F(SystemLogTest, FailedOwnIDFetchIsRetriedByTheNextCall) {
  const OID logger = AddLogger();
  // Fails the first fetch only. The first record still goes out, with kNoObject as its sender, and
  // the second carries the real ID.
  fk.Fail(Slot::GetMyObjectID, kernel::kErrorBadArgument);
  EXPECT_EQ(SystemLog(1, "first"), 0);
  EXPECT_EQ(SystemLog(1, "second"), 0);
  EXPECT_EQ(fk.CountOf(Slot::GetMyObjectID), 2u);
  const auto records = RecordsTo(logger);
  EXPECT_EQ(fake::GetU32(records[0].bytes, 4), kNoObject);
  EXPECT_EQ(fake::GetU32(records[1].bytes, 4), 0x1234u);
}

TEST_F(SystemLogTest, TheLoggerItselfPrintsAndGets0) {
  const OID logger = AddLogger();
  // Makes the module appear to be the logger. It must then print its own lines instead of calling
  // itself, and still report success.
  fk.SetModuleOid(logger);
  const OStatus status = SystemLog(3, "self");
  // Put back right after the one call that needs the changed identity.
  fk.SetModuleOid(0x1234);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fk.CountOf(Slot::Call), 0u);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "[oid:%08x,prio:3] ", logger);
  EXPECT_EQ(fk.TakeConsoleOutput(), std::string(prefix) + "self\n");
}

TEST_F(SystemLogTest, FailedCallToTheLoggerGives2AndPrintsNothing) {
  AddLogger();
  fk.Fail(Slot::Call, kernel::kErrorPeerDied);
  EXPECT_EQ(SystemLog(1, "gone"), framework::kLogNotDelivered);
  // Falling back to the console is only for a logger that is not found. When a call to a known
  // logger fails, the text is dropped and the status is the only sign.
  EXPECT_EQ(fk.ConsoleOutput(), "");
}

TEST_F(SystemLogTest, LoggersReplyStatusIsNotLookedAt) {
  // Status 99 in the reply does not reach the caller: delivery alone decides the result.
  AddLogger(fake::Words({2, 99}));
  EXPECT_EQ(SystemLog(1, "x"), 0);
}

TEST(LogRecordTest, FreshRecordHoldsItsPresets) {
  // Built without arguments, so the checks see only the record's own defaults; level 2 applies
  // unless the sender sets another.
  const LogRecord record;
  EXPECT_EQ(record.type, 12);
  EXPECT_EQ(record.oid, kNoObject);
  EXPECT_EQ(record.level, 2);
  EXPECT_EQ(record.text[0], '\0');
}

}  // namespace
