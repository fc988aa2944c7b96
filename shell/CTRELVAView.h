#pragma once
// The project window's form: the tree of calculation cases with their SPL
// change, status and comment, the band range with the selected case's SPL
// change against the Base, and the buttons that run the document's actions.
// It keeps the current case in step with the tree's selection and forwards
// the project-changed hint to the result windows.

#include "platform/framework/Dialog.h"
#include "platform/framework/FormView.h"

#include <QPointer>

class CProcess;
class CTRELVADoc;
class CTRELVAProject;
class QTreeWidget;
class QTreeWidgetItem;

class CTRELVAView : public framework::FormView {
    Q_OBJECT
public:
    CTRELVAView();

    CTRELVADoc* GetDocument() const;
    void OnInitialUpdate() override;
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;

    void FillProcessTree();
    CProcess* GetSelectedProcess() const;
    void SelectTreeProcess();
    void UpdateModReadout();
    int BandFirst() const { return bandFirst_; }
    int BandLast() const { return bandLast_; }
    QTreeWidget* Tree() const;
    // Finds the tree item of a process number (null when not shown).
    QTreeWidgetItem* FindItem(int number) const;

    // Handlers (also run by tests as a user would through the buttons).
    void OnTreeSelChanged();
    void OnBandRangeChanged();
    void OnDeleteProcess();
    void OnCalculate();
    void OnExportModels();
    void OnTotalResult();
    void OnProjectConfig();
    void OnWeightConfig();
    void OnPartsGroup();
    void OnAdjOption();
    void OnTargetSpl();
    void OnSelectCalcParts();
    void OnPartsWeightWizard();
    void OnManualTlIl();
    void OnExcelTlAcMod();
    // Enabling and colours of the step buttons (no idle refresh: after each
    // update, step and click in the tree, and when a long operation starts
    // or ends: its buttons show disabled while it runs).
    void UpdateStepButtons();
    void OnProjectHeldChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CTRELVAProject* Project() const;
    // The current case after the user agreed (2168) to start a new case from
    // it; null when there is none or the user said no.
    CProcess* ConfirmNewCaseFromCurrent();
    void SetUpTree();
    void AddProcessItem(QTreeWidgetItem* parentItem, CProcess& process);
    QString GetProcessStatusText(const CProcess& process) const;
    void DeleteProcess();
    void ExportProcessModels();
    void MapCommands();
    void Layout(int cx, int cy);
    void ResetBandRange();

    CProcess* current_ = nullptr;
    int bandFirst_ = 0;
    int bandLast_ = 999;
    void UpdateStepButton(int stage, framework::CmdUI& ui, const QColor& atStage, const QColor& above);
    QPointer<QTreeWidget> connectedTree_;
    bool filling_ = false;
};

// The kind of a new manual case: TL of the parts (0) or IL of the cavities (1).
class CDlgSelManualTlIl : public framework::Dialog {
    Q_OBJECT
public:
    explicit CDlgSelManualTlIl(QWidget* parent = nullptr);
    QString prompt;
    int choice = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
