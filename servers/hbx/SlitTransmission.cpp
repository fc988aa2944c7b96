// ADAPTER: the slit-leak transmission is the client's own formula (the common
// utility CalcSlitTransmission of the project model). Until the project model's
// file that holds it is linked here, this copy keeps the same arithmetic, step for
// step, so that a leak's CLF here and the client's leak-width ratio agree.
#include "servers/hbx/Physics.h"

#include <cmath>

namespace hbx::phys {

double slitTransmission(double omega, double depth, double width, double flowResistance) {
  const double s = 1.0;
  if (!(omega > 0.0) || !(depth > 0.0) || !(width > 0.0))
    return 0.0;
  // Gomperts & Kihlman, Acustica 18 (1967); Mechel, "Formulas of Acoustics", sec. J.7.
  const double c = 343.0;
  const double k = (omega / c) * width;
  const double n = depth / width;
  const double e = (std::log(8.0 / k) - 0.57722) / 3.14159265358979;
  const double a = k * (n + 2.0 * e);
  const double cke = std::cos(k * e);
  const double sa = std::sin(a);
  const double d = k * k * (1.0 + std::cos(k * n) * std::cos(a)) + 2.0 * sa * sa / (cke * cke) +
                   2.0 * omega * omega * flowResistance;
  return c * 0.25 * 8.0 * k * cke * cke / (d * omega * s);
}

} // namespace hbx::phys
