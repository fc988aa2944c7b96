#pragma once
// The places where the dialogs and the interactive workflow plug into the
// shell. Each is an interface with a do-nothing default; the dialog folders
// and the workflow install their implementations at start (before
// CTRELVAApp::InitInstance) with the setters below. None is owned.

class CProcess;
class CTRELVADoc;
class QWidget;

namespace shell {

// The project-configuration dialogs (weights, parts groups, adjustment
// options, calculation parts) and the modeless tool dialogs the document,
// the project window and the main frame open.
class DialogServices {
public:
    virtual ~DialogServices() = default;

    // The weight configuration, modal: true when confirmed with OK.
    virtual bool EditWeightConfig(CTRELVADoc& doc) { (void)doc; return false; }
    // The parts-group editor, modeless, without owner (read-only as asked).
    virtual void OpenSetPartsGroup(CTRELVADoc& doc, bool readOnly) { (void)doc; (void)readOnly; }
    virtual void CloseSetPartsGroup() {}
    // The adjustment options, modal: true when confirmed with OK.
    virtual bool EditAdjOption(CTRELVADoc& doc) { (void)doc; return false; }
    // The calculation-parts dialog, modeless, without owner.
    virtual void OpenSelCalcParts(CTRELVADoc& doc) { (void)doc; }
    // The weight dialogs, modeless, for a weight process (null: the Base weights, editable).
    virtual void OpenPartsWeight(CProcess* process) { (void)process; }
    virtual void OpenLeakWeight(CProcess* process) { (void)process; }
    virtual void OpenTargetCavityWeight(CProcess* process) { (void)process; }
    virtual void OpenStPartsWeight(CProcess* process) { (void)process; }
    // The modified-parts list (main frame command 323) and its process.
    virtual void OpenModPartsList(QWidget* owner, CProcess* process) { (void)owner; (void)process; }
    // Gives an open modified-parts list the current process (nothing when closed).
    virtual void SetModPartsListProcess(CProcess* process) { (void)process; }
    // The total-result dialog of the Base and a process.
    virtual void OpenTotalResult(QWidget* owner, CProcess* base, CProcess* process)
    {
        (void)owner; (void)base; (void)process;
    }
    // The averaging-method dialog, modal over the owner (a result window's
    // frame): true when it was confirmed with OK and has stored the averaging
    // matrix and the shown input kinds; the caller then refreshes the open
    // documents.
    virtual bool ChooseAveragingMethod(QWidget* owner) { (void)owner; return false; }
    // The TL/AC modification import under a process: one calculated manual
    // case per sheet of the workbook the user picks; 1 when every sheet was
    // read and calculated, 0 when it failed, CProjectManager::kDeclined when
    // the user stopped it before any case was made (no failure). The caller
    // saves and reports.
    virtual int ImportTlAcModifications(CTRELVADoc& doc, CProcess* parent) { (void)doc; (void)parent; return 0; }
    // The averaging-method dialog (the averaging matrix and the input-kind
    // filters of the main document's project), modal with the calling frame
    // as parent: true when confirmed with OK, after it has stored its values
    // in the project. Until a dialog is installed nothing is edited.
    virtual bool EditAveMethod(QWidget* parent) { return ChooseAveragingMethod(parent); }
    // Closes every modeless tool dialog: the project they show is going away.
    virtual void CloseAllToolDialogs() {}
    // The project is about to close: open tool dialogs holding changes not
    // applied yet ask whether to apply them; false when the user kept them
    // open (Cancel) or applying them was refused.
    virtual bool SettleToolDialogs() { return true; }
    // The language in force has changed: open tool dialogs take its texts.
    virtual void RetranslateToolDialogs() {}
    // A case (with its descendants) is about to be deleted: dialogs that show
    // it close or turn to another case. The default closes every tool dialog.
    virtual void OnProcessDeleting(CProcess& process)
    {
        (void)process;
        CloseAllToolDialogs();
    }
};

// The interactive workflow: start-up checks and the dialogs that configure a project.
class WorkflowHooks {
public:
    virtual ~WorkflowHooks() = default;
    // Start-up steps of an interactive start, after the main window is shown.
    virtual void CheckProductVersions() {}
    virtual void AutoCheckLatestVersion() {}
    virtual void ShowStartDialog(QWidget* parent) { (void)parent; }
    // The project configuration of a new project (stage 10) and the
    // reconfiguration; the results are the document's NewProject's.
    virtual int NewProject(CTRELVADoc& doc) { (void)doc; return 0; }
    virtual void ReconfigureProject(CTRELVADoc& doc) { (void)doc; }
    // The step dialogs of the workflow bar, anchored at their button: the
    // choice between the per-part TL/AC (2) and TL/damping (1) windows, 0 for
    // none; and the weighting steps of a process.
    virtual int ChooseAcStType(QWidget* anchor) { (void)anchor; return 0; }
    virtual void ShowPartsWeightWizard(QWidget* anchor, CProcess* process) { (void)anchor; (void)process; }
    // The project window's steps: the weighting step dialog and the TL/AC
    // modification import under a process (as DialogServices says). The
    // default hands the import to the dialog services, which hold it.
    virtual int ImportTlAcModifications(CTRELVADoc& doc, CProcess* parent);
};

void SetDialogServices(DialogServices* services);
DialogServices& Dialogs();
void SetWorkflowHooks(WorkflowHooks* hooks);
WorkflowHooks& Workflow();

}  // namespace shell
