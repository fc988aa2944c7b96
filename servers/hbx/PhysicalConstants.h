#pragma once
// Physical constants and material data of the SEA modeller, named once here.

namespace hbx::phys {

inline constexpr double kPi = 3.14159265358979323846;

// Air at about 20 degC. The speed of sound and density match the values the
// band model of the client uses for its SPL conversion (343 m/s, 1.21 kg/m^3),
// so that the SPL computed here and there agree to the last digit.
inline constexpr double kSoundSpeed = 343.0;       // c0, m/s
inline constexpr double kAirDensity = 1.21;        // rho0, kg/m^3
inline constexpr double kReferencePressure = 2e-5; // p0, Pa (ISO 1683)

// Air of a model unless it says otherwise (ISO 9613-1 takes both): degC and % RH.
inline constexpr double kDefaultAirTemperature = 20.0;
inline constexpr double kDefaultAirHumidity = 50.0;

// The upper angle of field incidence, degrees (London, J. Res. Natl. Bur. Stand. 44, 1950).
inline constexpr double kFieldIncidenceLimitDegrees = 78.0;

// The cap on a plate's radiation efficiency (EN 12354-1:2000, Annex B).
inline constexpr double kMaxRadiationEfficiency = 2.0;

// Material data (Cremer, Heckl & Petersson, "Structure-Borne Sound", 3rd ed., Table 3.1;
// Beranek & Ver, "Noise and Vibration Control Engineering", 2nd ed., Table 11.1).
struct MaterialData {
  const char* name;
  double youngsModulus; // Pa
  double density;       // kg/m^3
  double poisson;       // -
  double lossFactor;    // internal (structural) loss factor, -
};

inline constexpr MaterialData kSteel{"Steel", 2.1e11, 7850.0, 0.30, 1e-3};
inline constexpr MaterialData kGlass{"Glass", 6.2e10, 2500.0, 0.24, 2e-3};
inline constexpr MaterialData kAluminium{"Aluminium", 7.0e10, 2700.0, 0.33, 1e-3};

} // namespace hbx::phys
