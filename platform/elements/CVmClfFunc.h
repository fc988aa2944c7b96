#pragma once
// A coupling loss factor between two subsystems: column 0 holds the CLF from
// subsystem 0 to subsystem 1, column 1 the CLF from subsystem 1 to subsystem 0;
// the columns are named by the two subsystems.

#include "platform/elements/CVmVecFunc.h"

class CVmClfFunc : public CVmVecFunc {
public:
    static constexpr const char* kClassName = "CVmClfFunc";

    CVmClfFunc();
    CVmClfFunc(std::string name, std::string from, std::string to, int count, CMElement* parent = nullptr,
               int type = 0);

    // Reads one CLF function of the HSEA text: its line "CLF from to points"
    // (points must equal this function's) and the point lines; the two names
    // become the subsystems. Returns false, with the line pushed back, when
    // the next line is not a CLF line (or at the end); throws
    // elements::TextFormatError on a damaged function.
    bool Import(elements::LineReader& in) override;

    std::string_view ClassName() const override { return kClassName; }
    void Serialize(archive::Archive& ar) override;

protected:
    CVmClfFunc(const CVmClfFunc&) = default;
    std::unique_ptr<CMElement> Clone() const override;
};
