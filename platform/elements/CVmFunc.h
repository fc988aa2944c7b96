#pragma once
// A scalar function of frequency: one value per band.

#include "platform/elements/CVmFuncElement.h"

class CVmFunc : public CVmFuncElement {
public:
    static constexpr const char* kClassName = "CVmFunc";

    CVmFunc() = default;
    CVmFunc(std::string name, int count, CMElement* parent = nullptr, int type = 0);

    double DataValue(int i) const { return Cell(i, 0); }
    double& DataValue(int i) { return Cell(i, 0); }
    // New point count; values and x values become 0.
    void Reset(int count) { Reshape(count, 1); }

    std::string_view ClassName() const override { return kClassName; }
    void Serialize(archive::Archive& ar) override;

protected:
    CVmFunc(const CVmFunc&) = default;
    std::unique_ptr<CMElement> Clone() const override;
    int ExpectedWidth() const override { return 1; }
};
