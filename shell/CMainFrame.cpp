#include "shell/CMainFrame.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Guard.h"
#include "platform/framework/Services.h"
#include "platform/framework/WindowPlacement.h"
#include "platform/model3d/CModelData.h"
#include "resources/resource.h"
#include "shell/AutomationHost.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ClientNotifier.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/ShellUtil.h"
#include "shell/StepColours.h"
#include "shell/widgets/CColorButton.h"
#include "shell/widgets/CDlgProgress.h"
#include "shell/widgets/Subclass.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

constexpr std::array kColourButtons = {323, 326, 315, 317, 319};
constexpr int kModelButton = 330;
constexpr int kProcessText = 1135;
constexpr int kBarHeight = 40;

using model::MainProject;

}  // namespace

// ---- Workflow bar ------------------------------------------------------------------

CTRELVAWizardBar::CTRELVAWizardBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kBarHeight);
    setObjectName(QStringLiteral("101"));
    // The bar runs the full width of the frame; in a narrower window (a small or scaled screen)
    // its buttons scroll sideways rather than widen the window beyond the screen.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll_);
}

bool CTRELVAWizardBar::Build()
{
    delete content_;
    content_ = nullptr;
    auto* host = new QWidget;
    if (!framework::LoadDialogTemplate(1442, *host)) {
        delete host;
        return false;
    }
    content_ = host;
    // The template places its buttons by coordinates: all of them stay within the content,
    // which scrolls when the bar is narrower.
    QWidget* laidOut = framework::TemplateContent(*host);
    contentWidth_ = laidOut ? laidOut->width() : 0;
    if (laidOut) host->setMinimumSize(laidOut->size());
    scroll_->setWidget(host);
    for (int id : kColourButtons) widgets::Subclass<CColorButton>(host, id);
    if (auto* label = framework::FindControlAs<QLabel>(host, kProcessText))
        label->setFont(shell::CreateBoldFont(label->font()));
    // A rebuilt bar (another language) shows the whole name again.
    SetProcessName(processName_);
    if (coloured_) ApplyColours();
    return true;
}

void CTRELVAWizardBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitHeight();
}

void CTRELVAWizardBar::FitHeight()
{
    const bool scrolls = content_ && width() < content_->minimumWidth();
    const int height = kBarHeight + (scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0);
    if (maximumHeight() != height) setFixedHeight(height);
}

CColorButton* CTRELVAWizardBar::Button(int id) const
{
    return content_ ? framework::FindControlAs<CColorButton>(content_, id) : nullptr;
}

void CTRELVAWizardBar::SetProcessName(const QString& name)
{
    processName_ = name;
    if (auto* label = content_ ? framework::FindControlAs<QLabel>(content_, kProcessText) : nullptr) {
        label->setText(name);
        // The whole name, however long: the bar runs the full width of the frame, and scrolls
        // to a name longer than the window is wide.
        label->resize(std::max(label->width(), label->sizeHint().width() + 8), label->height());
        label->show();
        content_->setMinimumWidth(std::max(contentWidth_, label->geometry().right() + 1));
        FitHeight();
    }
}

void CTRELVAWizardBar::OnUpdateCmdUI()
{
    // No project, no case: the bar names none.
    if (!MainProject() && !processName_.isEmpty()) SetProcessName({});
    const int stage = static_cast<int>(GetCurrentProjectStage());
    if (stage == cachedStage_) return;
    cachedStage_ = stage;
    coloured_ = stage > 10;
    ApplyColours();
}

void CTRELVAWizardBar::ApplyColours()
{
    const QPalette palette;
    for (int id : kColourButtons) {
        CColorButton* button = Button(id);
        if (!button) continue;
        if (coloured_)
            button->SetColor(Qt::black, id == 319 ? shell::kStepWeights : shell::kStepCurrent);
        else
            button->SetColor(palette.color(QPalette::Disabled, QPalette::ButtonText), palette.color(QPalette::Button));
    }
}

// ---- Main frame --------------------------------------------------------------------

CMainFrame::CMainFrame() : framework::MainFrame(IDR_MAINFRAME) { MapCommands(); }

CMainFrame::~CMainFrame() { shell::Dialogs().CloseAllToolDialogs(); }

