#pragma once
// SEA formulas of the modeller: modal densities, radiation, transmission and
// coupling loss factors. Every function takes SI units and the band centre
// frequency f in Hz; loss factors are dimensionless, modal densities in modes/Hz.

namespace hbx::phys {

// Flexural stiffness D = E h^3 / (12 (1 - nu^2)), N m.
double bendingStiffness(double youngsModulus, double thickness, double poisson);

// Modal density of a thin plate in bending, n(f) = (S/2) sqrt(m''/D), modes/Hz.
double plateModalDensity(double area, double surfaceMass, double stiffness);

// Critical (coincidence) frequency f_c = c0^2 / (2 pi) sqrt(m''/D), Hz.
double criticalFrequency(double surfaceMass, double stiffness);

// Radiation efficiency of a baffled, simply supported plate (one side): after
// Leppington, Broadbent & Heron (1982) below and at coincidence, 1 / sqrt(1 - f_c/f)
// above it, never more than 2 (EN 12354-1, Annex B).
double radiationEfficiency(double f, double fc, double area, double perimeter);

// Modal density of a room, n(f) = 4 pi f^2 V / c0^3 + pi f S / (2 c0^2), modes/Hz.
double cavityModalDensity(double f, double volume, double surfaceArea);

// The volume whose diffuse-field energy density, taken away from the boundaries, holds a
// room's whole energy: V + S lambda / 8 (Waterhouse 1955), m^3. The modal density is
// 4 pi f^2 / c0^3 times it.
double diffuseFieldVolume(double f, double volume, double surfaceArea);

// Loss factor of a room from an absorption area A = sum(alpha_k S_k),
// eta = c0 A / (8 pi f V).
double absorptionLossFactor(double f, double volume, double absorptionArea);

// Attenuation coefficient of sound in air, dB/m, at a temperature in degC and a
// relative humidity in % (ISO 9613-1).
double airAttenuation(double f, double celsius, double relativeHumidity);

// Loss factor of a room from air absorption at a temperature in degC and a relative
// humidity in %.
double airLossFactor(double f, double celsius, double relativeHumidity);

// Radiation loss factor of a plate into one adjacent fluid, eta = rho0 c0 sigma / (omega m'').
double radiationLossFactor(double f, double surfaceMass, double sigma);

// Non-resonant (mass-law) transmission coefficient of a limp panel, field incidence
// (diffuse field from 0 to 78 degrees).
double massLawTransmission(double f, double surfaceMass);

// Resonant transmission room 1 -> plate -> room 2 through a plate of area S, from
// the SEA couplings: tau = 4 omega V1 eta_1p eta_p2 / (c0 S eta_p), with eta_p the
// plate's total loss factor and V1 the source room's diffuse-field volume
// (Crocker & Price, J. Sound Vib. 9, 1969, eq. 23).
double resonantTransmission(double f, double sourceVolume, double area, double etaSourceToPlate,
                            double etaPlateToReceiver, double plateTotalLoss);

// CLF from a room of volume V and surface area S_room through an area S with
// transmission tau, eta = c0 S tau / (8 pi f V_d) with V_d its diffuse-field volume:
// n eta = f S tau / (2 c0^2) is the same seen from either room, so the CLF is reciprocal.
double roomTransmissionLossFactor(double f, double volume, double surfaceArea, double area, double tau);

// Bending-wave transmission coefficient across a right-angled corner of two plates
// whose rotational impedances D k differ by the ratio psi = D2 k2 / (D1 k1).
double cornerTransmission(double psi);

// Diffuse-field (angle-averaged) bending-wave transmission coefficient from plate 1 to
// plate 2 across a right-angled corner, from their bending wavenumbers and stiffnesses;
// obeys k1 tau_12 = k2 tau_21.
double diffuseCornerTransmission(double k1, double stiffness1, double k2, double stiffness2);

// Bending wavenumber k_B = (omega^2 m'' / D)^(1/4), 1/m.
double bendingWavenumber(double f, double surfaceMass, double stiffness);

// CLF of a line junction of length L from plate 1 (area S1), eta = c_g1 L tau / (pi omega S1).
double lineJunctionLossFactor(double f, double length, double area1, double surfaceMass1,
                              double stiffness1, double tau);

// The slit-leak transmission coefficient (dimensionless, over the slit's area) at
// angular frequency omega for a slit of depth d, width w and flow resistance R, from
// the client's own CalcSlitTransmission (Gomperts & Kihlman, Acustica 18, 1967), so
// that a leak's CLF here and the client's width ratios agree.
double slitTransmission(double omega, double depth, double width, double flowResistance);

} // namespace hbx::phys
