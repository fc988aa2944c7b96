#include "platform/elements/CVmCavity2Func.h"

#include <stdexcept>

#include "platform/elements/ElementIo.h"

namespace {
constexpr std::uint8_t kVersion = 1;

int CheckCavity(int which)
{
    if (which != 0 && which != 1)
        throw std::out_of_range("CVmCavity2Func: cavity " + std::to_string(which) + " of 2");
    return which;
}
}  // namespace

CVmCavity2Func::CVmCavity2Func(std::string name, std::string cavityA, std::string cavityB,
                               const CVmSubsystemTable& table, int count, CMElement* parent, int type)
    : CVmUnfixVecFunc(std::move(name), table, count, parent, type), cavity_{std::move(cavityA), std::move(cavityB)}
{
}

std::unique_ptr<CMElement> CVmCavity2Func::Clone() const
{
    return std::unique_ptr<CMElement>(new CVmCavity2Func(*this));
}

const std::string& CVmCavity2Func::GetCavity(int which) const { return cavity_[CheckCavity(which)]; }

void CVmCavity2Func::SetCavity(int which, std::string name) { cavity_[CheckCavity(which)] = std::move(name); }

void CVmCavity2Func::SetCavities(std::string cavityA, std::string cavityB)
{
    cavity_[0] = std::move(cavityA);
    cavity_[1] = std::move(cavityB);
}

void CVmCavity2Func::Serialize(archive::Archive& ar)
{
    if (ar.IsStoring()) {
        elements::io::WriteVersion(ar, kVersion);
        ar << cavity_[0] << cavity_[1];
    } else {
        elements::io::ReadVersion(ar, kClassName, kVersion);
        cavity_[0] = ar.ReadString();
        cavity_[1] = ar.ReadString();
    }
    CVmUnfixVecFunc::Serialize(ar);
}
