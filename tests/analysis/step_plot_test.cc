/*
 * Renders synthetic step recordings and checks both the picture files and the gnuplot script
 * behind them. The fixture writes a closed-form step to a scratch folder, then loads and analyzes
 * it, so most tests start from a recording on disk. Some tests drive RenderPlot end to end and
 * read back what it wrote; the others call BuildPlotScript and search the returned text.
 */
#include "analysis/step_plot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "analysis/step_record.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

class StepPlotTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's folder.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("plot-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes 256 frames: 4 at rest, then 252 samples, 8 ms apart, of a 10 degree second-order step.
  // zeta must stay below 1, since sqrt(1 - zeta * zeta) is a divisor. The first sample is at t = 8
  // ms, so t = 0 falls on the last rest frame, frame 3 counting from 0.
  std::string WriteRun(const std::string& name, double zeta) {
    const std::string path = (dir / name).string();
    std::ofstream out(path);
    for (int n = 0; n < 4; ++n) out << "0\t0\t0\n";
    for (int n = 1; n <= 252; ++n) {
      const double t = n * 0.008, w = 30, wd = w * std::sqrt(1 - zeta * zeta);
      const double y =
          1 - std::exp(-zeta * w * t) *
                  (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
      out << 10 * y << '\t' << 10.0 << '\t' << static_cast<int>(32767 * (1 - y)) << '\n';
    }
    return path;
  }
  AnalyzedRun Analyzed(const std::string& path) {
    StepRecord record;
    std::string error;
    EXPECT_TRUE(LoadStepRecord(path, &record, &error));
    return AnalyzeRun(path, record.frames, nullptr);
  }
  fs::path dir;
};

uint32_t BigEndian(const unsigned char* p) {
  // The shifted bytes are widened first, because p[0] << 24 would otherwise shift a signed int.
  // Bytes 00 00 04 b0 give 4 * 256 + 176 = 1200.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TEST_F(StepPlotTest, TwoRunsRenderToAValidPngOfTheChosenSize) {
  const std::vector<AnalyzedRun> runs = {Analyzed(WriteRun("stiff", 0.4)),
                                         Analyzed(WriteRun("soft", 0.8))};
  const std::string out = (dir / "steps.png").string();
  std::string error;
  ASSERT_TRUE(RenderPlot(runs, out, 0, &error)) << error;
  std::ifstream in(out, std::ios::binary);
  // Covers the 8-byte signature, the IHDR chunk's length and type, then the width at offset 16 and
  // the height at 20.
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(std::memcmp(header, signature, 8), 0);
  EXPECT_EQ(std::memcmp(header + 12, "IHDR", 4), 0);
  EXPECT_EQ(BigEndian(header + 16), 1200u);
  EXPECT_EQ(BigEndian(header + 20), 820u);
  EXPECT_GT(fs::file_size(out), 10000u);  // more than an empty canvas
}

TEST_F(StepPlotTest, SvgOutputIsChosenByTheFileName) {
  const std::string out = (dir / "steps.svg").string();
  std::string error;
  ASSERT_TRUE(RenderPlot({Analyzed(WriteRun("one", 0.5))}, out, 0, &error)) << error;
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_FALSE(RenderPlot({}, (dir / "steps.gif").string(), 0, &error));
}