bool CMainFrame::Create()
{
    bar_ = new CTRELVAWizardBar;
    if (!bar_->Build()) return false;
    dock_ = new QToolBar(this);
    dock_->setObjectName(QStringLiteral("WorkflowBar"));
    dock_->setMovable(false);
    dock_->setFloatable(false);
    dock_->setAllowedAreas(Qt::TopToolBarArea);
    dock_->addWidget(bar_);
    addToolBar(Qt::TopToolBarArea, dock_);
    AddCommandBar(bar_);
    RefreshMenu();
    // The window's own size, on a screen whose available area holds it with the window
    // manager's frame; on a smaller one (or one scaled up) as much as the area holds, at its
    // top-left corner, so that every edge and button of the window stands on the screen.
    const QSize wanted(1200, 820);
    const QScreen* shown = screen();
    const QRect area = shown ? shown->availableGeometry() : QRect();
    const QSize room = area.size().shrunkBy(framework::kFrameAllowance);
    if (area.isEmpty() || (wanted.width() <= room.width() && wanted.height() <= room.height())) {
        resize(wanted);
    } else {
        resize(wanted.boundedTo(room));
        move(area.topLeft());
    }
    return true;
}

void CMainFrame::MapCommands()
{
    OnCommand(301, [] { CTRELVAApp::Get()->SetLanguage(9); });
    OnUpdateCommand(301, [](framework::CmdUI& ui) { ui.SetCheck(CTRELVAApp::Get()->GetCurrentLanguage() == 9); });
    OnCommand(302, [] { CTRELVAApp::Get()->SetLanguage(17); });
    OnUpdateCommand(302, [](framework::CmdUI& ui) { ui.SetCheck(CTRELVAApp::Get()->GetCurrentLanguage() == 17); });
    OnCommand(323, [this] { OnModifyPartsList(); });
    OnCommand(326, [this] { OnPartsTlAc(); });
    OnCommand(315, [] { CTRELVAApp::Get()->OpenSingletonWindow(IDR_SPLDATA); });
    OnCommand(317, [] { CTRELVAApp::Get()->OpenSingletonWindow(IDR_PARTSSPL); });
    OnCommand(319, [this] { OnPartsWeight(); });
    OnCommand(kModelButton, [this] { On3DModel(); });
    // The bar's buttons follow the stage (the idle update of the bar).
    for (int id : {323, 326, 315, 317, 319, kModelButton})
        OnUpdateCommand(id, [](framework::CmdUI& ui) { ui.Enable(GetCurrentProjectStage() > 10); });
}

bool CMainFrame::OnCmdMsg(int id, framework::CmdUI* ui)
{
    if (ui ? shell::IsShownRefused(id) : RefusesCommand(id)) {
        if (ui) ui->Enable(false);
        return true;
    }
    return framework::MainFrame::OnCmdMsg(id, ui);
}

bool CMainFrame::RefusesCommand(int id) const { return shell::IsRefusedWhileRunning(id); }

void CMainFrame::OnIdleUpdate()
{
    if (bar_) bar_->OnUpdateCmdUI();
}

void CMainFrame::OnModifyPartsList()
{
    CTRELVAProject* project = MainProject();
    CProcess* current = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    if (current) shell::Dialogs().OpenModPartsList(this, current);
}

void CMainFrame::OnPartsTlAc()
{
    const int choice = shell::Workflow().ChooseAcStType(bar_ ? static_cast<QWidget*>(bar_->Button(326)) : this);
    if (choice == 1 || choice == 2) CTRELVAApp::Get()->OpenSingletonWindow(choice == 1 ? IDR_PARTSTLDAMP : IDR_PARTSTLAC);
}

void CMainFrame::OnPartsWeight()
{
    CTRELVAProject* project = MainProject();
    CProcess* current = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    if (current) shell::Workflow().ShowPartsWeightWizard(bar_ ? static_cast<QWidget*>(bar_->Button(319)) : this, current);
}

void CMainFrame::On3DModel()
{
    CTRELVAProject* project = MainProject();
    if (!project) return;
    if (!dynamic_cast<CModelData*>(project->FindOneChild(ET_CMODELDATA))) {
        if (framework::MessageBoxId(2196, framework::MB_YESNO | framework::MB_ICONQUESTION) != IDYES) return;
        {
            shell::LongOperation running;
            CProjectManager manager;
            if (!manager.ReimportModelData()) return;
        }
        // The imported model is the project's: closing asks to save it,
        // rather than dropping what the modeller made without a word.
        if (CTRELVADoc* doc = CTRELVAApp::Get()->GetMainDocument()) doc->SetModifiedFlag(true);
    }
    if (dynamic_cast<CModelData*>(project->FindOneChild(ET_CMODELDATA))) CTRELVAApp::Get()->Show3DModelWindow();
}

void CMainFrame::OnLanguageChanged()
{
    framework::MainFrame::OnLanguageChanged();
    if (bar_) {
        bar_->Build();
        AddCommandBar(bar_);
        bar_->update();
    }
}

