#pragma once
// The ST(In)-panel TL window's document (template 119): the transmission
// loss from one structure-borne input plate into one parts group, one curve
// per process slot (CTRELVACalc::CalcStTl), shown by the TL window's views.
// The curves are one-row functions the document owns, so the TL views read
// row 0; their lowest and highest values give the graph's y range. The two
// keys are set by the window operation (CTRELVAApp::OpenStTlDataWindow).

#include "windows/results/CTLDataGraphDoc.h"

#include <array>
#include <memory>

class CVmUnfixVecFunc;

class CStTlDataGraphDoc : public CTLDataGraphDoc, public CStTlDataKeys {
public:
    CStTlDataGraphDoc();
    ~CStTlDataGraphDoc() override;

    // The slots, then, once both keys are set, every filled slot's curve.
    void RefreshData() override;
    // "ST(In)-Panel TL[<plate>]" over the group's name; the caption
    // "ST(In)-Panel TL[<plate>(<group>)]".
    QString GetGraphTitle() override;
    QString GetGraphSubTitle() override;
    QString GetTitleText() override;
    // The heading, the group's id and name and the plate, then the TL
    // window's band table. The slots are reloaded first: a case deleted since
    // the last refresh is not read.
    void WriteText(archive::Archive& ar) override;
    // 10 * trunc(tlMin / 10 - 1): the multiple of ten below the lowest value.
    double GetYMin() const override;

    double GetTlMin() const { return tlMin; }

private:
    QString PlateName() const;
    QString GroupName() const;
    // The slot's curve, made on first use, emptied and named after the pair.
    CVmUnfixVecFunc& PrepareCurve(int slot);

    std::array<std::unique_ptr<CVmUnfixVecFunc>, 5> owned;
};
