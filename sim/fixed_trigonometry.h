#pragma once
// Cosine and sine from a fixed sequence of plain multiplies and adds, so that
// they give the same bits on every machine (a library cos may pick a fused
// multiply-add variant at run time). Even Taylor series to x^16 on [0, π/2],
// reached by symmetry; error below 1e-12, ample for a gravity load.

#include <cmath>
#include <numbers>

namespace robot {

inline double FixedCosine(double x) {
  constexpr double kPi = std::numbers::pi;
  // (-1)^k / (2k)!, k = 0 ... 8
  constexpr double kTaylor[] = {1.0,
                                -1.0 / 2.0,
                                1.0 / 24.0,
                                -1.0 / 720.0,
                                1.0 / 40320.0,
                                -1.0 / 3628800.0,
                                1.0 / 479001600.0,
                                -1.0 / 87178291200.0,
                                1.0 / 20922789888000.0};
  double a = std::fabs(x);
  if (a > kPi) {
    a = std::fmod(a, 2.0 * kPi);
    if (a > kPi) a = 2.0 * kPi - a;
  }
  double sign = 1.0;
  if (a > kPi / 2.0) {
    a = kPi - a;
    sign = -1.0;
  }
  const double a2 = a * a;
  double sum = kTaylor[8];
  for (int k = 7; k >= 0; --k) sum = sum * a2 + kTaylor[k];
  return sign * sum;
}

inline double FixedSine(double x) {
  return FixedCosine(x - std::numbers::pi / 2.0);
}

// Both at once, for a load that needs both every period: one reduction to
// [0, π/2] and two series, cheaper than two calls. The cosine is the one
// FixedCosine gives, bit for bit.
struct CosineSine {
  double cosine;
  double sine;
};

inline CosineSine FixedCosineSine(double x) {
  constexpr double kPi = std::numbers::pi;
  // (-1)^k / (2k)! and (-1)^k / (2k+1)!, k = 0 ... 8, side by side: the two
  // series advance together, which the compiler can do two at a time.
  constexpr double kTaylor[][2] = {{1.0, 1.0},
                                   {-1.0 / 2.0, -1.0 / 6.0},
                                   {1.0 / 24.0, 1.0 / 120.0},
                                   {-1.0 / 720.0, -1.0 / 5040.0},
                                   {1.0 / 40320.0, 1.0 / 362880.0},
                                   {-1.0 / 3628800.0, -1.0 / 39916800.0},
                                   {1.0 / 479001600.0, 1.0 / 6227020800.0},
                                   {-1.0 / 87178291200.0, -1.0 / 1307674368000.0},
                                   {1.0 / 20922789888000.0, 1.0 / 355687428096000.0}};
  const double a = std::fabs(x);
  if (a > kPi) return {FixedCosine(x), FixedSine(x)};  // beyond half a turn: rare
  // cos(π − a) = −cos a, sin(π − a) = sin a, sin(−x) = −sin x
  const bool beyondQuarter = a > kPi / 2.0;
  const double reduced = beyondQuarter ? kPi - a : a;
  const double a2 = reduced * reduced;
  typedef double Pair __attribute__((vector_size(16)));
  const Pair squares = {a2, a2};
  Pair sums = {kTaylor[8][0], kTaylor[8][1]};
  for (int k = 7; k >= 0; --k) sums = sums * squares + Pair{kTaylor[k][0], kTaylor[k][1]};
  const double cosineSum = sums[0];
  const double sineSum = sums[1];
  // The same operations as FixedCosine, so the same bits.
  const double cosine = (beyondQuarter ? -1.0 : 1.0) * cosineSum;
  const double sine = sineSum * reduced;
  return {cosine, x < 0.0 ? -sine : sine};
}

}  // namespace robot
