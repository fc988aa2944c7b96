#pragma once
// The per-part SPL window's document (template 106): every parts group's
// contribution to the level at the target cavity over a band range, for Base
// and the current case, and the parts sorted by their Base contribution. A
// contribution is the energy mean over the input-power configurations and
// HBX projects weighted by the averaging matrix, averaged over the bands of
// the range, in dB (-307 where there is none).
//
// The band range is the per-part documents' (CPartsDoc).

#include "windows/base/ResultCurves.h"
#include "windows/parts/CPartsDoc.h"

#include <array>
#include <string>
#include <vector>

struct TAG_PARTSGROUP;

class CPartsSPLGraphDoc : public CPartsDoc {
public:
    CPartsSPLGraphDoc();

    // The caption stays the window title it was opened with.
    QString GetTitleText() override { return GetTitle(); }
    // Why the window shows no level, when the averaging matrix gives none.
    QString GetGraphSubTitle() override { return windows::NoAveragingWeightNote(project); }
    // The slots, the contributions of Base and the current case, the order.
    void RefreshData() override;
    // "Parts Contribution (SPL)", the band range, the total and every part
    // in sorted order ("---" for a part without contribution that touches
    // the target cavity, no line for the others).
    void WriteText(archive::Archive& ar);

    // Stores the range (the full range when it is empty or leaves the
    // bands), recomputes and sends the project-changed hint to the views.
    void SetBandRange(int lower, int upper);

    void ComputeContributions(int slot);
    // The total level at the cavity over the range; -307 without the slot's process.
    double GetTotal(int slot) const;
    void SortParts();
    // The number of sorted parts whose Base contribution is at least 0 dB:
    // the parts the graph and the table show.
    int GetPositiveCount() const;
    // The parts-group index at a sorted position.
    int GetSortedPart(int position) const;
    // A part's contribution in a slot (-307 when there is none).
    double GetContribution(int slot, int part) const;
    // Whether one of the part's plates faces a cavity and one of its front or
    // back cavities is the target cavity (by exact name).
    int TouchesTargetCavity(const TAG_PARTSGROUP& part) const;
    // The power contribution window of a part (its parts-group index), or of the total (-1).
    void OpenPartContribution(int key);
    const std::string& GetCavityName() const { return cavityName; }

private:
    void WriteBaseOnly(archive::Archive& ar) const;
    void WriteOneProcess(archive::Archive& ar) const;

    std::array<std::vector<double>, 5> contributions;
    std::vector<int> sorted;
    std::string cavityName;
};
