#pragma once
// The coupling of two cavities per band, split into contributions (one column
// per plate or per leak between them); GetTotal gives the pair's total CLF.

#include "platform/elements/CVmVecFunc.h"

class CVmCavity2Func : public CVmUnfixVecFunc {
public:
    static constexpr const char* kClassName = "CVmCavity2Func";

    CVmCavity2Func() = default;
    CVmCavity2Func(std::string name, std::string cavityA, std::string cavityB, const CVmSubsystemTable& table,
                   int count, CMElement* parent = nullptr, int type = 0);

    // Cavity 0 (A, the "from" cavity) or 1 (B); std::out_of_range otherwise.
    const std::string& GetCavity(int which) const;
    void SetCavity(int which, std::string name);
    void SetCavities(std::string cavityA, std::string cavityB);

    std::string_view ClassName() const override { return kClassName; }
    void Serialize(archive::Archive& ar) override;

protected:
    CVmCavity2Func(const CVmCavity2Func&) = default;
    std::unique_ptr<CMElement> Clone() const override;

private:
    std::string cavity_[2];
};
