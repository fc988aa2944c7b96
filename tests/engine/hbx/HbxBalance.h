#pragma once
// The band power balance of an in-memory HSEA model, as the band workers
// solve it: per source subsystem the band's matrix with the global CLFs of
// the source's group, solved for a unit input, weighted by the source's
// input power; SPL from the target cavity's modal energy (Lyon & DeJong,
// "Theory and Application of SEA", 2nd ed., eq. 3.5.5: p^2 = rho c^2 E / V).

#include <string>

class CHSEAModelData;
class CTRELVAProject;
class CVmVecFunc;

namespace hbxtest {

// SPL in dB re 2e-5 Pa at the cavity "<target>-" of volume `volume` (m^3).
double BalanceSPL(const CHSEAModelData& data, const CVmVecFunc& power, int band, const std::string& target,
                  double volume, const CTRELVAProject* project);

}  // namespace hbxtest
