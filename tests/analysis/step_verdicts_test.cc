// The verdict and flags of a step, checked on closed forms whose answer is
// known: clean and noisy second-order steps, limit cycles, a slow drift, a
// single spike, a buzzing duty, and the edges of each flag's threshold. Each
// recording is sampled as the recorder samples (the angle at the end of its
// 8 ms frame, the reference applied at its start) and read by a 12-bit
// encoder with the dither of the simulated one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/final_window.h"
#include "analysis/step_metrics.h"
#include "tests/support/case_names.h"

namespace tools {
namespace {

constexpr size_t kFrames = 256;
constexpr size_t kOnset = 16;  // first frame showing the new reference
constexpr double kPi = 3.141592653589793;
constexpr double kSeconds = kFrameMs / 1000.0;

using Response = std::function<double(double)>;  // unit step response, t in s

Response SecondOrder(double zeta, double omega) {
  const double wd = omega * std::sqrt(1 - zeta * zeta);
  return [=](double t) {
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
  };
}

// Seconds since the step of frame n's sample (negative before it).
double TimeOf(size_t n) {
  return (static_cast<double>(n) - static_cast<double>(kOnset) + 1) * kSeconds;
}

struct Recording {
  std::vector<StepFrame> frames;

  // A step of `step` degrees from `start` at t = 0, duty 1000 throughout.
  static Recording Step(const Response& unit, double start, double step) {
    Recording r;
    r.frames.resize(kFrames);
    for (size_t n = 0; n < kFrames; ++n) {
      const bool stepped = n >= kOnset;
      r.frames[n] = {start + (stepped ? step * unit(TimeOf(n)) : 0.0),
                     stepped ? start + step : start, 1000};
    }
    return r;
  }
  // Adds f(t) to the angle of every frame from `first` on.
  Recording& Add(const std::function<double(double)>& f, size_t first = kOnset) {
    for (size_t n = first; n < frames.size(); ++n) frames[n].measured += f(TimeOf(n));
    return *this;
  }
  // Gaussian noise of `sigma` degrees, then the encoder's dither and counts:
  // what a still joint reads through the simulated sensor.
  Recording& Sensed(double sigma, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    std::uniform_real_distribution<double> dither(-0.6, 0.6);
    for (StepFrame& f : frames) {
      const double counts = (f.measured + noise(random)) / kEncoderCountDeg + dither(random);
      f.measured = std::round(counts) * kEncoderCountDeg;
    }
    return *this;
  }
  Recording& Duty(const std::function<int(size_t)>& duty, size_t first, size_t end = kFrames) {
    for (size_t n = first; n < end; ++n) frames[n].pwm = duty(n);
    return *this;
  }
};

int Percent(double share) {
  return static_cast<int>(std::lround(share / 100.0 * kPwmFullScale));
}

const Response kClean = SecondOrder(0.7, 40);

struct VerdictCase {
  std::string name;
  std::function<Recording()> recording;
  StepVerdict verdict;
  uint32_t flags = 0;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<VerdictCase> LimitCycles() {
  // 0.3, 1 and 2 degrees peak to peak at 10, 20 and 40 Hz, about a settled
  // 10 degree step, under noise: each is hunting however wide the band.
  std::vector<VerdictCase> cases;
  for (double pp : {0.3, 1.0, 2.0}) {
    for (double hz : {10.0, 20.0, 40.0}) {
      const std::string name = "limit_cycle_" + std::to_string(static_cast<int>(pp * 10)) +
                               "_tenths_deg_" + std::to_string(static_cast<int>(hz)) + "_hz";
      cases.push_back({name,
                       [pp, hz] {
                         return Recording::Step(kClean, 0, 10)
                             .Add([=](double t) { return pp / 2 * std::sin(2 * kPi * hz * t); })
                             .Sensed(0.02);
                       },
                       StepVerdict::kHunting});
    }
  }
  return cases;
}

std::vector<VerdictCase> Shapes() {
  return {
      {"clean_second_order", [] { return Recording::Step(kClean, 0, 10); }, StepVerdict::kSettled},
      {"noisy_second_order", [] { return Recording::Step(kClean, 0, 10).Sensed(0.02); },
       StepVerdict::kSettled},
      {"noisy_second_order_down", [] { return Recording::Step(kClean, 40, -25).Sensed(0.02, 3); },
       StepVerdict::kSettled},
      {"noisy_small_step", [] { return Recording::Step(kClean, 0, 2).Sensed(0.02); },
       StepVerdict::kSettled},
      // A slow drift after settling: inside the band it is settled, out of it not.
      {"drift_within_the_band",
       [] {
         return Recording::Step(kClean, 0, 10).Add([](double t) { return 0.03 * t; }).Sensed(0.02);
       },
       StepVerdict::kSettled},
      {"drift_out_of_the_band",
       [] {
         return Recording::Step(kClean, 0, 10).Add([](double t) { return 0.6 * t; }).Sensed(0.02);
       },
       StepVerdict::kNotSettled},
      // One frame 1 degree off: inside the final window the run has not
      // settled (it is no oscillation either); before it, it settled after it.
      {"spike_in_the_final_window",
       [] {
         Recording r = Recording::Step(kClean, 0, 10).Sensed(0.02);
         r.frames[kFrames - 30].measured += 1.0;
         return r;
       },
       StepVerdict::kNotSettled},
      {"spike_on_the_first_frame_of_the_final_window",
       [] {
         Recording r = Recording::Step(kClean, 0, 10).Sensed(0.02);
         r.frames[kFrames - kFinalWindowFrames].measured += 1.0;
         return r;
       },
       StepVerdict::kNotSettled},
      // One frame off inside the band of a 60 degree step, on a clean
      // reading: 3.4 counts is a joint still creeping in, 4.5 counts is not.
      {"one_frame_3_4_counts_off_inside_the_band",
       [] {
         Recording r = Recording::Step(kClean, 0, 60);
         r.frames[kFrames - 30].measured += 0.30;
         return r;
       },
       StepVerdict::kSettled},
      {"one_frame_4_5_counts_off_inside_the_band",
       [] {
         Recording r = Recording::Step(kClean, 0, 60);
         r.frames[kFrames - 30].measured += 0.40;
         return r;
       },
       StepVerdict::kNotSettled},
      {"spike_just_before_the_final_window",
       [] {
         Recording r = Recording::Step(kClean, 0, 10).Sensed(0.02);
         r.frames[kFrames - kFinalWindowFrames - 1].measured += 1.0;
         return r;
       },
       StepVerdict::kSettled},
  };
}

std::vector<VerdictCase> Efforts() {
  auto buzz = [](int percent) {
    return [percent](size_t n) { return (n % 2 ? 1 : -1) * Percent(percent); };
  };
  const size_t window = kFrames - kFinalWindowFrames;
  return {
      // A duty that swings +-45 % while the angle holds: the servo buzzes.
      {"duty_buzzing_at_45_pct",
       [=] { return Recording::Step(kClean, 0, 10).Sensed(0.02).Duty(buzz(45), window); },
       StepVerdict::kChattering},
      {"duty_buzzing_at_21_pct",
       [=] { return Recording::Step(kClean, 0, 10).Sensed(0.02).Duty(buzz(21), window); },
       StepVerdict::kChattering},
      {"duty_buzzing_at_19_pct",
       [=] { return Recording::Step(kClean, 0, 10).Sensed(0.02).Duty(buzz(19), window); },
       StepVerdict::kSettled},
      // 40 % held one way is a load, not a buzz.
      {"duty_holding_a_load_at_40_pct",
       [=] {
         return Recording::Step(kClean, 0, 10)
             .Sensed(0.02)
             .Duty([](size_t) { return Percent(40); }, window);
       },
       StepVerdict::kSettled},
      // 40 % reversing 14 times a second (7 sign changes in 0.512 s) buzzes;
      // 8 a second (4) does not.
      {"duty_reversing_14_per_second",
       [=] {
         return Recording::Step(kClean, 0, 10)
             .Sensed(0.02)
             .Duty([=](size_t n) { return ((n - window) / 9) % 2 ? Percent(40) : -Percent(40); },
                   window);
       },
       StepVerdict::kChattering},
      {"duty_reversing_8_per_second",
       [=] {
         return Recording::Step(kClean, 0, 10)
             .Sensed(0.02)
             .Duty([=](size_t n) { return ((n - window) / 13) % 2 ? Percent(40) : -Percent(40); },
                   window);
       },
       StepVerdict::kSettled},
  };
}

std::vector<VerdictCase> Flags() {
  auto fullFor = [](size_t frames) {
    return [=] {
      return Recording::Step(kClean, 0, 10)
          .Duty([](size_t) { return kPwmFullScale; }, kOnset, kOnset + frames);
    };
  };
  // Full duty on every 8th frame from the step: 30 of 240 frames (12.5 %);
  // on every 21st, 12 of 240 (5 %); on every 25th, 10 (4.2 %).
  auto fullEvery = [](size_t period) {
    return [=] {
      return Recording::Step(kClean, 0, 10)
          .Duty([=](size_t n) { return (n - kOnset) % period == 0 ? kPwmFullScale : 1000; },
                kOnset);
    };
  };
  // The rest before the step moving at `countsPerFrame` for its last 8 frames.
  auto restMoving = [](double countsPerFrame) {
    return [=] {
      Recording r = Recording::Step(kClean, 0, 10);
      for (size_t n = 0; n < kOnset; ++n) {
        r.frames[n].measured =
            (static_cast<double>(n) - (kOnset - 1)) * countsPerFrame * kEncoderCountDeg;
      }
      return r;
    };
  };
  return {
      {"two_frames_at_full_duty", fullFor(2), StepVerdict::kSettled},
      {"three_frames_at_full_duty", fullFor(3), StepVerdict::kSettled, kFlagSaturated},
      {"full_duty_in_12_pct_of_frames_apart", fullEvery(8), StepVerdict::kSettled, kFlagSaturated},
      {"full_duty_in_5_pct_of_frames_apart", fullEvery(21), StepVerdict::kSettled, kFlagSaturated},
      {"full_duty_in_4_pct_of_frames_apart", fullEvery(25), StepVerdict::kSettled},
      {"rest_creeping_at_0_4_counts_a_frame", restMoving(0.4), StepVerdict::kSettled},
      {"rest_moving_at_0_6_counts_a_frame", restMoving(0.6), StepVerdict::kSettled,
       kFlagMovingAtStart},
      // The same speed before a step eight times larger: still flagged.
      {"rest_moving_at_0_6_counts_a_frame_before_80_deg",
       [] {
         Recording r = Recording::Step(kClean, 0, 80);
         for (size_t n = 0; n < kOnset; ++n) {
           r.frames[n].measured = (static_cast<double>(n) - (kOnset - 1)) * 0.6 * kEncoderCountDeg;
         }
         return r;
       },
       StepVerdict::kSettled, kFlagMovingAtStart},
      // The joint comes back 0.7 degree in the first frames after its gains
      // return, then holds still until the step: not moving at the step.
      {"coming_back_in_the_first_frames_only",
       [] {
         Recording r = Recording::Step(kClean, 0, 10);
         const double back[] = {0.7, 0.45, 0.2, 0.05};
         for (size_t n = 0; n < 4; ++n) r.frames[n].measured += back[n];
         return r.Sensed(0.02);
       },
       StepVerdict::kSettled},
  };
}

std::vector<VerdictCase> AllCases() {
  std::vector<VerdictCase> all;
  for (auto group : {Shapes(), LimitCycles(), Efforts(), Flags()}) {
    all.insert(all.end(), group.begin(), group.end());
  }
  return all;
}

class ClosedForms : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ClosedForms, HaveTheVerdictAndFlagsOfTheirShape) {
  const VerdictCase& c = GetParam();
  const StepMetrics m = AnalyzeStep(c.recording().frames);
  EXPECT_EQ(std::string(VerdictText(m.verdict)), VerdictText(c.verdict));
  EXPECT_EQ(FlagsText(m.flags), FlagsText(c.flags));
  // The promise the verdict makes: a settled final window swings within 4 counts.
  if (m.verdict == StepVerdict::kSettled) {
    EXPECT_LE(m.huntPpDeg, kStillSwingDeg);
  }
  if (HasSettlingTime(m.verdict)) {
    EXPECT_GE(m.settlingMs, 0);
  } else {
    EXPECT_LT(m.settlingMs, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ClosedForms, ::testing::ValuesIn(AllCases()),
                         case_names::OwnName<VerdictCase>);

TEST(StepVerdicts, TheNoiseLevelIsReadFromTheRestBetweenOneAndTwoCounts) {
  struct {
    double sigma;
    double least, most;
  } const kCases[] = {
      {0.0, kEncoderCountDeg, kEncoderCountDeg},          // quiet rest: one count
      {0.02, kEncoderCountDeg, kEncoderCountDeg},         // the dither alone
      {0.06, kEncoderCountDeg, 2 * kEncoderCountDeg},     // 2 sigma, within the two
      {0.5, 2 * kEncoderCountDeg, 2 * kEncoderCountDeg},  // moving, not noise
  };
  for (const auto& c : kCases) {
    Recording r = Recording::Step(kClean, 0, 2);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, c.sigma);
    for (size_t n = 0; n < kOnset; ++n) r.frames[n].measured += noise(random);
    const StepMetrics m = AnalyzeStep(r.frames);
    EXPECT_GE(m.noiseDeg, c.least - 1e-9) << "sigma " << c.sigma;
    EXPECT_LE(m.noiseDeg, c.most + 1e-9) << "sigma " << c.sigma;
    EXPECT_DOUBLE_EQ(m.bandDeg, std::max(0.02 * 2, 2 * m.noiseDeg));
  }
}

TEST(StepVerdicts, AnOscillationAfterTheStepDoesNotWidenTheBand) {
  // A 2 degree step with a 1 degree limit cycle: the band stays the sensor's.
  const Recording r = Recording::Step(kClean, 0, 2)
                          .Add([](double t) { return 0.5 * std::sin(2 * kPi * 31 * t); })
                          .Sensed(0.02);
  const StepMetrics m = AnalyzeStep(r.frames);
  EXPECT_EQ(m.verdict, StepVerdict::kHunting);
  EXPECT_LE(m.bandDeg, 2 * 2 * kEncoderCountDeg);
  EXPECT_NEAR(m.huntPpDeg, 1.0, 0.25);
}

TEST(StepVerdicts, ChatteringKeepsTheAngleFiguresAndSaysWhatTheDutyDid) {
  const Recording r = Recording::Step(kClean, 0, 10)
                          .Sensed(0.02)
                          .Duty([](size_t n) { return (n % 2 ? 1 : -1) * Percent(45); },
                                kFrames - kFinalWindowFrames);
  const StepMetrics m = AnalyzeStep(r.frames);
  ASSERT_EQ(m.verdict, StepVerdict::kChattering);
  EXPECT_GT(m.settlingMs, 0);
  EXPECT_GT(m.overshootPct, 0);
  EXPECT_NEAR(m.finalMeanDutyPct, 45, 0.1);
  EXPECT_NEAR(m.finalReversalsPerS, 63 / 0.512, 0.1);
}

TEST(StepVerdicts, AStepBeforeTheFirstFrameIsReadFromTheFirstFramesAngle) {
  // The reference is 39 degrees from the first frame on; the joint starts at
  // -81 and gets there.
  Recording r;
  r.frames.resize(kFrames);
  for (size_t n = 0; n < kFrames; ++n) {
    const double t = static_cast<double>(n) * kSeconds;
    r.frames[n] = {-81 + 120 * kClean(t + kSeconds), 39, 1000};
  }
  r.Sensed(0.02);
  const StepMetrics m = AnalyzeStep(r.frames);
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  EXPECT_EQ(FlagsText(m.flags), "step_before_recording");
  EXPECT_DOUBLE_EQ(m.startDeg, r.frames[0].measured);
  EXPECT_DOUBLE_EQ(m.onsetMs, 0);
  EXPECT_NEAR(m.finalDeg, 39, 0.05);
}

TEST(StepVerdicts, AJointHoldingNearAConstantReferenceIsNoStep) {
  struct {
    const char* name;
    double first, held, sigma;
  } const kCases[] = {
      {"a steady error of 2 degrees", 5.0, 5.0, 0.0},
      {"a first frame 0.5 degree off", 3.5, 3.0, 0.0},
      {"noise of 0.5 degree", 3.0, 3.0, 0.5},
  };
  for (const auto& c : kCases) {
    Recording r;
    r.frames.assign(kFrames, StepFrame{c.held, 3.0, 500});
    r.frames[0].measured = c.first;
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, c.sigma);
    for (StepFrame& f : r.frames) f.measured += noise(random);
    EXPECT_EQ(AnalyzeStep(r.frames).verdict, StepVerdict::kNoStep) << c.name;
  }
}

}  // namespace
}  // namespace tools
