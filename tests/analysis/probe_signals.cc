/*
 * Makes synthetic probe recordings whose right answer can be computed. A reference is generated
 * first, as sine dwells or a chirp, and Drive feeds it frame by frame through a KnownLoop; Relay
 * instead forms the reference from the loop's own last angle. The resulting rows can be given
 * noise and are then written out as file text. Response evaluates the same coefficients and delay
 * that Step runs on, so the expected figures match the simulated loop itself and not a continuous
 * model of it.
 */
#include "tests/analysis/probe_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tools::testing {
namespace {

constexpr double kPi = std::numbers::pi;
// 360/4096, about 0.088 degrees.
constexpr double kCount = 2 * kPi / 4096 * 180 / kPi;  // one encoder count in degrees

}  // namespace

// The delay line has one slot per frame of delay. For a pure delay the coefficients keep their
// defaults, which pass the input through.
KnownLoop::KnownLoop(double naturalHz, double damping, int delayFrames)
    : pureDelay_(naturalHz <= 0), delayed_(static_cast<size_t>(delayFrames), 0.0) {
  if (pureDelay_) return;
  const double wn = 2 * kPi * naturalHz;
  const double c = wn / std::tan(wn * kFrameS / 2);  // pre-warped bilinear transform
  const double den = c * c + 2 * damping * wn * c + wn * wn;
  // The b terms and the a terms, with a_[0] at 1, both add up to 4·wn²/den, so the gain at
  // standstill is exactly 1.
  b_[0] = wn * wn / den;
  b_[1] = 2 * b_[0];
  b_[2] = b_[0];
  a_[1] = (2 * wn * wn - 2 * c * c) / den;
  a_[2] = (c * c - 2 * damping * wn * c + wn * wn) / den;
}

// Must run before the first Step of a second-order loop, because x_ and y_ start empty and Step
// reads them. With a standstill gain of 1, a history filled with the held value is a true state of
// rest.
void KnownLoop::Reset(double held) {
  x_.assign(3, held);
  y_.assign(3, held);
  std::fill(delayed_.begin(), delayed_.end(), held);
}

double KnownLoop::Step(double reference) {
  double out = reference;
  if (!pureDelay_) {
    // The list on the right is built before the assignment, so x_[0] and x_[1] are still the older
    // inputs. In the next line y_ has not been shifted yet, which is why a_[1] goes with y_[0].
    x_ = {reference, x_[0], x_[1]};
    out = b_[0] * x_[0] + b_[1] * x_[1] + b_[2] * x_[2] - a_[1] * y_[0] - a_[2] * y_[1];
    y_ = {out, y_[0], y_[1]};
  }
  if (delayed_.empty()) return out;
  // The oldest value leaves as the newest enters, so the length stays fixed and the result is the
  // output from that many steps ago.
  const double leaving = delayed_.front();
  delayed_.erase(delayed_.begin());
  delayed_.push_back(out);
  return leaving;
}

std::complex<double> KnownLoop::Response(double frequencyHz) const {
  // The factor for one frame of delay. Each slot of the delay line multiplies by it once more,
  // turning the phase and leaving the gain alone.
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * frequencyHz * kFrameS);
  std::complex<double> h = 1;
  if (!pureDelay_) {
    h = (b_[0] + b_[1] * z1 + b_[2] * z1 * z1) / (a_[0] + a_[1] * z1 + a_[2] * z1 * z1);
  }
  return h * std::pow(z1, static_cast<double>(delayed_.size()));
}

std::vector<double> SineDwellReference(const std::vector<double>& frequenciesHz, double amplitude,
                                       double held) {
  std::vector<double> reference(25, held);  // the hold before the test
  for (double f : frequenciesHz) {
    // 0.5 Hz runs for 16 s, or 2000 frames; from 8/3 Hz upwards the 3 s minimum applies, which is
    // 375 frames.
    const double seconds = std::max(3.0, 8 / f);
    const auto frames = static_cast<size_t>(std::lround(seconds / kFrameS));
    for (size_t k = 0; k < frames; ++k) {
      reference.push_back(held +
                          amplitude * std::sin(2 * kPi * f * kFrameS * static_cast<double>(k)));
    }
  }
  return reference;
}

std::vector<double> ChirpReference(double fromHz, double toHz, double durationS, double amplitude,
                                   double held) {
  std::vector<double> reference(25, held);
  const auto frames = static_cast<size_t>(std::lround(durationS / kFrameS));
  const double rate = (toHz - fromHz) / durationS;
  for (size_t k = 0; k < frames; ++k) {
    const double t = kFrameS * static_cast<double>(k);
    // The phase is the integral of the frequency, hence the half: a sweep from 0.5 to 15 Hz over
    // 30 s passes 7.75 Hz at 15 s.
    reference.push_back(held + amplitude * std::sin(2 * kPi * (fromHz * t + rate * t * t / 2)));
  }
  return reference;
}

ProbeRows Drive(KnownLoop& loop, const std::vector<double>& reference) {
  ProbeRows rows;
  // Starting at rest on the first reference keeps a start-up transient out of the recording.
  loop.Reset(reference.front());
  for (double r : reference) {
    rows.reference.push_back(r);
    rows.angle.push_back(loop.Step(r));
  }
  return rows;
}

ProbeRows Relay(KnownLoop& loop, double held, double height, size_t frames) {
  ProbeRows rows;
  loop.Reset(held);
  double angle = held;
  for (size_t k = 0; k < frames; ++k) {
    // An angle equal to held counts as above it, so the first frame steps down. The reference
    // swings by twice the height.
    const double r = angle < held ? held + height : held - height;
    angle = loop.Step(r);
    rows.reference.push_back(r);
    rows.angle.push_back(angle);
  }
  return rows;
}

void AddEncoderNoise(ProbeRows* rows, double noise, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> draw(-noise, noise);
  // Noise is added before rounding, as an encoder would see it, so the result is a whole number of
  // counts. The reference stays exact.
  for (double& a : rows->angle) a = std::round((a + draw(generator)) / kCount) * kCount;
}

std::string ProbeFileText(const ProbeRows& rows) {
  std::string text = "t_s,reference_deg,angle_deg,duty\n";
  char line[128];
  for (size_t k = 0; k < rows.angle.size(); ++k) {
    std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f,0\n", kFrameS * static_cast<double>(k),
                  rows.reference[k], rows.angle[k]);
    text += line;
  }
  return text;
}

}  // namespace tools::testing
