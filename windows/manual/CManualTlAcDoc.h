#pragma once
// The manual TL/AC editor's document (template 113): the curves of one
// manual case (kind 107, or 110 for a case edited by its IL) for the chosen
// parts group, cavity, leak and ST(In) plate, beside those of Base and of the
// case's parent. It derives the averaged curves the editor shows, writes a
// dragged, typed or pasted value back into the case, smooths a curve, keeps
// one undo list per curve kind, and runs the case through the engine
// (Calculate) and marks it calculated (Apply).
//
// The document is bound to the manual case that was current when it was
// made. Whatever becomes current later (Base, an automatic case), the editor
// never writes into it: while slot 1 holds another case, or once the case is
// calculated, every setter, smoothing and undo refuses and Calculate and
// Apply are off.

#include "shell/CTRELVADataDoc.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CMElement;
class CProcess;
class CVmFunc;
class CVmFuncElement;
class CVmUnfixVecFunc;
class CTRELVADoc;

// The quantity of a row of the editor; each graph view holds one, and the
// undo lists, the moving average and the setters are keyed by it.
enum ManualKind : int {
    MANUAL_AC = 0,
    MANUAL_TL = 1,
    MANUAL_IL = 2,
    MANUAL_LEAK = 3,
    MANUAL_STTL = 4,
    MANUAL_PANEL = 5,
    MANUAL_SIP = 6,
    MANUAL_KIND_COUNT = 7,
};

class CManualTlAcDoc : public CTRELVADataDoc {
public:
    using Value = std::optional<double>;

    CManualTlAcDoc();
    ~CManualTlAcDoc() override;

    // The slots, then each filled slot's TL, AC, IL (computed when the case
    // has none) and leak-width functions and the members of the selection.
    void RefreshData() override;
    // The window keeps the title it was opened with.
    QString GetTitleText() override { return GetTitle(); }

    // ---- selection (the caller broadcasts hint 9216 afterwards) ----
    void SelectPartsGroup(int group);
    void SelectCavity(int cavity);
    void SelectLeak(int leak);
    void SelectPanel(int plate);
    int GetPartsGroup() const { return group_; }
    int GetCavity() const { return cavity_; }
    int GetLeak() const { return leak_; }
    int GetPanel() const { return panel_; }

    // ---- the edited case ----
    // The manual case the document was made for (null when it was made
    // while no manual case was current).
    CProcess* GetManualProcess() const { return manual_; }
    // The edited case is the given one or lies below it.
    bool IsBoundToCase(const CProcess& doomed) const override;
    // Whether the case may be changed now: it is still the current case
    // (slot 1), is not calculated, and no calculation runs.
    bool IsEditable() const;
    bool IsComputed() const { return computed_ != 0; }
    // Whether a calculation (or an IL computation) pumps events right now.
    bool IsBusy() const { return busy_; }

    // ---- values of a kind (views read these) ----
    // Whether the kind has what it needs to be shown (its selections).
    bool IsKindShown(int kind) const;
    // The value of a kind for a slot at a band; nothing where it cannot be
    // formed (no function, no selection, no member of the cavity).
    Value GetValue(int kind, int slot, int band) const;
    // Stores a value of a kind into the edited case (slot 1). False when
    // refused: not editable, a missing selection or function, a value that
    // is not finite or that the kind cannot take.
    bool SetValue(int kind, int band, double value);