long CMainFrame::GetClientWindow() const { return shell::ClientNotifier::Instance().ClientWindow(); }

void CMainFrame::SetClientWindow(long window) { shell::ClientNotifier::Instance().SetClientWindow(window); }

long CMainFrame::OnCloseWindows(long wParam)
{
    CTRELVAApp* app = CTRELVAApp::Get();
    if (CTRELVADoc* doc = app ? app->GetMainDocument() : nullptr) {
        if (wParam) doc->SaveModified();
        doc->SetModifiedFlag(false);
    }
    // What the tool dialogs hold goes too: the close asks nothing more.
    shell::Dialogs().CloseAllToolDialogs();
    return close() ? 1 : 0;
}

long CMainFrame::OnCurrentProcessChanged()
{
    CTRELVAProject* project = MainProject();
    if (CProcess* current = project ? project->GetProcess(PROC_CURRENT) : nullptr)
        bar_->SetProcessName(QString::fromStdString(current->GetName()));
    return 0;
}

void CMainFrame::ClearProcessName()
{
    if (bar_) bar_->SetProcessName({});
}

bool CMainFrame::OnClose()
{
    // While an operation runs with its progress window open (an
    // initialisation, an update, a calculation, an import) the user is asked
    // whether to cancel it; the program closes after it has wound down. An
    // operation without that window cannot be cancelled: leaving is refused.
    if (shell::LongOperation::IsRunning()) {
        OfferToCancelAndLeave();
        return false;
    }
    // Closing is refused while a box or dialog waits on the stack.
    if (shell::IsProjectHeld()) return false;
    CTRELVAApp* app = CTRELVAApp::Get();
    if (!app) return true;
    // Each document is asked once (the project first); a refusal keeps
    // everything open, the registration included.
    if (!app->SaveAllModified()) return false;
    app->ReleaseAutomation();
    // The documents close; while clients still hold objects the program only
    // hides (closeEvent), and it ends when the last of them is released.
    app->CloseAllDocuments();
    return true;
}

namespace {

// The question on leaving while `running` runs: each names the operation and
// what its cancel leaves.
int LeaveQuestion(shell::LongOperation::What running)
{
    using What = shell::LongOperation::What;
    switch (running) {
        case What::Initialisation: return IDS_LEAVE_DURING_INITIALISATION;
        case What::Update: return IDS_LEAVE_DURING_UPDATE;
        case What::Calculation: return IDS_CANCEL_AND_EXIT;
        case What::TlAcImport: return IDS_LEAVE_DURING_TLAC_IMPORT;
        case What::PartsGroupUpdate: return IDS_LEAVE_DURING_PARTS_GROUP_UPDATE;
        case What::Unnamed: break;
    }
    return IDS_LEAVE_DURING_BASE_RESULTS;
}

}  // namespace

void CMainFrame::OfferToCancelAndLeave()
{
    if (askingToLeave_ || (leaveWhenFree_ && leaveWhenFree_->isActive())) return;
    // Only an operation that shows the progress window can be cancelled; any
    // other runs to its end and leaving is refused.
    if (!CDlgProgress::GetProgress()) return;
    askingToLeave_ = true;
    const int answer = framework::MessageBoxId(LeaveQuestion(shell::LongOperation::Running()),
                                               framework::MB_YESNO | framework::MB_ICONQUESTION);
    askingToLeave_ = false;
    if (answer != IDYES) return;
    // The operation hears the request at its next check, reports it (2149)
    // and unwinds with its own messages; the project is then free again.
    if (CDlgProgress* progress = CDlgProgress::GetProgress()) progress->Cancel();
    LeaveWhenFree();
}

void CMainFrame::LeaveWhenFree()
{
    if (!leaveWhenFree_) {
        leaveWhenFree_ = new QTimer(this);
        leaveWhenFree_->setInterval(50);
        connect(leaveWhenFree_, &QTimer::timeout, this, [this] {
            // The operation and the boxes it shows on its way out hold the project.
            if (shell::IsProjectHeld()) return;
            leaveWhenFree_->stop();
            // As Exit: the save prompts, then the program ends.
            close();
        });
    }
    leaveWhenFree_->start();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    framework::MainFrame::closeEvent(event);
    if (!event->isAccepted()) return;
    // The user left the program: it ends, or, while clients still hold
    // objects, hides and ends when the last of them is released.
    CTRELVAApp* app = CTRELVAApp::Get();
    if (app && app->Automation().KeepsRunningForClients()) {
        event->ignore();
        app->HideApplication();
    }
}
