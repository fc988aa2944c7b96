#pragma once
// A small tree holding one element of every class of the element library,
// with values that a lossy or misaligned form would not give back.

#include <cmath>
#include <limits>
#include <memory>

#include "platform/elements/CMElement.h"
#include "platform/elements/CVmCavity2Func.h"
#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/CVmData.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace fixtures {

// Doubles whose bits a text or float round trip would change.
inline double Tricky(int k)
{
    static const double values[] = {
        3.141592653589793, -0.0, 1e-310 /* subnormal */, std::numeric_limits<double>::max(),
        0.1,               -2.5e-20, 308.0, -307.0};
    return values[k % 8] / (1.0 + k / 8);
}

template <class F>
void FillTricky(F& f)
{
    int k = 0;
    for (int i = 0; i < f.GetDataCount(); ++i) {
        f.DataIndex(i) = 100.0 * (i + 1) + 0.25;
        double* p = f.GetDataPointer(i);
        for (int c = 0; c < f.GetValueCount(); ++c)
            p[c] = Tricky(k++);
    }
}

// root "Model" (type 48)
//   CVmData "HSEA" (domain 3, 100..160 Hz: 3 bands, 2 subsystems)
//     CVmMatFunc (type 2) 2x2, CVmVecFunc (type 4)
//   CVmFunc "SPL", CVmUnfixVecFunc "TL" (type 99), CVmClfFunc "clf",
//   CVmCavity2Func "pair", CMElement "group" (type 70)
//     CVmClfFunc "inner"
inline std::unique_ptr<CMElement> MakeTree()
{
    auto root = std::make_unique<CMElement>("Model", nullptr, 48);
    const CVmSubsystemTable table{"Roof-F", "Cabin-"};

    auto* data = root->AddChild(std::make_unique<CVmData>("HSEA", nullptr, 47, 3, 100.0, 160.0));
    data->GetSubsystemTable() = table;
    FillTricky(*data->AddChild(std::make_unique<CVmMatFunc>("", table, 3, nullptr, CVmData::kEtaMatrixType)));
    FillTricky(*data->AddChild(std::make_unique<CVmVecFunc>("", table, 3, nullptr, CVmData::kModalDensityType)));

    FillTricky(*root->AddChild(std::make_unique<CVmFunc>("SPL", 3, nullptr, 98)));
    FillTricky(*root->AddChild(
        std::make_unique<CVmUnfixVecFunc>("TL", CVmSubsystemTable{"01 Dash", "02 Floor", "03 Roof"}, 3, nullptr, 99)));
    FillTricky(*root->AddChild(std::make_unique<CVmClfFunc>("clf", "Roof-F", "Cabin-", 3, nullptr, 36)));
    FillTricky(*root->AddChild(std::make_unique<CVmCavity2Func>(
        "pair", "Cabin", "Trunk", CVmSubsystemTable{"Shelf", "Shelf<gap>"}, 3, nullptr, 0)));
    auto* group = root->AddChild(std::make_unique<CMElement>("group", nullptr, 70));
    FillTricky(*group->AddChild(std::make_unique<CVmClfFunc>("inner", "A-F", "B-F", 3, nullptr, 36)));
    return root;
}

}  // namespace fixtures
