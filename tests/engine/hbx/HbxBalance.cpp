#include "HbxBalance.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/hbx/CHSEAModelData.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CCGMSolver.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "servers/hbx/PhysicalConstants.h"

namespace hbxtest {

double BalanceSPL(const CHSEAModelData& data, const CVmVecFunc& power, int band, const std::string& target,
                  double volume, const CTRELVAProject* project)
{
    const CVmSubsystemTable& table = data.GetSubsystemTable();
    const CVmMatFunc& eta = *data.GetEtaMatrix(1);
    const CVmVecFunc& density = *data.GetModalDensity(1);
    const int n = table.GetCount();
    const int row = table.GetIndex(target + "-");
    if (row < 0)
        throw std::invalid_argument("no target " + target);
    double energy = 0.0;
    for (int s = 0; s < power.GetSubsystemCount(); ++s) {
        const double p = power.DataValue(band, s);
        if (p == 0.0)
            continue;
        std::string group = power.GetSubsystem(s);
        CGfxUtil::RemoveWaveSign(group);
        std::vector<double> m(eta.GetDataPointer(band), eta.GetDataPointer(band) + n * n);
        data.ApplyGlobalClfs(m.data(), n, group, band, project);
        std::vector<double> rhs(static_cast<std::size_t>(n), 0.0), x(static_cast<std::size_t>(n), 0.0);
        rhs[static_cast<std::size_t>(table.GetIndex(power.GetSubsystem(s)))] = 1.0;
        CCGMSolver solver(n, m.data(), rhs.data(), x.data());
        if (!solver.Solve())
            throw std::runtime_error("singular band " + std::to_string(band));
        energy += x[static_cast<std::size_t>(row)] * p;
    }
    using namespace hbx::phys;
    const double rhoC2OverP02 = kSoundSpeed * kSoundSpeed * kAirDensity * (1.0 / (kReferencePressure * kReferencePressure));
    return 10.0 * std::log10(density.DataValue(band, row) * rhoC2OverP02 * energy / volume);
}

}  // namespace hbxtest
