#include "model/SlitTransmission.h"

#include <cmath>

// Slit transmission after Gomperts and Kihlman, "The sound transmission loss of
// circular and slit-shaped apertures in walls", Acustica 18 (1967) 144-150:
// a slit of width w and depth d in a rigid wall, with the end correction
// e = (ln(8/kw) - gamma)/pi (gamma = Euler's constant), extended by a flow
// resistance term for a filled slit.
double CalcSlitTransmission(double omega, double scale, double depth, double width,
                            double flowResistance) {
  if (!(omega > 0.0) || !(depth > 0.0) || !(width > 0.0)) return 0.0;
  constexpr double c = 343.0;  // speed of sound in air, m/s
  constexpr double eulerGamma = 0.57722;
  constexpr double pi = 3.14159265358979;
  const double K = (omega / c) * width;
  const double n = depth / width;
  const double e = (std::log(8.0 / K) - eulerGamma) / pi;
  const double A = K * (n + 2.0 * e);
  const double cosKe = std::cos(K * e);
  const double sinA = std::sin(A);
  const double D = K * K * (1.0 + std::cos(K * n) * std::cos(A)) +
                   2.0 * sinA * sinA / (cosKe * cosKe) + 2.0 * omega * omega * flowResistance;
  const double t = c * 0.25 * 8.0 * K * cosKe * cosKe / (D * omega * scale);
  // A vanishing denominator (or scale) would report an infinite transmission.
  return std::isfinite(t) ? t : 0.0;
}
