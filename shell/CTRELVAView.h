#pragma once
// The project window's form: the tree of calculation cases with their SPL
// change, status and comment, the band range with the selected case's SPL
// change against the Base, and the buttons that run the document's actions.
// It keeps the current case in step with the tree's selection and forwards
// the project-changed hint to the result windows.

#include "platform/framework/FormView.h"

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CTRELVAProject* Project() const;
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
    bool treeReady_ = false;
    bool filling_ = false;
};
