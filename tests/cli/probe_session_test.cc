// kineta probe on the simulated servo, end to end: what it prints agrees with
// an independent sine fit of the file the module saved, the servo follows a
// slow sine closely, its bandwidth grows with P, and a relay oscillates where
// the servo's lag and the relay's own delay make 180° together.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cli_process.h"
#include "probe/probe_plan.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Row {
  double t, reference, angle;
};

std::vector<Row> ReadRows(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    Row r{};
    int duty = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%d", &r.t, &r.reference, &r.angle, &duty) == 4) {
      rows.push_back(r);
    }
  }
  return rows;
}

// The phasor a − jb of c + a·cos ωt + b·sin ωt fitted to `values` at `times`,
// by the normal equations solved with Cramer's rule: nothing of kineta's own.
std::complex<double> Phasor(const std::vector<double>& times, const std::vector<double>& values,
                            double hz) {
  double m[3][3] = {}, v[3] = {};
  for (size_t k = 0; k < times.size(); ++k) {
    const double b[3] = {1, std::cos(2 * kPi * hz * times[k]), std::sin(2 * kPi * hz * times[k])};
    for (int i = 0; i < 3; ++i) {
      v[i] += b[i] * values[k];
      for (int j = 0; j < 3; ++j) m[i][j] += b[i] * b[j];
    }
  }
  auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double solved[3];
  for (int c = 0; c < 3; ++c) {
    double replaced[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) replaced[i][j] = j == c ? v[i] : m[i][j];
    solved[c] = det(replaced) / det(m);
  }
  return {solved[1], -solved[2]};
}

nlohmann::json Probe(const cli::CliFolder& folder, const std::string& arguments) {
  const cli::Finished run = folder.Kineta("probe " + arguments + " --format json");
  EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
  const nlohmann::json all = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_TRUE(all.is_array() && all.size() == 1) << run.out;
  return all.is_array() && !all.empty() ? all[0] : nlohmann::json::object();
}

TEST(ProbeSessionTest, WhatKinetaProbePrintsIsWhatAnIndependentFitOfTheSavedFileGives) {
  cli::CliFolder folder("probe-session-fit");
  const std::vector<double> hz = {1, 4, 8};
  const nlohmann::json run =
      Probe(folder, "--joint RFLEG_J1 --sine 1,4,8 --amplitude 2 --keep kept");
  const std::vector<Row> rows =
      ReadRows(folder.Path() / "kept/KINETA/MW/DATA/P/RFLEG_J1_sine_p16_i4_d1.csv");
  ASSERT_FALSE(rows.empty());
  probe::TestPlan plan;
  plan.frequencyCount = static_cast<int>(hz.size());
  for (size_t n = 0; n < hz.size(); ++n) plan.frequencies[n] = hz[n];
  ASSERT_EQ(run["response"].size(), hz.size()) << run.dump();
  for (size_t n = 0; n < hz.size(); ++n) {
    // The dwell's measured periods, as the module lays them out.
    const probe::SineDwell dwell = probe::DwellOf(plan, static_cast<int>(n));
    const double from = dwell.startS + dwell.settlePeriods / dwell.hz;
    const double to = dwell.startS + dwell.LengthS();
    std::vector<double> t, reference, angle;
    for (const Row& r : rows) {
      if (r.t < from || r.t >= to) continue;
      t.push_back(r.t);
      reference.push_back(r.reference);
      angle.push_back(r.angle);
    }
    const std::complex<double> h = Phasor(t, angle, hz[n]) / Phasor(t, reference, hz[n]);
    const nlohmann::json& point = run["response"][n];
    EXPECT_DOUBLE_EQ(point["freq_hz"].get<double>(), hz[n]);
    EXPECT_NEAR(point["gain_db"].get<double>(), 20 * std::log10(std::abs(h)), 0.3) << hz[n];
    EXPECT_NEAR(point["phase_deg"].get<double>(), std::arg(h) * 180 / kPi, 3.0) << hz[n];
  }
  // The kept file's journal line gives analyze the joint and gains.
  const cli::Finished analyze =
      folder.Kineta("analyze kept/KINETA/MW/DATA/P/RFLEG_J1_sine_p16_i4_d1.csv");
  EXPECT_NE(analyze.out.find("sine test of RFLEG_J1 at P/I/D 16/4/1"), std::string::npos)
      << analyze.out << analyze.err;
  // At 1 Hz the servo follows: within 1 dB, lagging a little.
  EXPECT_NEAR(run["response"][0]["gain_db"].get<double>(), 0, 1.0);
  EXPECT_LT(run["response"][0]["phase_deg"].get<double>(), 0);
  EXPECT_GT(run["response"][0]["phase_deg"].get<double>(), -15);
}

TEST(ProbeSessionTest, TheBandwidthGrowsWithP) {
  cli::CliFolder folder("probe-session-bandwidth");
  double previous = 0;
  for (int p : {4, 8, 16}) {
    const nlohmann::json run = Probe(folder, "--joint RFLEG_J1 --p " + std::to_string(p) +
                                                 " --chirp 0.5:15 --duration 30 --amplitude 1");
    // Above the highest frequency measured, when the -3 dB point is not reached.
    const double highest = run["response"].back()["freq_hz"].get<double>();
    const double bandwidth =
        run["bandwidth_hz"].is_null() ? highest : run["bandwidth_hz"].get<double>();
    EXPECT_GT(bandwidth, 1.3 * previous) << "P " << p;
    previous = bandwidth;
  }
}

// The frequency at which the response's lag, with `delayS` more, reaches 180°.
double CrossoverWithDelay(const nlohmann::json& response, double delayS) {
  double fa = 0, la = 0;
  for (const nlohmann::json& point : response) {
    const double f = point["freq_hz"].get<double>();
    const double lag = -point["phase_deg"].get<double>() + 360 * f * delayS;
    if (fa > 0 && la < 180 && lag >= 180) return fa + (180 - la) / (lag - la) * (f - fa);
    fa = f;
    la = lag;
  }
  return 0;
}

TEST(ProbeSessionTest, ARelayOscillatesWhereTheChirpsLagAndTheRelaysDelayMake180Degrees) {
  cli::CliFolder folder("probe-session-relay");
  const nlohmann::json relay = Probe(folder, "--joint RFLEG_J1 --p 16 --i 0 --d 0 --relay 2");
  const nlohmann::json chirp = Probe(
      folder, "--joint RFLEG_J1 --p 16 --i 0 --d 0 --chirp 0.5:15 --duration 30 --amplitude 2");
  const double tu = relay["relay"]["tu_s"].get<double>();
  const double delayS = relay["relay"]["switch_delay_frames"].get<double>() * 0.008;
  const double crossover = CrossoverWithDelay(chirp["response"], delayS);
  ASSERT_GT(crossover, 0) << chirp.dump();
  EXPECT_NEAR(1 / tu, crossover, 0.1 * crossover);
  std::printf("relay 1/Tu %.2f Hz, delay %.1f ms; chirp's crossover with that delay %.2f Hz\n",
              1 / tu, 1000 * delayS, crossover);
}

}  // namespace
