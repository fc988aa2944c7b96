/*
 * Switches the leak window between width and TL. Commands from the two bar buttons go through
 * OnCommand to SetMode, which updates the document, re-checks the buttons from its mode and
 * redraws the views. OnCreateClient must run first, since it binds doc_ and wires the buttons
 * found on the bar.
 */
#include "windows/results/CLWDataGraphFrame.h"

#include "platform/framework/Guard.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"
#include "windows/results/CLWDataGraphDoc.h"

#include <QAbstractButton>

CLWDataGraphFrame::CLWDataGraphFrame()
    : CResultFrame({IDD_LW_BAR, 280, MakeView<CLWDataTableView>, MakeView<CLWDataGraphView>})
{
    OnCommand(IDC_LEAK_WIDTH, [this] { OnLeakWidth(); });
    OnCommand(IDC_LEAK_TL, [this] { OnLeakTL(); });
}

bool CLWDataGraphFrame::OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate)
{
    if (!CResultFrame::OnCreateClient(document, docTemplate)) return false;
    // A document of another type leaves doc_ null, and then ShowMode and SetMode do nothing.
    doc_ = dynamic_cast<CLWDataGraphDoc*>(document);
    BindModeButtons();
    ShowMode();
    return true;
}

void CLWDataGraphFrame::OnLanguageChanged()
{
    CResultFrame::OnLanguageChanged();
    ShowMode();
}

void CLWDataGraphFrame::BindModeButtons()
{
    QWidget* bar = GetBar();
    if (!bar) return;
    for (const int id : {IDC_LEAK_WIDTH, IDC_LEAK_TL}) {
        // Buttons are found by their object name, which is the command id written as text.
        auto* button = bar->findChild<QAbstractButton*>(QString::number(id));
        if (!button) continue;
        // A click is routed as its command id through OnCmdMsg, wrapped in Guarded, so it reaches
        // the same handlers as the OnCommand registrations.
        connect(button, &QAbstractButton::clicked, this, [this, id] { framework::Guarded([&] { OnCmdMsg(id, nullptr); }); });
    }
}

void CLWDataGraphFrame::ShowMode()
{
    QWidget* bar = GetBar();
    if (!bar || !doc_) return;
    const bool tl = doc_->GetMode() == CLWDataGraphDoc::LeakTl;
    // With both buttons present, exactly one is checked, matching the document's mode.
    if (auto* width = bar->findChild<QAbstractButton*>(QString::number(IDC_LEAK_WIDTH))) width->setChecked(!tl);
    if (auto* leakTl = bar->findChild<QAbstractButton*>(QString::number(IDC_LEAK_TL))) leakTl->setChecked(tl);
}

void CLWDataGraphFrame::SetMode(int mode)
{
    if (!doc_) return;
    doc_->SetMode(mode);
    ShowMode();
    // The cached TL curves need no recomputation: the mode only selects whether the views read
    // width or TL.
    doc_->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CLWDataGraphFrame::OnLeakWidth() { SetMode(CLWDataGraphDoc::LeakWidth); }

void CLWDataGraphFrame::OnLeakTL() { SetMode(CLWDataGraphDoc::LeakTl); }
