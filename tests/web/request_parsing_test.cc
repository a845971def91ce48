// What a client may put into a request: a data file's name, the live
// stream's frame cursor, and (from the command line) the page's address.
#include <gtest/gtest.h>

#include <string>

#include "web/data_file_name.h"
#include "web/frame_cursor_param.h"
#include "web/web_address.h"

namespace {

// Runs three parsers over tables of text and checks the verdict and the value together. All three
// want the whole text to fit, so a stray sign, blank or trailing letter refuses it. For the file
// name and the frame cursor, a refusal must also leave the caller's variable as it was, which is
// why those start from a known value; for the address only the verdict counts then.
TEST(DataFileName, PlainNamesAreDecodedAndEverythingThatCouldLeaveTheFolderIsRefused) {
  struct Case {
    const char* raw;
    const char* name;  // null: refused
  };
  // Rules apply to the decoded name: "%2e%2e" becomes ".." and is refused, while "%23" gives a '#'
  // that is refused when it stands bare. Decoding happens once, so "100%25" ends as "100%".
  const Case cases[] = {
      {"step30", "step30"},
      {"p16.1", "p16.1"},
      {"a%20b", nullptr},  // a blank is no name of the medium
      {"x$&%23{}~'()-@^`!_.", "x$&#{}~'()-@^`!_."},
      {"100%25", "100%"},
      {"%70%31%36", "p16"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"%2e%2e", nullptr},
      {"%2E.", nullptr},
      {"../storage.journal", nullptr},
      {"a/b", nullptr},
      {"a%2Fb", nullptr},
      {"a%2fb", nullptr},
      {"a%5Cb", nullptr},
      {"a\\b", nullptr},
      {"p16%00", nullptr},
      {"p16%0A", nullptr},
      {"p16?x=1", nullptr},
      {"p16#top", nullptr},
      {"%", nullptr},
      {"%4", nullptr},
      {"%zz", nullptr},
      {"\xc3\xa9t\xc3\xa9", nullptr},
  };
  for (const Case& c : cases) {
    std::string name = "untouched";
    const bool accepted = web::ParseDataFileName(c.raw, &name);
    EXPECT_EQ(accepted, c.name != nullptr) << c.raw;
    EXPECT_EQ(name, c.name != nullptr ? c.name : "untouched") << c.raw;
  }
  std::string name;
  // Found by the fuzz target: a name the medium could never hold.
  EXPECT_TRUE(web::ParseDataFileName(std::string(106, 'n'), &name));
  // One character past the longest name taken, which is 106.
  EXPECT_FALSE(web::ParseDataFileName(std::string(107, 'n'), &name));
}

TEST(FrameCursor, OnlyPlainDecimalFrameNumbersAreTaken) {
  uint64_t after = 7;
  EXPECT_TRUE(web::ParseFrameCursor("0", &after));
  EXPECT_EQ(after, 0u);
  // Nineteen nines are more than a signed 64-bit number holds but fit in uint64_t; the twenty
  // nines among the bad ones overflow it.
  EXPECT_TRUE(web::ParseFrameCursor("9999999999999999999", &after));
  EXPECT_EQ(after, 9999999999999999999u);
  for (const char* bad :
       {"", "-1", "+1", "1e3", "0x10", " 1", "1 ", "12a", "99999999999999999999"}) {
    // Set anew each round, so that one bad text that writes a value cannot hide behind another.
    after = 7;
    EXPECT_FALSE(web::ParseFrameCursor(bad, &after)) << bad;
    EXPECT_EQ(after, 7u) << bad;
  }
}

TEST(WebAddress, PortAloneBindsTheLoopbackAndOnlyNumericAddressesOrLocalhostAreTaken) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"8080", true, "127.0.0.1", 8080},
      {"0", true, "127.0.0.1", 0},
      {"127.0.0.1:9000", true, "127.0.0.1", 9000},
      {"localhost:9000", true, "127.0.0.1", 9000},
      {"0.0.0.0:80", true, "0.0.0.0", 80},
      {"[::1]:8080", true, "::1", 8080},
      {"65535", true, "127.0.0.1", 65535},
      {"65536", false, "", 0},
      {"-1", false, "", 0},
      {"", false, "", 0},
      {"host.example:8080", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {":8080", false, "", 0},
      {"127.0.0.1:80x", false, "", 0},
      {"999.0.0.1:80", false, "", 0},
      // What once bound 127.0.0.1:8080 and then ran the word as a module.
      {"localhost", false, "", 0},
      {"99999", false, "", 0},
      {"8O80", false, "", 0},
      {"::1:8080", false, "", 0},  // a v6 address takes brackets
      {"[::1]", false, "", 0},
      {"[127.0.0.1]:80", false, "", 0},
      {"+80", false, "", 0},
      {" 80", false, "", 0},
      {"080", true, "127.0.0.1", 80},
  };
  for (const Case& c : cases) {
    web::WebAddress address;
    EXPECT_EQ(web::ParseWebAddress(c.text, &address), c.ok) << c.text;
    // A refused text promises nothing about host and port, so the table's "" and 0 are only
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
  EXPECT_TRUE(web::IsLoopback("127.0.0.1"));
  EXPECT_TRUE(web::IsLoopback("::1"));
  EXPECT_FALSE(web::IsLoopback("0.0.0.0"));
}

}  // namespace
