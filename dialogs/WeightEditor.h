// The frame of the four weight editors (template 1444): the grid on control
// 52501 with its font and cell styles, the edit mode (the project's Base
// weights, process null) and the read-only mode (a process's weights), the
// "f" rule, the normalisation of typed weights, and the commands they share:
// copy, paste, Excel round trip, text import and export, OK.
//
// An editor derives from WeightEditor (and SingleInstance of itself) and
// gives: SetupGrid, FillGrid, FillGridFromProcess, StoreGrid, OnGridSelect,
// the text import and export, its workbook and its title. It writes weight
// cells with WriteWeightCell and reads them back with ReadChangedWeight, so
// that a weight the user did not touch is never re-read from its two-decimal
// display (0.004 stays 0.004), while a cell whose edit the user finished is
// stored whatever it shows.
#pragma once

#include "dialogs/ToolDialog.h"
#include "platform/grid/GridView.h"

#include <QFont>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class CExcelWeightBook;
class CProcess;
class CTRELVAProject;

namespace dialogs {

// A typed weight: "f" stays; text that is no finite number reads 0; a
// negative value is 0. The value stored for a cell text.
double WeightOfText(const QString& text);
// "%.2f" of a weight.
QString FormatWeight(double value);

class WeightEditor : public ToolDialog {
    Q_OBJECT
public:
    WeightEditor(QWidget* owner, int titleId);
    ~WeightEditor() override;

    // Null: the Base weights, editable; a process: its weights, read-only.
    void SetProcess(CProcess* process);
    CProcess* GetProcess() const { return m_pProcess; }
    bool IsEditMode() const { return m_pProcess == nullptr; }
    grid::GridView& Grid() { return *m_pGrid; }
    CTRELVAProject* Project() const { return m_pProject; }

    // The commands (public for the tests' sake: a click runs the same).
    void OnEditCopy();
    virtual void OnEditPaste();
    void OnExcel();
    void OnImportText();
    void OnExportText();

    // A numbered button's command, as a click sends it.
    void RunCommand(int id) { OnCommand(id); }

    // Rebuilds the grid from the project: unlock, SetupGrid, fill, lock.
    void Rebuild();

    // Weights typed, pasted or toggled in the editable grid since its last fill.
    bool HasUnappliedChanges() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnFinalClose() override;
    void RetranslateTexts() override;
    void OnContentResized(const QSize& content) override;
    bool event(QEvent* event) override;

    virtual void SetupGrid() = 0;
    virtual void FillGrid() = 0;
    virtual void FillGridFromProcess() = 0;
    virtual void StoreGrid() = 0;
    virtual void OnGridSelect(int row, int col) = 0;
    virtual int ImportText() = 0;
    // `chosen` runs once the user chose the file, before it is written.
    virtual int ExportText(const std::function<void()>& chosen) = 0;
    virtual CExcelWeightBook& Workbook() = 0;
    // The column of the weight cells the typed-weight rule applies to.
    virtual bool IsWeightColumn(int col) const = 0;
    // After the controls exist (the leak editor names 1157, the others hide it).
    virtual void InitControls() {}
    // Just before the workbook is written (the parts editors hand it their rows).
    virtual void BeforeExport() {}
    // The texts the editor writes into its controls and its grid's heading
    // row, in the language in force: after the controls exist and the grid is
    // laid out, and again after a language switch.
    virtual void WriteControlTexts() {}
    virtual void WriteHeadings() {}
    // Whether control 1157, which marks rows ("Check All" in the leak
    // editor, the left/right mirror in the parts editors), shows in edit
    // mode: the target-cavity editor has no marks and keeps it hidden.
    virtual bool ShowsMarkControl() const { return true; }

    // The prepared styles (header, text, weight, check) and the grid font.
    void ApplyCommonLayout(int rows, int cols);
    grid::CellStyle m_HeaderStyle, m_TextStyle, m_WeightStyle, m_CheckStyle;
    QFont m_GridFont;

    // Writes a weight cell: "%.2f" of the value when flat, "f" otherwise, and
    // remembers the text written.
    void WriteWeightCell(int row, int col, bool flat, double value);
    // The weight to store for a weight cell: none for "f" and for a text the
    // fill wrote that nobody changed or finished editing.
    std::optional<double> ReadChangedWeight(int row, int col) const;
    // The weight a weight cell stands for: none for "f"; the value the fill
    // wrote while nobody changed its text; otherwise the typed text's value.
    std::optional<double> ReadWeight(int row, int col) const;
    // The entry number of a row (the integer of column 0; 0 when none).
    int EntryNumber(int row) const;
    // Covers columns 1 and 2 over rows first..last when they are two or more.
    void CoverGroupRows(int first, int last);
    // The covering of a group's consecutive rows while a fill writes them in
    // order: NextGroupRow before each row shown, EndGroupRuns after the last.
    void NextGroupRow(int gridRow, const std::string& groupId);
    void EndGroupRuns(int lastRow);
    // Covers what one group's run spans (the group columns 1 and 2 by default).
    virtual void CoverRun(int first, int last) { CoverGroupRows(first, last); }

    // Makes the data cells of columns first..last read-only (the read-only fills).
    void LockWeightColumns(int first, int last);

    // The process shown is still in the project (a deleted case closes the
    // editor: false then, and the editor is on its way out).
    bool CheckProcessAlive();

    CTRELVAProject* m_pProject = nullptr;
    CProcess* m_pProcess = nullptr;
    unsigned m_ProcessNumber = 0;
    grid::GridView* m_pGrid = nullptr;

private:
    void OnGridEndEdit(int row, int col);
    // Finishes an edit in progress and, when the user changed the grid since
    // its last fill (typed, pasted, toggled), stores it and fills it again.
    void StoreUserChanges();
    void UpdateModeControls();
    void DropEmptyTrailingRows();

    int m_TitleId;
    int m_RunStart = 1;
    std::string m_RunId;
    struct FilledWeight {
        QString text;
        double value = 0.0;
    };
    std::map<std::pair<int, int>, FilledWeight> m_Filled;
    bool m_GridChanged = false;
};

}  // namespace dialogs
