#include "windows/results/CPCDataGraphFrame.h"

#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellSeams.h"
#include "windows/results/CPCDataGraphView.h"
#include "windows/results/CPCDataTableView.h"

namespace windows {

void RunAveMethod(QWidget* parent)
{
    if (!shell::Dialogs().EditAveMethod(parent)) return;
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->UpdateAllDocuments();
}

}  // namespace windows

CPCDataGraphFrame::CPCDataGraphFrame()
    : CResultFrame({IDD_PC_BAR, 350, MakeView<CPCDataTableView>, MakeView<CPCDataGraphView>})
{
    OnCommand(IDC_AVE_METHOD, [this] { OnAveMethod(); });
}

void CPCDataGraphFrame::OnAveMethod() { windows::RunAveMethod(this); }