    Value GetACAverage(int slot, int band) const;
    Value GetILAverage(int slot, int band) const;
    double GetAreaWeightedValue(int band, const CVmUnfixVecFunc& ac) const;
    bool SetACAverage(int slot, int band, double value);
    bool SetILAverage(int slot, int band, double value);
    bool SetTlValue(int slot, int band, double value);
    bool SetLeakValue(int slot, int band, double value);
    bool SetStTlValue(int slot, int band, double value);
    bool SetPanelValue(int slot, int band, double value);
    bool SetSipValue(int slot, int band, double value);
    CVmUnfixVecFunc* GetPlateIdlf(int slot) const;
    const CVmFunc* GetStTlCurve(int slot) const { return Slot(slot) ? stTl_[slot].get() : nullptr; }
    const CVmFunc* GetPanelCurve(int slot) const { return Slot(slot) ? panelCurve_[slot].get() : nullptr; }
    CVmUnfixVecFunc* GetTlFunction(int slot) const { return Slot(slot) ? tl_[slot] : nullptr; }
    CVmUnfixVecFunc* GetLeakFunction(int slot) const { return Slot(slot) ? leakWidth_[slot] : nullptr; }
    bool IsPanelSubsystem(int plate) const;
    void RecalcStTl();
    void RecalcPanelDissipation();

    // ---- smoothing and undo ----
    // Snapshot, the kind's moving average over the bands (window 3), hint
    // 9216; an average that changes no value stores nothing and leaves the
    // calculation valid.
    void ApplyMovingAverage(int kind);
    void PushUndo(int kind);
    // Drops the last snapshot of a kind without restoring it (a drag whose
    // value was refused).
    void DropUndo(int kind);
    void Undo(int kind);
    void ClearUndo();
    int GetUndoCount(int kind) const;

    // ---- calculation ----
    // Runs the case through the engine and the modeller, saves the project:
    // 1, or 0 after a failed run (2151) or a failed save.
    int Calculate();
    // Marks the case calculated and saves the project; false (the case left
    // as it was) when the save failed.
    bool Apply();
    // Refused while a calculation runs; after a successful Calculate
    // without Apply, question 2167 (Yes: Apply).
    bool CanCloseFrame(framework::ChildFrame* frame) override;

    // The main project document (null without one).
    static CTRELVADoc* MainDocument();

private:
    // A snapshot of a kind: copies of the functions it edits, each with the
    // value column to restore (-1: every column).
    struct SnapshotItem {
        int target;
        int column;
        std::unique_ptr<CMElement> copy;
    };
    using Snapshot = std::vector<SnapshotItem>;

    bool Slot(int slot) const { return slot >= 0 && slot < 5 && processes[slot] != nullptr; }
    CProcess* Edited(int slot) const;
    CVmFuncElement* UndoTarget(int target) const;
    void LoadFunctions();
    // The columns of the members in a function of the slot, looked up by name.
    std::vector<int> MemberColumns(const CVmUnfixVecFunc& f) const;
    void AfterEdit();
    // Each smooths the kind's curve and stores the bands it changes; whether
    // anything was stored.
    bool SmoothKind(int kind);
    static bool SmoothLinear(int bands, const std::function<Value(int)>& get, const std::function<bool(int, double)>& set);
    static bool SmoothLog(int bands, const std::function<Value(int)>& get, const std::function<bool(int, double)>& set);
    bool StoreStTlRatio(CVmFunc& curve, CVmUnfixVecFunc& coupling, int band, double value);
    bool StorePanelRatio(CVmFunc& curve, CVmUnfixVecFunc& idlf, int band, double value);
    int BandCount() const;

    std::array<CVmUnfixVecFunc*, 5> tl_{};
    std::array<CVmUnfixVecFunc*, 5> ac_{};
    std::array<CVmUnfixVecFunc*, 5> il_{};
    std::array<CVmUnfixVecFunc*, 5> leakWidth_{};
    std::array<std::unique_ptr<CVmFunc>, 5> stTl_;
    std::array<std::unique_ptr<CVmFunc>, 5> panelCurve_;
    int group_ = -1;
    int cavity_ = -1;
    int leak_ = -1;
    int panel_ = -1;
    int computed_ = 0;
    // The member plates of the group that the edited case's AC function
    // knows, their areas and the total.
    std::vector<int> members_;
    std::vector<double> memberAreas_;
    double totalArea_ = 0.0;
    std::vector<int> connected_;
    std::array<std::vector<Snapshot>, MANUAL_KIND_COUNT> undo_;
    CProcess* manual_ = nullptr;
    int manualNumber_ = -1;
    bool busy_ = false;
};
