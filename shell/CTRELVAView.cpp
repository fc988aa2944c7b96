#include "shell/CTRELVAView.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CMainFrame.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/ShellUtil.h"
#include "shell/StepColours.h"
#include "shell/widgets/CSXButton.h"
#include "shell/widgets/Subclass.h"

#include "shell/WizardDialogs.h"
#include "shell/widgets/CColorButton.h"
#include "platform/system/NumberText.h"

#include <QComboBox>
#include <QRadioButton>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include <vector>

namespace {

constexpr int kTree = 52301;
constexpr int kReadout = 1147;
constexpr int kTotalButton = 1146;
// The form as its template lays it out; resizing moves what is right of or below the tree.
constexpr int kFormWidth = 730;
constexpr int kFormHeight = 460;

QString Text(int id) { return framework::LoadString(id); }

bool IsManualKind(int kind) { return kind == ET_PROCESS_MANUAL_TL || kind == ET_PROCESS_MANUAL_IL; }

// An SPL change in dB to one decimal; a change that rounds to nothing reads "0.0", never "-0.0".
QString ChangeText(double change) { return QString::fromStdString(text::FormatShown("%.1f", change)); }

// The result windows the project window passes its project-changed hint on
// to: the windows of one quantity and the per-part windows, the per-part
// TL/damping window included, so that each shows the current case.
const std::vector<int>& ForwardedTemplates()
{
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (int id = shell::FIRST_FORWARDED_TEMPLATE; id <= shell::LAST_FORWARDED_TEMPLATE; ++id) v.push_back(id);
        v.push_back(IDR_PARTSTLDAMP);
        return v;
    }();
    return ids;
}

// The step buttons in the order of the workflow, with the stage each belongs to.
struct StepButton {
    int id;
    int stage;
    QColor atStage;
    QColor above;
};
const std::array<StepButton, 11>& StepButtons()
{
    using shell::kStepCurrent, shell::kStepDone, shell::kStepWeights, shell::kStepManual, shell::kStepModify;
    static const std::array<StepButton, 11> buttons = {{
        {310, 10, kStepCurrent, kStepDone},
        {311, 20, kStepCurrent, kStepDone},
        {313, 22, kStepCurrent, kStepDone},
        {320, 24, kStepCurrent, kStepDone},
        {318, 40, kStepCurrent, kStepDone},
        {322, 30, kStepCurrent, kStepDone},
        {329, 42, kStepWeights, kStepWeights},
        {1150, 50, kStepCurrent, kStepCurrent},
        {1142, 50, kStepManual, kStepManual},
        {1144, 50, kStepModify, kStepModify},
        {ID_APP_EXIT, 0, kStepCurrent, kStepDone},
    }};
    return buttons;
}

}  // namespace

CTRELVAView::CTRELVAView() : framework::FormView(1427)
{
    MapCommands();
    // The form never gets smaller than its template: its frame scrolls instead.
    setMinimumSize(kFormWidth, kFormHeight);
}

CTRELVADoc* CTRELVAView::GetDocument() const { return dynamic_cast<CTRELVADoc*>(framework::FormView::GetDocument()); }

CTRELVAProject* CTRELVAView::Project() const
{
    CTRELVADoc* doc = GetDocument();
    return doc ? doc->GetProject() : nullptr;
}

QTreeWidget* CTRELVAView::Tree() const { return Item<QTreeWidget>(kTree); }

