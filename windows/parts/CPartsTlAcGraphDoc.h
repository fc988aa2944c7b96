#pragma once
// The document of the two per-part windows (templates 112 and 118): every
// part of the project compared over a band range. For each process slot it
// holds the band average of seven quantities, one value per row:
//
//   quantity            rows                                           engine
//   TL                  every parts group                              GetBandAverageTl (energy mean)
//   AC, IL              every AC entry (shown: the absorbing entries)  GetBandAverageAc / GetBandAverageIl
//   leak TL             the leak list (leak, the group it is listed in) CalcLeakTl
//   ST(In)-panel TL     the (input plate, parts group) pairs           GetBandAverageStTl
//   ST(In) dissipation  the input plates                               GetBandAverageSipDlf
//   panel dissipation   every parts group                              GetBandAveragePanelDlf
//
// The lists (leaks, pairs, input plates, the absorbing entries) are fetched
// again in every Calculate and each array is sized to its rows before the
// engine fills it, so after the parts groups were edited the rows, labels and
// values agree. The views and the text read only these lists and arrays.
// Values that cannot be formed (no function, -307, a non-finite average) are
// missing: an empty cell, a gap in the graph, an empty text field.

#include "windows/parts/CPartsDoc.h"
#include "windows/base/ResultCurves.h"

#include <array>
#include <string>
#include <vector>

namespace windows {

enum class PartsQuantity { Tl, Ac, Il, Leak, StTl, Sip, Panel };
inline constexpr int kPartsQuantityCount = 7;

}  // namespace windows

class CPartsTlAcGraphDoc : public CPartsDoc {
public:
    using Quantity = windows::PartsQuantity;
    // How the text compares: Base alone; Base, the case and its difference;
    // a manual case beside its parent.
    enum class TextLayout { BaseOnly, OneProcess, TwoProcesses };

    // The project's active band range (every band when it is empty), computed.
    CPartsTlAcGraphDoc();

    // The caption stays the window title it was opened with.
    QString GetTitleText() override { return GetTitle(); }
    // The slots reloaded, then Calculate.
    void RefreshData() override;
    // The lists fetched again and every array of every filled slot computed.
    void Calculate();

    // Stores the range (every band when it is empty or leaves the bands),
    // computes and sends the project-changed hint to every view.
    void SetBandRange(int lower, int upper);

    // --- rows -------------------------------------------------------------------
    int RowCount(Quantity q) const;
    // A row's value in a slot; nothing when it cannot be had.
    windows::Value GetValue(Quantity q, int slot, int row) const;
    // The parts group a row belongs to (-1 for the input plates).
    int RowPart(Quantity q, int row) const;
    // The subsystem a row names beside its group: the cavity of an AC or IL
    // row, the plate of a leak, pair or input-plate row (-1 for the others).
    int RowSubsystem(Quantity q, int row) const;
    // The text of that subsystem: the cavity's or plate's name, a leak's
    // display name.
    std::string RowSubsystemName(Quantity q, int row) const;
    std::string PartId(int part) const;
    std::string PartName(int part) const;

    // The absorbing entry a position of the AC and IL rows shows.
    int GetEntry(int position) const;
    const std::vector<int>& GetLeakList() const { return leaks_; }
    const std::vector<int>& GetLeakParts() const { return leakParts_; }
    const std::vector<int>& GetInputPlates() const { return inputPlates_; }
    const std::vector<int>& GetPairPlates() const { return pairPlates_; }
    const std::vector<int>& GetPairParts() const { return pairParts_; }

    // Whether the current case takes leaks into account (none without a case).
    bool IncludesLeaks() const;
    TextLayout GetTextLayout() const;

    // --- text -------------------------------------------------------------------
    // The band-range line, then TL, AC, IL and (when the case includes leaks
    // and there are any) leak TL.
    void WriteTlAcText(archive::Archive& ar) const;
    // The band-range line and the TL section.
    void WriteTlText(archive::Archive& ar) const;

    // --- windows of one row -----------------------------------------------------
    void OpenRow(Quantity q, int row);
    void OpenTLData(int part);
    void OpenACData(int position);
    void OpenILData(int position);
    void OpenLeakData(int leak);
    void OpenStTlData(int part, int plate);
    void OpenPanelData(int part);
    void OpenSipData(int plate);

private:
    void FetchLists();
    void CalculateSlot(int slot);
    std::vector<double>& Values(Quantity q, int slot);
    const std::vector<double>& Values(Quantity q, int slot) const;
    void WriteBandRangeLine(archive::Archive& ar) const;
    void WriteSection(archive::Archive& ar, Quantity q, TextLayout layout) const;

    int partCount_ = 0;
    // [quantity][slot]: TL and panel by parts group, AC and IL by AC entry,
    // the others by position in their list.
    std::array<std::array<std::vector<double>, 5>, windows::kPartsQuantityCount> values_;
    std::vector<int> entries_;       // absorbing entries (indices into the entry lists)
    std::vector<int> entryParts_;    // per AC entry: parts group
    std::vector<int> entryCavities_; // per AC entry: cavity
    std::vector<int> leaks_, leakParts_;
    std::vector<int> pairPlates_, pairParts_;
    std::vector<int> inputPlates_;
};