// An output that cannot be written is refused with the reason before gnuplot
// runs: gnuplot itself would draw the picture on its stdout instead.
TEST_F(StepPlotTest, AnUnwritableOutputIsRefusedWithItsReasonAndNothingOnStdout) {
  fs::create_directories(dir / "folder.png");
  const struct {
    std::string output;
    std::string reason;
  } cases[] = {
      {(dir / "missing" / "steps.png").string(), std::strerror(ENOENT)},
      {(dir / "folder.png").string(), std::strerror(EISDIR)},
  };
  const std::vector<AnalyzedRun> runs = {Analyzed(WriteRun("one", 0.5))};
  for (const auto& c : cases) {
    const std::string captured = (dir / "stdout").string();
    // Descriptor 1 itself is redirected, because a child process such as gnuplot inherits it and
    // not this process's streams. Flushing first sends pending text to the real stdout; left
    // buffered, it could land in the capture and fail the size check.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(capture, 1);
    std::string error;
    const bool rendered = RenderPlot(runs, c.output, 0, &error);
    // Flushed while descriptor 1 still points at the capture, so buffered output is counted.
    // Restoring it before the checks lets their failure messages reach the real stdout.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(capture);
    EXPECT_FALSE(rendered) << c.output;
    EXPECT_EQ(error, c.output + ": cannot write it: " + c.reason);
    EXPECT_EQ(fs::file_size(captured), 0u) << c.output;
  }
  std::string error;
  const std::string fresh = (dir / "fresh.svg").string();
  EXPECT_TRUE(CheckPlotOutput(fresh, &error)) << error;
  EXPECT_FALSE(fs::exists(fresh));  // the check leaves no empty file behind
}

TEST_F(StepPlotTest, AQuoteInAFileNameCannotEndTheScriptsString) {
  AnalyzedRun run;
  run.file = "/tmp/x'; system 'touch /tmp/pwned";
  // Inside a single-quoted string gnuplot reads '' as one literal quote, so with both quotes
  // doubled the system text stays part of the name.
  const std::string script = BuildPlotScript({run}, "/tmp/o.png", PlotFormat::kPng);
  EXPECT_NE(script.find("'/tmp/x''; system ''touch /tmp/pwned'"), std::string::npos);
}

TEST_F(StepPlotTest, TheScriptShowsTheTransientFromTheReferenceChangeAndNamesTheJoint) {
  AnalyzedRun run = Analyzed(WriteRun("stiff", 0.4));
  // The window expected below is three times the settling time, so the run must have settled
  // first.
  ASSERT_EQ(run.metrics.verdict, StepVerdict::kSettled);
  run.labelled = true;
  run.label.name = "RFLEG_J3";
  run.label.hasTarget = true;
  run.label.requestedDeg = -45;
  run.label.targetDeg = -30;
  run.metrics.flags |= kFlagClamped;
  const std::string script = BuildPlotScript({run}, "/tmp/o.png", PlotFormat::kPng);
  EXPECT_NE(script.find("title 'Step response of RFLEG_J3'"), std::string::npos) << script;
  EXPECT_NE(script.find("clamped, -45.0 deg requested"), std::string::npos);
  EXPECT_NE(script.find("using ($0*8-24):1"), std::string::npos);  // t = 0 at frame 3
  EXPECT_NEAR(DefaultWindowMs({run}), 3 * run.metrics.settlingMs, 1e-9);
  EXPECT_NE(script.find("dt 3"), std::string::npos);  // the settling band
  EXPECT_NE(BuildPlotScript({run}, "/tmp/o.png", PlotFormat::kPng, 300).find(":300.000000]"),
            std::string::npos);
}

TEST_F(StepPlotTest, LegendsNameTheRobotOnlyWhenTheRunsCameFromDifferentOnes) {
  AnalyzedRun light = Analyzed(WriteRun("light", 0.4));
  AnalyzedRun heavy = Analyzed(WriteRun("heavy", 0.6));
  light.origin = {kBuiltInRobot, "", true, 1, "servo_model", "0.1.0"};
  heavy.origin = light.origin;
  const std::string same = BuildPlotScript({light, heavy}, "/tmp/o.png", PlotFormat::kPng);
  EXPECT_EQ(same.find("built-in robot"), std::string::npos) << same;
  heavy.origin.robot = "/home/you/heavy.toml";
  // The legend is expected to shorten this to the first 8 of its 64 digits, and the path to its
  // file name.
  heavy.origin.robotDigest = std::string(64, 'f');
  const std::string differ = BuildPlotScript({light, heavy}, "/tmp/o.png", PlotFormat::kPng);
  EXPECT_NE(differ.find("[built-in robot, seed 1]"), std::string::npos) << differ;
  EXPECT_NE(differ.find("[heavy.toml (sha256 ffffffff), seed 1]"), std::string::npos) << differ;
}

}  // namespace
}  // namespace tools