void CTRELVAView::MapCommands()
{
    OnCommand(1150, [this] { OnCalculate(); });
    OnCommand(1149, [this] { OnExportModels(); });
    OnCommand(kTotalButton, [this] { OnTotalResult(); });
    OnCommand(1113, [this] { OnDeleteProcess(); });
    OnCommand(ID_APP_EXIT, [] {
        if (CTRELVAApp* app = CTRELVAApp::Get(); app && app->GetMainWnd()) app->GetMainWnd()->close();
    });
    OnCommand(310, [this] { OnProjectConfig(); });
    OnCommand(311, [this] { OnWeightConfig(); });
    OnCommand(313, [this] { OnPartsGroup(); });
    OnCommand(320, [this] { OnAdjOption(); });
    OnCommand(318, [this] { OnTargetSpl(); });
    OnCommand(322, [this] { OnSelectCalcParts(); });
    OnCommand(329, [this] { OnPartsWeightWizard(); });
    OnCommand(1142, [this] { OnManualTlIl(); });
    OnCommand(1144, [this] { OnExcelTlAcMod(); });
    for (const StepButton& b : StepButtons()) {
        OnUpdateCommand(b.id, [this, b](framework::CmdUI& ui) {
            const bool uncalculated = current_ && current_->GetNumber() != 0 && !current_->IsCalculated();
            if ((b.id == 1150 || b.id == 1144) && uncalculated) return ui.Enable(false);
            if (b.id == 1142 && uncalculated && !IsManualKind(current_->GetKind())) return ui.Enable(false);
            UpdateStepButton(b.stage, ui, b.atStage, b.above);
        });
    }
    // The export names and acts on the selected case: a numbered, calculated one.
    OnUpdateCommand(1149, [this](framework::CmdUI& ui) {
        CProcess* p = GetSelectedProcess();
        ui.Enable(p && p->GetNumber() != 0 && p->IsCalculated());
    });
    OnUpdateCommand(kTotalButton, [this](framework::CmdUI& ui) {
        CProcess* p = GetSelectedProcess();
        ui.Enable(p && p->GetNumber() != 0 && p->IsCalculated());
    });
}

void CTRELVAView::OnInitialUpdate()
{
    framework::FormView::OnInitialUpdate();
    SetUpTree();
    if (auto* save = widgets::Subclass<CSXButton>(this, ID_FILE_SAVE)) save->SetIcon(1240, 20, 20);
    for (int id : {1108, 1109}) {
        if (auto* combo = Item<QComboBox>(id))
            connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnBandRangeChanged(); });
    }
    for (const StepButton& b : StepButtons()) widgets::Subclass<CColorButton>(this, b.id);
    ResetBandRange();
    if (CTRELVAProject* project = Project()) current_ = project->GetProcess(PROC_CURRENT);
    FillProcessTree();
    UpdateModReadout();
    UpdateStepButtons();
}

void CTRELVAView::UpdateStepButton(int stage, framework::CmdUI& ui, const QColor& atStage, const QColor& above)
{
    CTRELVAProject* project = Project();
    const int current = project ? static_cast<int>(project->GetStage()) : 0;
    auto* button = Item<CColorButton>(ui.Id());
    if (current < stage) {
        ui.Enable(false);
        if (button) button->SetColor(Qt::black, shell::kStepUnavailable);
        return;
    }
    ui.Enable(true);
    if (button) button->SetColor(Qt::black, current == stage ? atStage : above);
}

void CTRELVAView::UpdateStepButtons()
{
    std::vector<int> ids;
    for (const StepButton& b : StepButtons()) ids.push_back(b.id);
    ids.push_back(1149);
    // A button that loses its enabling while it has the focus (the step just
    // pressed, held off while its operation runs) hands the focus to the
    // process tree, where the user works, rather than Qt's next in the chain:
    // that is Exit below the steps, and a Space meant for the tree would end
    // the program.
    const auto enable = [this](QWidget* w, bool on) {
        if (!on && w->window()->focusWidget() == w)
            if (QTreeWidget* tree = Tree(); tree && tree->isEnabled()) tree->setFocus(Qt::OtherFocusReason);
        w->setEnabled(on);
    };
    for (int id : ids) {
        framework::CmdUI ui(id);
        OnCmdMsg(id, &ui);
        QWidget* w = GetDlgItem(id);
        if (w && ui.Enabled()) enable(w, *ui.Enabled() && !shell::IsShownRefused(id));
    }
    // Deleting a case and saving are held off while an operation runs, as the steps are.
    for (int id : {1113, static_cast<int>(ID_FILE_SAVE)})
        if (QWidget* w = GetDlgItem(id)) enable(w, !shell::IsShownRefused(id));
}

void CTRELVAView::OnProjectHeldChanged()
{
    // The project may have been replaced since the last update.
    CTRELVAProject* project = Project();
    current_ = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    UpdateStepButtons();
    UpdateModReadout();
}

void CTRELVAView::ResetBandRange()
{
    CTRELVAProject* project = Project();
    if (!project || project->GetBandCount() <= 0) return;
    bandFirst_ = 0;
    bandLast_ = project->GetBandCount() - 1;
    shell::QtBandRangeCombos combos(this);
    FillBandRangeCombos(combos, bandFirst_, bandLast_);
}

