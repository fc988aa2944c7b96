/*
 * Step dialogs that position themselves beside an anchor widget. CVmDlgWizard works out the spot
 * from a corner of the anchor and an alignment when the dialog initialises, and binds a run of
 * consecutive control ids to colour buttons reached by step index. The two derived dialogs bind
 * their step buttons in OnInitDialog and end the dialog from each step's command. The first
 * records which result was chosen; the second opens one of the main document's weight windows for
 * its process.
 */
#include "shell/WizardDialogs.h"

#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/StepColours.h"
#include "shell/widgets/CColorButton.h"
#include "shell/widgets/Subclass.h"

#include <QPalette>

CVmDlgWizard::CVmDlgWizard(int templateId, QWidget* parent) : framework::Dialog(templateId, parent)
{
    // The dialog's own background.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(153, 204, 255));
    setPalette(palette);
    setAutoFillBackground(true);
}

void CVmDlgWizard::SetAnchor(QWidget* anchor, int corner)
{
    anchor_ = anchor;
    corner_ = corner;
}

bool CVmDlgWizard::OnInitDialog()
{
    Place();
    return true;
}

void CVmDlgWizard::Place()
{
    // Without a parent or an anchor, including an anchor that has been destroyed (the QPointer
    // clears itself), the dialog keeps its default place.
    if (!anchor_ || !parentWidget()) return;
    const QRect r(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QPoint at;
    switch (corner_) {
    case 0: at = r.topLeft(); break;
    case 1: at = QPoint(r.x() + r.width(), r.y()); break;
    case 3: at = QPoint(r.x() + r.width(), r.y() + r.height()); break;
    // Corner 2 and any unknown value mean bottom-left: an anchor at (100, 200) sized 80 by 30
    // gives (100, 230).
    default: at = QPoint(r.x(), r.y() + r.height()); break;
    }
    // The dialog is sized first so that the frame size used for alignment is the laid-out one.
    adjustSize();
    const QSize size = frameGeometry().size();
    switch (alignment_) {
    // Alignment 1 makes that point the dialog's right edge: a dialog 300 wide then starts at
    // (-200, 230).
    case 1: at.rx() -= size.width(); break;
    case 2: at.ry() -= size.height(); break;
    case 3: at -= QPoint(size.width(), size.height()); break;
    default: break;
    }
    // Below the button even near the screen's edge: no clamping.
    move(at);
}

void CVmDlgWizard::BindStepButtons(int firstId, int count)
{
    firstStep_ = firstId;
    stepCount_ = count;
    for (int i = 0; i < count; ++i) widgets::Subclass<CColorButton>(this, firstId + i);
}

CColorButton* CVmDlgWizard::StepButton(int index) const { return Item<CColorButton>(firstStep_ + index); }

// ---- TL/AC or TL/damping -----------------------------------------------------------

CDlgWizSelAcStType::CDlgWizSelAcStType(QWidget* parent) : CVmDlgWizard(IDD_WIZ_SEL_ACST_TYPE, parent)
{
    framework::CmdTarget::OnCommand(51201, [this] {
        result_ = 2;
        EndDialog(IDOK);
    });
    framework::CmdTarget::OnCommand(51202, [this] {
        result_ = 1;
        EndDialog(IDOK);
    });
}

bool CDlgWizSelAcStType::OnInitDialog()
{
    CVmDlgWizard::OnInitDialog();
    BindStepButtons(51201, 2);
    StepButton(0)->SetColor(Qt::black, QColor(146, 208, 80));
    StepButton(1)->SetColor(Qt::black, QColor(244, 176, 132));
    if (auto* cancel = widgets::Subclass<CColorButton>(this, IDCANCEL)) cancel->SetColor(Qt::black, shell::kStepDone);
    return true;
}

// ---- Weighting steps ---------------------------------------------------------------

CDlgWizPartsWeight::CDlgWizPartsWeight(QWidget* parent) : CVmDlgWizard(IDD_WIZ_PARTS_WEIGHT, parent)
{
    // Each button i, from 51201 to 51204, opens weight window i.
    for (int i = 0; i < 4; ++i) framework::CmdTarget::OnCommand(51201 + i, [this, i] { Open(i); });
}

bool CDlgWizPartsWeight::OnInitDialog()
{
    CVmDlgWizard::OnInitDialog();
    BindStepButtons(51201, 4);
    for (int i = 0; i < 4; ++i) StepButton(i)->SetColor(Qt::black, shell::kStepDone);
    if (auto* cancel = widgets::Subclass<CColorButton>(this, IDCANCEL)) cancel->SetColor(Qt::black, shell::kStepDone);
    if (CTRELVAProject* project = model::MainProject()) {
        // Leak weighting needs leaks that are not excluded.
        if (project->GetLeakCount() == 0 || project->GetExcludeLeaks()) StepButton(1)->setEnabled(false);
        const int mode = project->GetAdjustMode();
        if (mode == 1) StepButton(3)->setEnabled(false);
        if (mode == 2) {
            StepButton(0)->setEnabled(false);
            StepButton(1)->setEnabled(false);
        }
    }
    return true;
}

void CDlgWizPartsWeight::Open(int which)
{
    CTRELVAApp* app = CTRELVAApp::Get();
    CTRELVADoc* doc = app ? app->GetMainDocument() : nullptr;
    // Without a main document the dialog stays open.
    if (!doc) return;
    switch (which) {
    case 0: doc->OpenPartsWeight(process_); break;
    case 1: doc->OpenLeakWeight(process_); break;
    case 2: doc->OpenTargetCavityWeight(process_); break;
    // Index 3 and any other value open OpenStPartsWeight.
    default: doc->OpenStPartsWeight(process_); break;
    }
    EndDialog(IDOK);
}
