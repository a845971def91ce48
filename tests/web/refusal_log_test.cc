// The page's refusal lines on the operator's terminal: a flood (hundreds of
// 503s to one client) is cut to a burst, and the lines left out are counted,
// never silently lost.
#include "web/refusal_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// What the log writes to fd 2 while `write` runs.
template <typename Write>
std::string StderrOf(Write write) {
  const fs::path path = fs::temp_directory_path() / ("refusal-log-" + std::to_string(::getpid()));
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 2);
  ::close(file);
  write();
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  fs::remove(path);
  return text.str();
}

TEST(RefusalLog, AFloodIsCutToABurstAndTheLinesLeftOutAreCounted) {
  const int flood = web::RefusalLog::kBurst + 30;
  const std::string text = StderrOf([&] {
    web::RefusalLog log;
    for (int i = 0; i < flood; ++i) log.Write("kineta web: 503 GET /api/events from 127.0.0.1");
  });
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), web::RefusalLog::kBurst + 1) << text;
  EXPECT_NE(text.find("kineta web: 30 more refused requests not shown\n"), std::string::npos)
      << text;
}

TEST(RefusalLog, AFewLinesAreAllWritten) {
  const std::string text = StderrOf([] {
    web::RefusalLog log;
    log.Write("kineta web: 400 GET /files/a%2Fb from 127.0.0.1");
    log.Write("kineta web: 403 GET / from 127.0.0.1");
  });
  EXPECT_EQ(text,
            "kineta web: 400 GET /files/a%2Fb from 127.0.0.1\n"
            "kineta web: 403 GET / from 127.0.0.1\n");
}

}  // namespace