void CTRELVAView::SetUpTree()
{
    QTreeWidget* tree = Tree();
    if (!tree) return;
    tree->setColumnCount(4);
    tree->setHeaderLabels({Text(2162), Text(2163), Text(2164), Text(2181)});
    // The SPL changes here are means of per-band dB changes (the per-part SPL
    // window's total is an energy average); the tree's is a case's change from
    // its parent, the readout's the selected case's from Base: each says which.
    tree->headerItem()->setToolTip(1, Text(IDS_TIP_SPL_CHANGE_FROM_PARENT));
    for (QWidget* readout : {GetDlgItem(kReadout), static_cast<QWidget*>(findChild<QLabel*>(QStringLiteral("label1147")))})
        if (readout) readout->setToolTip(Text(IDS_TIP_SPL_CHANGE_FROM_BASE));
    const int widths[] = {250, 70, 50, 200};
    for (int c = 0; c < 4; ++c) tree->setColumnWidth(c, widths[c]);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(true);
    if (connectedTree_ == tree) return;
    connectedTree_ = tree;
    connect(tree, &QTreeWidget::itemClicked, this, [this] { OnTreeSelChanged(); });
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_) OnTreeSelChanged();
    });
    // Only the comment column is edited in place.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [tree](QTreeWidgetItem* item, int column) {
        if (column == 3) tree->editItem(item, 3);
    });
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != 3) return;
        CTRELVAProject* project = Project();
        if (CProcess* p = project ? project->FindProcessById(item->data(0, Qt::UserRole).toUInt()) : nullptr) {
            if (p->GetComment() == item->text(3).toStdString()) return;
            p->SetComment(item->text(3).toStdString());
            // A comment is part of the project: it is saved or asked for at close.
            if (CTRELVADoc* doc = GetDocument()) doc->SetModifiedFlag(true);
        }
    });
}

QString CTRELVAView::GetProcessStatusText(const CProcess& process) const
{
    if (process.IsCalculated()) return Text(2161);
    CTRELVAProject* project = Project();
    const bool current = project && static_cast<unsigned>(process.GetNumber()) == project->GetCurrentProcessId();
    return Text(current ? 2138 : 2159);
}

void CTRELVAView::FillProcessTree()
{
    QTreeWidget* tree = Tree();
    CTRELVAProject* project = Project();
    if (!tree) return;
    filling_ = true;
    tree->clear();
    CProcess* base = project ? project->GetProcess(PROC_BASE) : nullptr;
    if (base) {
        auto* root = new QTreeWidgetItem(tree);
        root->setText(0, QString::fromStdString(base->GetName()));
        root->setText(3, QString::fromStdString(base->GetComment()));
        root->setData(0, Qt::UserRole, base->GetNumber());
        root->setFlags(root->flags() | Qt::ItemIsEditable);
        for (int i = 0; i < base->GetChildCount(); ++i)
            if (auto* child = dynamic_cast<CProcess*>(base->GetChild(i))) AddProcessItem(root, *child);
        tree->expandAll();
        QTreeWidgetItem* selected = current_ ? FindItem(current_->GetNumber()) : nullptr;
        tree->setCurrentItem(selected ? selected : root);
    }
    // The case names, the SPL change and the status are at least as wide as their texts; the
    // user may still resize each column.
    const int widths[] = {250, 70, 50};
    for (int c = 0; c < 3; ++c) {
        tree->resizeColumnToContents(c);
        const int header = tree->header()->fontMetrics().horizontalAdvance(tree->headerItem()->text(c)) + 16;
        tree->setColumnWidth(c, std::max({tree->columnWidth(c), widths[c], header}));
    }
    filling_ = false;
}

