#include "servers/hbx/Physics.h"

#include "servers/hbx/PhysicalConstants.h"

#include "model/SlitTransmission.h"

#include <algorithm>
#include <cmath>

namespace hbx::phys {

namespace {
double omegaOf(double f) { return 2.0 * kPi * f; }
} // namespace

double bendingStiffness(double youngsModulus, double thickness, double poisson) {
  return youngsModulus * thickness * thickness * thickness / (12.0 * (1.0 - poisson * poisson));
}

// Cremer, Heckl & Petersson, "Structure-Borne Sound", eq. (7.41): n(f) = S/2 sqrt(m''/B),
// the same as sqrt(3) S / (c_L h) for a homogeneous plate.
double plateModalDensity(double area, double surfaceMass, double stiffness) {
  return 0.5 * area * std::sqrt(surfaceMass / stiffness);
}

// Fahy & Gardonio, "Sound and Structural Vibration", 2nd ed., eq. (1.63).
double criticalFrequency(double surfaceMass, double stiffness) {
  return kSoundSpeed * kSoundSpeed / (2.0 * kPi) * std::sqrt(surfaceMass / stiffness);
}

double radiationEfficiency(double f, double fc, double area, double perimeter) {
  if (!(f > 0.0) || !(fc > 0.0) || !(area > 0.0) || !(perimeter > 0.0))
    return 0.0;
  // Sides of the rectangle with the given area and perimeter (a square when the
  // perimeter is too short for any rectangle).
  const double half = 0.5 * perimeter;
  const double disc = half * half - 4.0 * area;
  double l1 = std::sqrt(area), l2 = l1;
  if (disc > 0.0) {
    l1 = 0.5 * (half - std::sqrt(disc));
    l2 = 0.5 * (half + std::sqrt(disc));
  }
  const double u = 2.0 * (l1 + l2);
  const double k = omegaOf(f) / kSoundSpeed;
  // Peak at coincidence, Leppington, Broadbent & Heron, Proc. R. Soc. Lond. A 382 (1982),
  // eq. (5.6): sigma = (0.5 - 0.15 L1/L2) sqrt(k L1), L1 <= L2.
  const double peak = (0.5 - 0.15 * l1 / l2) * std::sqrt(k * l1);
  const double mu = std::sqrt(fc / f); // k_p / k
  double sigma = peak;
  if (mu > 1.0 + 1e-9) {
    // Below coincidence, ibid. eq. (5.4) (also Hopkins, "Sound Insulation", eq. 2.228):
    // sigma = U / (2 pi mu k S sqrt(mu^2 - 1)) [ln((mu+1)/(mu-1)) + 2 mu / (mu^2 - 1)].
    const double m2 = mu * mu - 1.0;
    sigma = u / (2.0 * kPi * mu * k * area * std::sqrt(m2)) *
            (std::log((mu + 1.0) / (mu - 1.0)) + 2.0 * mu / m2);
  } else if (mu < 1.0 - 1e-9) {
    // Above coincidence: sigma = 1 / sqrt(1 - f_c/f) (ibid. eq. 5.2; EN 12354-1:2000, Annex B).
    sigma = 1.0 / std::sqrt(1.0 - fc / f);
  }
  // At coincidence the peak stands for the standard's sqrt(2 pi f (L1 + L2) / (16 c0)), which it
  // matches within 2 % for L1/L2 from 1/2 to 1. EN 12354-1:2000, Annex B caps every value at 2,
  // so a large plate just above coincidence no longer radiates several times its area.
  return std::min({sigma, peak, kMaxRadiationEfficiency});
}

// Lyon & DeJong, "Theory and Application of SEA", 2nd ed., eq. (8.2.6), with the
// surface correction of Morse & Bolt (Rev. Mod. Phys. 16, 1944).
double cavityModalDensity(double f, double volume, double surfaceArea) {
  const double c = kSoundSpeed;
  return 4.0 * kPi * f * f * volume / (c * c * c) + kPi * f * surfaceArea / (2.0 * c * c);
}

// Waterhouse, J. Acoust. Soc. Am. 27 (1955) 247: near the walls of a diffuse field the
// energy density rises, so the room holds w (V + S lambda / 8) with w the density away from
// them; 4 pi f^2 (V + S lambda / 8) / c0^3 is the modal density above, term by term.
double diffuseFieldVolume(double f, double volume, double surfaceArea) {
  if (!(f > 0.0))
    return volume;
  return volume + surfaceArea * kSoundSpeed / (8.0 * f);
}

// Lyon & DeJong, eq. (11.2.4): eta = c0 A / (8 pi f V) with A = sum alpha_k S_k (Sabine).
double absorptionLossFactor(double f, double volume, double absorptionArea) {
  if (!(f > 0.0) || !(volume > 0.0))
    return 0.0;
  return kSoundSpeed * absorptionArea / (8.0 * kPi * f * volume);
}

// Pure-tone attenuation of sound in air, ISO 9613-1:1993, eqs. (3) to (5), at the
// reference pressure 101.325 kPa: relaxation frequencies of oxygen and nitrogen from the
// molar concentration of water vapour h (%), then classical and relaxation absorption.
double airAttenuation(double f, double celsius, double relativeHumidity) {
  if (!(f > 0.0))
    return 0.0;
  constexpr double t0 = 293.15, t01 = 273.16;
  const double t = celsius + 273.15;
  const double h = relativeHumidity * std::pow(10.0, -6.8346 * std::pow(t01 / t, 1.261) + 4.6151);
  const double frO = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
  const double frN = std::pow(t / t0, -0.5) * (9.0 + 280.0 * h * std::exp(-4.170 * (std::pow(t / t0, -1.0 / 3.0) - 1.0)));
  const double f2 = f * f;
  return 8.686 * f2 *
         (1.84e-11 * std::sqrt(t / t0) +
          std::pow(t / t0, -2.5) * (0.01275 * std::exp(-2239.1 / t) / (frO + f2 / frO) +
                                    0.1068 * std::exp(-3352.0 / t) / (frN + f2 / frN)));
}

double airLossFactor(double f, double celsius, double relativeHumidity) {
  if (!(f > 0.0))
    return 0.0;
  // Power attenuation m in 1/m (alpha = 10 log10(e) m), absorption area 4 m V (Kuttruff,
  // "Room Acoustics", eq. 5.29), so eta = c0 4 m V / (8 pi f V) = c0 m / (2 pi f). The speed
  // of sound stays kSoundSpeed, the client's: the air's state enters through m only.
  const double m = airAttenuation(f, celsius, relativeHumidity) / (10.0 * std::log10(std::exp(1.0)));
  return kSoundSpeed * m / (2.0 * kPi * f);
}

// Lyon & DeJong, eq. (10.3.5); Fahy & Gardonio, eq. (6.18): eta = rho0 c0 sigma / (omega m'').
double radiationLossFactor(double f, double surfaceMass, double sigma) {
  if (!(f > 0.0) || !(surfaceMass > 0.0))
    return 0.0;
  return kAirDensity * kSoundSpeed * sigma / (omegaOf(f) * surfaceMass);
}

// Mass law of a limp panel at incidence theta, tau(theta) = 1 / (1 + a^2 cos^2 theta) with
// a = omega m'' / (2 rho0 c0) (Fahy & Gardonio, "Sound and Structural Vibration", 2nd ed.,
// sec. 5.4), averaged over a diffuse field with Paris' weighting sin(2 theta) (Kuttruff,
// "Room Acoustics", sec. 2.5) up to the 78 degrees of field incidence (London, J. Res.
// Natl. Bur. Stand. 44, 1950). With u = cos^2 theta the integral is closed:
//   tau = ln((1 + a^2) / (1 + a^2 cos^2 78deg)) / (a^2 sin^2 78deg),
// which tends to the normal-incidence TL - 5.2 dB for heavy panels. Crocker & Price
// (J. Sound Vib. 9, 1969) keep this non-resonant path at every frequency, beside the
// resonant path through the plate subsystem.
double massLawTransmission(double f, double surfaceMass) {
  const double a = omegaOf(f) * surfaceMass / (2.0 * kAirDensity * kSoundSpeed);
  if (!(a > 0.0))
    return 1.0;
  const double limit = kFieldIncidenceLimitDegrees * kPi / 180.0;
  const double c = std::cos(limit), s = std::sin(limit), a2 = a * a;
  return (std::log1p(a2) - std::log1p(a2 * c * c)) / (a2 * s * s);
}

// Power into room 2 over the power incident on the plate from room 1, when the plate
// is driven by room 1: omega eta_p2 E_p / (c0 E_1 S / (4 V1)) with E_p = eta_1p E_1 / eta_p
// (Crocker & Price 1969, eq. 23; Lyon & DeJong, sec. 10.5).
double resonantTransmission(double f, double sourceVolume, double area, double etaSourceToPlate,
                            double etaPlateToReceiver, double plateTotalLoss) {
  if (!(f > 0.0) || !(area > 0.0) || !(plateTotalLoss > 0.0))
    return 0.0;
  return 4.0 * omegaOf(f) * sourceVolume * etaSourceToPlate * etaPlateToReceiver /
         (kSoundSpeed * area * plateTotalLoss);
}

// The power c0 w S / 4 incident on the area, times tau, leaves the room (Lyon & DeJong,
// eq. 10.4.6), with w the diffuse-field energy density away from the walls, E / V_d
// (Waterhouse 1955): eta = c0 S tau / (8 pi f V_d). Since n = 4 pi f^2 V_d / c0^3,
// n eta = f S tau / (2 c0^2) whichever room sends, so one rule gives both ways and obeys
// n_1 eta_12 = n_2 eta_21. Between two rooms with room 1 driven and nothing else coupled,
//   L1 - L2 = 10 log10((A2 + S tau V2 / V_d2) / (S tau)) + 10 log10(V_d1 / V1),
// the laboratory relation plus the Waterhouse term of the sending room.
double roomTransmissionLossFactor(double f, double volume, double surfaceArea, double area, double tau) {
  if (!(f > 0.0) || !(volume > 0.0))
    return 0.0;
  return kSoundSpeed * area * tau / (8.0 * kPi * f * diffuseFieldVolume(f, volume, surfaceArea));
}

// Cremer, Heckl & Petersson, sec. 5.4.1 (corner without in-plane motion, normal incidence):
// tau = 2 / (psi^(1/2) + psi^(-1/2))^2 = 2 psi / (1 + psi)^2, which for plates of one
// material is the familiar 2 / (chi^(5/4) + chi^(-5/4))^2 with chi = h2 / h1.
double cornerTransmission(double psi) {
  if (!(psi > 0.0))
    return 0.0;
  return 2.0 * psi / ((1.0 + psi) * (1.0 + psi));
}

// Diffuse-field transmission across the corner, tau_12 = int_0^pi/2 tau(theta) cos(theta) dtheta
// (the average a line-junction CLF takes: Lyon & DeJong, sec. 10.2; Cremer, Heckl & Petersson,
// sec. 5.4). For a wave incident at theta the trace wavenumber q = k1 sin(theta) is kept;
// with k_ix = (k_i^2 - q^2)^(1/2), kappa_i = (k_i^2 + q^2)^(1/2) and a = D2 k2^2 / (D1 k1^2),
// a pinned corner (no translation, continuous slope, equal moments) transmits
//   tau(theta) = 4 a k1x k2x / ((kappa2 + a kappa1)^2 + (k2x + a k1x)^2),
// which at normal incidence is 2 psi / (1 + psi)^2; for equal plates tau(theta) =
// cos^2(theta) / 2, whose average is 1/3 (against 1/2 at normal incidence). Beyond the
// critical angle (q > k2) nothing is transmitted.
double diffuseCornerTransmission(double k1, double stiffness1, double k2, double stiffness2) {
  if (!(k1 > 0.0) || !(k2 > 0.0) || !(stiffness1 > 0.0) || !(stiffness2 > 0.0))
    return 0.0;
  const double a = stiffness2 * k2 * k2 / (stiffness1 * k1 * k1);
  // Midpoint rule in phi with theta = thetaMax sin(phi): the substitution smooths the
  // square-root edge at the critical angle, so 48 points give about 1e-10.
  const double thetaMax = k2 < k1 ? std::asin(k2 / k1) : 0.5 * kPi;
  constexpr int steps = 48;
  const double dPhi = 0.5 * kPi / steps;
  double sum = 0.0;
  for (int i = 0; i < steps; ++i) {
    const double phi = (i + 0.5) * dPhi;
    const double theta = thetaMax * std::sin(phi);
    const double q = k1 * std::sin(theta);
    const double k1x = k1 * std::cos(theta), k2x = std::sqrt(std::max(0.0, k2 * k2 - q * q));
    const double kappa1 = std::sqrt(k1 * k1 + q * q), kappa2 = std::sqrt(k2 * k2 + q * q);
    const double re = kappa2 + a * kappa1, im = k2x + a * k1x;
    sum += 4.0 * a * k1x * k2x / (re * re + im * im) * std::cos(theta) * thetaMax * std::cos(phi);
  }
  return sum * dPhi;
}

double bendingWavenumber(double f, double surfaceMass, double stiffness) {
  const double w = omegaOf(f);
  return std::pow(w * w * surfaceMass / stiffness, 0.25);
}

// Lyon & DeJong, eq. (10.2.3): eta_12 = c_g1 L tau_12 / (pi omega S1), c_g1 = 2 c_B1
// (Cremer, Heckl & Petersson, eq. 3.110).
double lineJunctionLossFactor(double f, double length, double area1, double surfaceMass1,
                              double stiffness1, double tau) {
  if (!(f > 0.0) || !(area1 > 0.0))
    return 0.0;
  const double w = omegaOf(f);
  const double cb = w / bendingWavenumber(f, surfaceMass1, stiffness1);
  return 2.0 * cb * length * tau / (kPi * w * area1);
}

// Gomperts & Kihlman (Acustica 18, 1967) give for diffuse incidence on a slit of width w
// and depth d, with K = k w, n = d / w and the end correction e:
//   tau = 8 K cos^2(K e) / D,
// the power through the slit over the power incident on its area w L (it exceeds 1 near
// the slit's resonances). The client's formula returns tau c0 / (4 omega), the factor that
// turns an area into a room CLF (c0 S tau / (4 omega V)); the modeller needs the plain
// coefficient, so that factor is taken out again here.
double slitTransmission(double omega, double depth, double width, double flowResistance) {
  if (!(omega > 0.0))
    return 0.0;
  return CalcSlitTransmission(omega, 1.0, depth, width, flowResistance) * 4.0 * omega / kSoundSpeed;
}

} // namespace hbx::phys
