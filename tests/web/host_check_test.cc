// Which Host headers the page answers, for each kind of bind: the fault it
// guards against is DNS rebinding (an attacker's name pointed at this
// machine), and the one it must not have is refusing a browser that leaves
// the default port out.
#include "web/host_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/request_head.h"

namespace {

struct HostCase {
  const char* bound;
  int port;
  std::vector<std::string> names;
  const char* header;
  bool answered;
};

TEST(HostCheck, OnlyNamesThatCannotBeReboundOrThatTheOperatorListedAreAnswered) {
  const std::vector<std::string> none;
  const std::vector<std::string> lab = {"robot-pc.lab", "10.1.2.3"};
  const HostCase cases[] = {
      // A loopback bind: its own names, with the bound port or none at all.
      {"127.0.0.1", 8080, none, "127.0.0.1:8080", true},
      {"127.0.0.1", 8080, none, "localhost:8080", true},
      {"127.0.0.1", 8080, none, "LocalHost:8080", true},
      {"127.0.0.1", 8080, none, "[::1]:8080", true},
      {"127.0.0.1", 80, none, "127.0.0.1", true},  // --web 80: browsers leave ":80" out
      {"127.0.0.1", 80, none, "localhost", true},
      {"127.0.0.1", 8080, none, "127.0.0.1", true},
      {"127.0.0.1", 8080, none, "127.0.0.1:8081", false},
      {"127.0.0.1", 8080, none, "127.0.0.1:", false},
      {"127.0.0.1", 8080, none, "127.0.0.1:0", false},
      {"127.0.0.1", 8080, none, "127.0.0.1:08080x", false},
      {"127.0.0.1", 8080, none, "127.0.0.1:99999", false},
      // Rebinding: a name of another site, however close to ours.
      {"127.0.0.1", 8080, none, "attacker.example:8080", false},
      {"127.0.0.1", 8080, none, "localhost.attacker.example:8080", false},
      {"127.0.0.1", 8080, none, "localhost.:8080", false},
      {"127.0.0.1", 8080, none, "127.0.0.1.attacker.example:8080", false},
      {"127.0.0.1", 8080, none, "attacker.example", false},
      {"127.0.0.1", 8080, none, "", false},
      {"127.0.0.1", 8080, none, ":8080", false},
      {"127.0.0.1", 8080, none, "[::1", false},
      {"127.0.0.1", 8080, none, "[localhost]:8080", false},
      {"127.0.0.1", 8080, none, "::1:8080", false},
      {"127.0.0.1", 8080, none, "localhost:8080:8080", false},
      {"127.0.0.1", 8080, none, "local host:8080", false},
      {"127.0.0.1", 8080, none, "localhost\t:8080", false},
      {"127.0.0.1", 8080, {"robot.local"}, "robot.local:8080", true},
      // Another address of this machine: that address and the listed names.
      {"10.1.2.3", 8080, none, "10.1.2.3:8080", true},
      {"10.1.2.3", 8080, none, "robot-pc.lab:8080", false},
      {"10.1.2.3", 8080, lab, "robot-pc.lab:8080", true},
      {"10.1.2.3", 8080, lab, "ROBOT-PC.LAB:8080", true},
      {"10.1.2.3", 8080, lab, "robot-pc.lab.attacker.example:8080", false},
      {"10.1.2.3", 8080, none, "localhost:8080", false},
      {"10.1.2.3", 8080, none, "10.1.2.4:8080", false},
      // All addresses: any address literal, localhost, and the listed names.
      {"0.0.0.0", 8080, none, "192.168.7.20:8080", true},
      {"0.0.0.0", 8080, none, "localhost:8080", true},
      {"0.0.0.0", 8080, none, "[fe80::1]:8080", true},
      {"0.0.0.0", 8080, none, "robot-pc.lab:8080", false},
      {"0.0.0.0", 8080, lab, "robot-pc.lab:8080", true},
      {"0.0.0.0", 8080, lab, "robot-pc.lab:9090", false},
      {"0.0.0.0", 8080, none, "attacker.example:8080", false},
      {"::", 8080, none, "[::1]:8080", true},
      {"::1", 8080, none, "[::1]:8080", true},
      {"::1", 8080, none, "[0:0::1]:8080", true},
  };
  for (const HostCase& c : cases) {
    const web::HostRule rule{c.bound, c.port, c.names};
    EXPECT_EQ(web::HostAllowed(rule, c.header), c.answered)
        << "bound " << c.bound << ":" << c.port << ", Host: " << c.header;
  }
  // Found by the fuzz target: a NUL once ended the name the address parser saw.
  const web::HostRule loopback{"127.0.0.1", 8080, {}};
  EXPECT_FALSE(web::HostAllowed(loopback, std::string("127.0.0.1\0.attacker.example", 27)));
  EXPECT_FALSE(web::HostAllowed(loopback, std::string("127.0.0.1\0\0\0", 12)));
}

TEST(HostCheck, WebHostTakesANameOrAnAddressWithoutAPort) {
  struct Case {
    const char* text;
    const char* name;  // null: refused
  };
  const Case cases[] = {
      {"robot-pc", "robot-pc"},
      {"Robot-PC.Lab", "robot-pc.lab"},
      {"10.1.2.3", "10.1.2.3"},
      {"[fe80::1]", "fe80::1"},
      {"fe80::1", "fe80::1"},
      {"robot-pc:8080", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"robot..lab", nullptr},
      {"-robot", nullptr},
      {"robot-", nullptr},
      {"robot_pc", nullptr},
      {"robot pc", nullptr},
      {"robot\npc", nullptr},
      {"[10.1.2.3]", nullptr},
      {"http://robot-pc", nullptr},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(web::ParseHostName(c.text, &name), c.name != nullptr) << c.text;
    if (c.name != nullptr) {
      EXPECT_EQ(name, c.name) << c.text;
    }
  }
  std::string name;
  EXPECT_FALSE(web::ParseHostName(std::string(64, 'a') + ".lab", &name)) << "a label of 64";
  EXPECT_TRUE(web::ParseHostName(std::string(63, 'a') + ".lab", &name));
}

TEST(RequestHead, AWorkerGetsAConnectionOnlyOnceItsWholeHeadHasCome) {
  using web::RequestHead;
  struct Case {
    std::string received;
    RequestHead head;
  };
  const std::string line = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const Case cases[] = {
      {"", RequestHead::kPartial},
      {"GET / HTTP/1.1\r\n", RequestHead::kPartial},
      {line, RequestHead::kPartial},
      {line + "\r", RequestHead::kPartial},
      {line + "\n", RequestHead::kPartial},  // a bare line feed ends no head here
      {line + "\r\n", RequestHead::kComplete},
      {line + "\r\nGET /app.js HTTP/1.1\r\n", RequestHead::kComplete},
      {std::string(web::kLargestRequestHead, 'a'), RequestHead::kTooLarge},
      {std::string(web::kLargestRequestHead - 4, 'a') + "\r\n\r\n", RequestHead::kComplete},
      {std::string(web::kLargestRequestHead - 3, 'a') + "\r\n\r\n", RequestHead::kTooLarge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web::ScanRequestHead(c.received), c.head) << c.received.substr(0, 60);
  }
}

}  // namespace