void CTRELVAView::AddProcessItem(QTreeWidgetItem* parentItem, CProcess& process)
{
    CTRELVAProject* project = Project();
    auto* item = new QTreeWidgetItem(parentItem);
    QString label = QString::fromStdString(process.GetName());
    if (process.GetExcludeLeaks() == 0) label = QString::fromStdString(calc::CFormat("%s (Leak Width Mod.)", process.GetName().c_str()));
    item->setText(0, label);
    item->setData(0, Qt::UserRole, process.GetNumber());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (process.IsCalculated() && project) {
        CTRELVACalc engine(project);
        const double mod = engine.CalcModFromParent(project->GetTargetCavityName(), &process, bandFirst_, bandLast_);
        item->setText(1, ChangeText(mod));
        item->setToolTip(1, Text(IDS_TIP_SPL_CHANGE_FROM_PARENT));
    }
    item->setText(2, GetProcessStatusText(process));
    item->setText(3, QString::fromStdString(process.GetComment()));
    for (int i = 0; i < process.GetChildCount(); ++i)
        if (auto* child = dynamic_cast<CProcess*>(process.GetChild(i))) AddProcessItem(item, *child);
}

QTreeWidgetItem* CTRELVAView::FindItem(int number) const
{
    QTreeWidget* tree = Tree();
    if (!tree) return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == number) return *it;
    return nullptr;
}

CProcess* CTRELVAView::GetSelectedProcess() const
{
    CTRELVAProject* project = Project();
    if (!project) return nullptr;
    QTreeWidget* tree = Tree();
    QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    const unsigned number = item ? item->data(0, Qt::UserRole).toUInt() : 0;
    return project->FindProcessById(number);
}

void CTRELVAView::UpdateModReadout()
{
    if (auto* button = Item<QPushButton>(kTotalButton)) button->setEnabled(false);
    SetDlgItemText(kReadout, {});
    CTRELVAProject* project = Project();
    CProcess* p = GetSelectedProcess();
    if (!project || !p || p->GetNumber() == 0 || !p->IsCalculated()) return;
    CTRELVACalc engine(project);
    const double mod = engine.CalcModFromBase(project->GetTargetCavityName(), p, bandFirst_, bandLast_);
    SetDlgItemText(kReadout, ChangeText(mod));
    if (auto* button = Item<QPushButton>(kTotalButton)) button->setEnabled(!shell::IsShownRefused(kTotalButton));
}

void CTRELVAView::OnUpdate(framework::View* sender, long hint, void* hintObject)
{
    CTRELVAProject* project = Project();
    current_ = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    if (hint == shell::HINT_PROJECT_CHANGED) {
        // The rebuilt tree selects the current case; the readout follows it.
        if (hintObject != this) FillProcessTree();
        if (CTRELVAApp* app = CTRELVAApp::Get()) {
            for (int id : ForwardedTemplates())
                if (app->FindDocTemplate(id)) app->UpdateTemplateViews(id, sender, hint, hintObject);
        }
        shell::Dialogs().SetModPartsListProcess(current_);
    }
    UpdateModReadout();
    UpdateStepButtons();
    if (auto* frame = dynamic_cast<CMainFrame*>(CTRELVAApp::Get() ? CTRELVAApp::Get()->GetMainWnd() : nullptr))
        frame->OnCurrentProcessChanged();
}

void CTRELVAView::OnTreeSelChanged()
{
    UpdateModReadout();
    // The case being calculated stays current until the run ends.
    if (shell::LongOperation::IsRunning()) return;
    SelectTreeProcess();
    UpdateStepButtons();
}

void CTRELVAView::SelectTreeProcess()
{
    CTRELVAProject* project = Project();
    CProcess* p = GetSelectedProcess();
    if (!project || !p) return;
    project->SetCurrentProcessId(static_cast<unsigned>(p->GetNumber()));
    if (CTRELVADoc* doc = GetDocument()) doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED, this);
}

void CTRELVAView::OnBandRangeChanged()
{
    shell::QtBandRangeCombos combos(this);
    int first = bandFirst_, last = bandLast_;
    GetBandRangeSelection(combos, first, last);
    bandFirst_ = first;
    bandLast_ = last;
    if (CTRELVADoc* doc = GetDocument()) doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    UpdateModReadout();
}

void CTRELVAView::OnDeleteProcess()
{
    if (shell::IsProjectHeld()) return;
    DeleteProcess();
}

