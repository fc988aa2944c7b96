// The total result (template 1446): a modeless tool dialog that shows how
// much a process changes the SPL at the project's target cavity against a
// reference (the Base), band by band, weighted over every input-power
// configuration and HBX project, or for one configuration, one HBX project,
// or one configuration in one HBX project. It draws the difference spectrum
// as one line over frequency, shows the largest and smallest difference with
// their frequencies and copies the spectrum to the clipboard as text.
// Nothing is stored in the project.
#pragma once

#include "dialogs/ToolDialog.h"

#include <memory>
#include <vector>

class CProcess;
class CTRELVAProject;
class QComboBox;

namespace graph {
class GraphControl;
}

namespace dialogs {

class CDlgTotalResult : public ToolDialog, public SingleInstance<CDlgTotalResult> {
    Q_OBJECT
public:
    enum Mode { kAll = 0, kConfig = 1, kProject = 2, kConfigAndProject = 3 };

    explicit CDlgTotalResult(QWidget* owner);
    ~CDlgTotalResult() override;

    // The open dialog unchanged (no new data, no new owner), or a new one over
    // the owner showing mode 0 of the pair.
    static CDlgTotalResult* OpenDialog(CProcess* reference, CProcess* process, QWidget* owner);

    // A new pair: back to mode 0, computed.
    void SetData(CProcess* reference, CProcess* process);

    int GetMode() const { return m_Mode; }
    const std::vector<double>& Spectrum() const { return m_Spectrum; }
    const std::vector<double>& Frequencies() const { return m_Frequencies; }
    graph::GraphControl* Graph() const { return m_pGraph.get(); }
    // The text CopyToClipboard puts on the clipboard.
    QString ClipboardText() const;
    // Makes the clipboard unavailable (tests of message 2114).
    static void SetClipboardFailsForTesting(bool fails);

    // The user's choices (public for the tests: the combo boxes run the same).
    void OnModeChange(int position);
    void OnSelect1(int position);
    void OnSelect2(int position);
    void OnEditCopy();

protected:
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    std::vector<int> FilledLabels() const override;
    void CloseSelf() override { CloseDialog(); }
    void OnOK() override { CloseDialog(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowModeControls();
    void FillSelectionCombo();
    void FillConfigCombo();
    void FillProjectCombo();
    void FillProjectsOfConfig(const std::string& configName);
    void CalcTotal();
    void CalcForConfig(int position);
    void CalcForProject(int position);
    void CalcForConfigAndProject(int configPosition, int projectPosition);
    void UpdateMinMax();
    void ClearReadouts();
    void UpdateGraph();
    void ShowProcessName();
    QString GetVisibleComboText(int id) const;
    int ItemData(int comboId, int position) const;
    // Both processes are still in the project (a deleted case closes the dialog).
    bool CheckProcessesAlive();
    bool IsAlive(CProcess* process, int number) const;

    QComboBox* Combo(int id) const;

    CTRELVAProject* m_pProject = nullptr;
    CProcess* m_pReference = nullptr;
    CProcess* m_pProcess = nullptr;
    int m_ReferenceNumber = 0, m_ProcessNumber = 0;
    int m_Mode = kAll;
    std::vector<double> m_Frequencies;
    std::vector<double> m_Spectrum;
    std::unique_ptr<graph::GraphControl> m_pGraph;
};

}  // namespace dialogs
