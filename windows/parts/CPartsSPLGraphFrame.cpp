/*
 * Builds the per-part SPL window's frame from the table and graph views and connects its bar. The
 * two band lists feed OnSelectBand, which passes the chosen range to the document, and the
 * averaging-method command runs the shared handler. OnCreateClient must find a CPartsSPLGraphDoc,
 * since OnSelectBand uses document_ without a check. Destruction resets part highlighting in the
 * 3D model window.
 */
#include "windows/parts/CPartsSPLGraphFrame.h"

#include "engine/project/CProjectManager.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Guard.h"
#include "resources/resource.h"
#include "shell/ShellUtil.h"
#include "windows/parts/CPartsSPLGraphDoc.h"
#include "windows/parts/CPartsSPLGraphView.h"
#include "windows/parts/CPartsSPLTableView.h"

#include <QComboBox>

CPartsSPLGraphFrame::CPartsSPLGraphFrame()
    : CResultFrame({IDD_PARTSSPL_BAR, 580, MakeView<CPartsSPLTableView>, MakeView<CPartsSPLGraphView>})
{
    OnCommand(IDC_AVE_METHOD, [this] { OnAveMethod(); });
}

CPartsSPLGraphFrame::~CPartsSPLGraphFrame()
{
    // The table's current-cell moves highlighted parts in the 3D model window.
    framework::Guarded([] {
        CProjectManager manager;
        manager.ResetHighlight();
    });
}

bool CPartsSPLGraphFrame::OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate)
{
    document_ = dynamic_cast<CPartsSPLGraphDoc*>(document);
    // The document type is checked before the base builds the views, so another document type
    // fails creation.
    if (!document_ || !CResultFrame::OnCreateClient(document, docTemplate)) return false;
    // QComboBox::activated fires on a user's choice, not on programmatic index changes, so filling
    // the lists does not recompute.
    for (int id : {IDC_BAND_FROM, IDC_BAND_TO})
        if (auto* combo = framework::FindControlAs<QComboBox>(GetBar(), id))
            connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                    [this](int) { framework::Guarded([&] { OnSelectBand(); }); });
    const CTRELVAProject* project = document_->GetProject();
    shell::QtBandRangeCombos combos = BandRangeCombos();
    // The lists offer every band of the project; without a project the upper index is -1.
    FillBandRangeCombos(combos, 0, project ? project->GetBandCount() - 1 : -1);
    return true;
}

// The bar's texts follow the new language; its band range stays.
void CPartsSPLGraphFrame::OnLanguageChanged() { CResultFrame::OnLanguageChanged(); }

void CPartsSPLGraphFrame::OnSelectBand()
{
    int lower = 0, upper = 0;
    shell::QtBandRangeCombos combos = BandRangeCombos();
    // Without a valid selection the document keeps its range.
    if (!GetBandRangeSelection(combos, lower, upper)) return;
    document_->SetBandRange(lower, upper);
}

void CPartsSPLGraphFrame::OnAveMethod() { windows::RunAveMethod(this); }