void CTRELVAView::DeleteProcess()
{
    CTRELVAProject* project = Project();
    CProcess* p = GetSelectedProcess();
    if (!project || !p || p->GetNumber() == 0) return;
    if (framework::MessageBoxId(2180, framework::MB_YESNO | framework::MB_ICONQUESTION, {p->GetName()}) != IDYES) return;
    CMElement* parent = p->GetParent();
    if (!parent) return;
    // Windows and dialogs bound to the case close before it goes.
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->CloseCaseWindows(*p);
    parent->DeleteChild(p);
    if (!project->FindProcessById(project->GetCurrentProcessId())) project->SetCurrentProcessId(0);
    if (CTRELVADoc* doc = GetDocument()) {
        doc->SetModifiedFlag();  // the case is gone from the file only when it is saved
        doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    }
    // The ST(In)-panel TL and dissipation windows hold cases too: they reload as well.
    if (CTRELVAApp* app = CTRELVAApp::Get()) {
        for (int id = IDR_STTLDATA; id <= IDR_PANELDATA; ++id)
            if (app->FindDocTemplate(id)) app->UpdateTemplateViews(id, nullptr, shell::HINT_PROJECT_CHANGED, nullptr);
    }
}

CProcess* CTRELVAView::ConfirmNewCaseFromCurrent()
{
    CTRELVAProject* project = Project();
    CProcess* current = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    if (!GetDocument() || !current) return nullptr;
    if (framework::MessageBoxId(2168, framework::MB_YESNO | framework::MB_ICONQUESTION, {current->GetName()}) != IDYES)
        return nullptr;
    return current;
}

void CTRELVAView::OnCalculate()
{
    if (CProcess* current = ConfirmNewCaseFromCurrent()) GetDocument()->CalculateProcess(current);
}

void CTRELVAView::OnExportModels() { ExportProcessModels(); }

void CTRELVAView::ExportProcessModels()
{
    CTRELVAProject* project = Project();
    CProcess* p = GetSelectedProcess();
    if (!project || !p || p->GetNumber() == 0 || !p->IsCalculated()) return;
    // The question names the case that is exported: the selected one.
    if (framework::MessageBoxId(2186, framework::MB_YESNO | framework::MB_ICONQUESTION, {p->GetName()}) != IDYES)
        return;
    project->SetCurrentProcessId(static_cast<unsigned>(p->GetNumber()));
    int ok = 0;
    {
        shell::LongOperation running;
        ::project::WaitCursor wait;
        CTRELVACalc engine(project);
        ok = engine.ExportModels(p->GetNumber());
    }
    if (!ok) {
        framework::MessageBoxId(2151);
        return;
    }
    // The user has to find the files: the message says where they went.
    std::string files;
    if (const CHBXProjectGroup* group = project->GetHbxProjectGroup())
        for (int i = 0; i < group->GetProjectCount(); ++i)
            if (const CHBXProject* hbx = group->GetProject(i))
                files += (files.empty() ? "" : "\n") + GetExportedModelName(p->GetNumber(), hbx->GetFilePath());
    framework::MessageBoxId(IDS_MODELS_EXPORTED, framework::MB_OK, {p->GetName(), GetWorkDirectory(), files});
}

void CTRELVAView::OnProjectConfig()
{
    CTRELVADoc* doc = GetDocument();
    CTRELVAProject* project = Project();
    if (!doc || !project) return;
    if (project->GetStage() > 10) {
        doc->ReconfigureProject();
        UpdateStepButtons();
        return;
    }
    if (doc->NewProject()) {
        NotifyClientWindow(shell::NOTIFY_PROJECT_INITIALISED);
        ResetBandRange();
    }
    shell::QtBandRangeCombos combos(this);
    SelectBandRange(combos, bandFirst_, bandLast_);
    // The project may be a new one: the tree and the readout follow it.
    current_ = Project() ? Project()->GetProcess(PROC_CURRENT) : nullptr;
    FillProcessTree();
    UpdateModReadout();
    UpdateStepButtons();
}

void CTRELVAView::OnWeightConfig()
{
    CTRELVADoc* doc = GetDocument();
    if (doc && doc->EditWeights()) {
        FillProcessTree();
        UpdateModReadout();
    }
    UpdateStepButtons();
}

void CTRELVAView::OnPartsGroup()
{
    if (CTRELVADoc* doc = GetDocument()) doc->SetPartsGroup();
    UpdateStepButtons();
}

void CTRELVAView::OnAdjOption()
{
    if (CTRELVADoc* doc = GetDocument()) doc->EditAdjOption();
    UpdateStepButtons();
}

void CTRELVAView::OnTargetSpl()
{
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenSingletonWindow(IDR_TARGETSPL);
}

void CTRELVAView::OnSelectCalcParts()
{
    if (CTRELVADoc* doc = GetDocument()) doc->SelectCalcParts();
}

// The weights step edits the project's Base weights (no case: the editors open
// editable and raise the stage when confirmed); the workflow bar's button
// shows the current case's weights instead.
void CTRELVAView::OnPartsWeightWizard()
{
    shell::Workflow().ShowPartsWeightWizard(GetDlgItem(329), nullptr);
}

void CTRELVAView::OnManualTlIl()
{
    CTRELVADoc* doc = GetDocument();
    CTRELVAProject* project = Project();
    CProcess* current = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    if (!doc || !current) return;
    if (!current->IsCalculated() && IsManualKind(current->GetKind())) {
        if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenSingletonWindow(IDR_MANUALTLAC);
        return;
    }
    CDlgSelManualTlIl dialog(this);
    dialog.prompt = framework::MessageText(2168, {current->GetName()});
    dialog.choice = std::max(0, project->GetManualAdjustKind());
    if (dialog.DoModal() != IDOK) return;
    doc->AddManualProcess(current, dialog.choice == 1 ? 1 : 0);
}

void CTRELVAView::OnExcelTlAcMod()
{
    CProcess* current = ConfirmNewCaseFromCurrent();
    if (!current) return;
    CTRELVADoc* doc = GetDocument();
    const int imported = shell::Workflow().ImportTlAcModifications(*doc, current);
    // A cancelled file dialog or No at the skipped cells is the user's
    // choice: no case was made, and nothing failed.
    if (imported == CProjectManager::kDeclined) return;
    if (imported == 0) {
        framework::MessageBoxId(2151);
        return;
    }
    // The new cases are the project's whether the save writes them or not (the
    // user may cancel it at the question about a file another program changed).
    doc->SetModifiedFlag(true);
    const bool saved = doc->DoFileSave();
    doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    framework::MessageBoxId(saved ? 2152 : IDS_DONE_NOT_SAVED);
}

void CTRELVAView::OnTotalResult()
{
    CTRELVAProject* project = Project();
    CProcess* p = GetSelectedProcess();
    if (!project || !p) return;
    shell::Dialogs().OpenTotalResult(this, project->GetProcess(PROC_BASE), p);
}

void CTRELVAView::resizeEvent(QResizeEvent* event)
{
    framework::FormView::resizeEvent(event);
    Layout(event->size().width(), event->size().height());
}

void CTRELVAView::Layout(int cx, int cy)
{
    const int dx = std::max(0, cx - kFormWidth);
    const int dy = std::max(0, cy - kFormHeight);
    shell::MoveChildWindow(GetDlgItem(51103), -1, -1, 520 + dx, 300 + dy);
    shell::MoveChildWindow(GetDlgItem(kTree), -1, -1, 504 + dx, 270 + dy);
    for (int id : {51104, 1108, 1109, kReadout}) {
        if (QWidget* w = GetDlgItem(id)) w->move(w->x(), (id == kReadout ? 344 : id == 51104 ? 316 : 314) + dy);
    }
    if (auto* label = findChild<QLabel*>(QStringLiteral("label1147"))) label->move(label->x(), 344 + dy);
    for (int id : {kTotalButton, 1149, 1113}) {
        if (QWidget* w = GetDlgItem(id)) w->move((id == 1149 ? 480 : 604) + dx, (id == kTotalButton ? 342 : 376) + dy);
    }
}

// ---- Kind of a new manual case -----------------------------------------------------

CDlgSelManualTlIl::CDlgSelManualTlIl(QWidget* parent) : framework::Dialog(IDD_SEL_MANUAL_TLIL, parent) {}

bool CDlgSelManualTlIl::OnInitDialog()
{
    SetDlgItemText(51101, prompt);
    if (auto* radio = Item<QRadioButton>(choice == 1 ? 51702 : 51701)) radio->setChecked(true);
    return true;
}

void CDlgSelManualTlIl::OnOK()
{
    auto* il = Item<QRadioButton>(51702);
    choice = il && il->isChecked() ? 1 : 0;
    EndDialog(IDOK);
}
