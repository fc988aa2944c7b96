#include "shell/CTRELVAView.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "engine/project/ProjectServices.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CMainFrame.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/ShellUtil.h"
#include "shell/widgets/CSXButton.h"
#include "shell/widgets/Subclass.h"

#include <QComboBox>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

namespace {

constexpr int kTree = 52301;
constexpr int kReadout = 1147;
constexpr int kTotalButton = 1146;
// The form as its template lays it out; resizing moves what is right of or below the tree.
constexpr int kFormWidth = 730;
constexpr int kFormHeight = 460;

QString Text(int id) { return framework::LoadString(id); }

}  // namespace

CTRELVAView::CTRELVAView() : framework::FormView(1427) { MapCommands(); }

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
    OnUpdateCommand(1149, [this](framework::CmdUI& ui) {
        ui.Enable(current_ && current_->GetNumber() != 0 && current_->IsCalculated());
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
    ResetBandRange();
    if (CTRELVAProject* project = Project()) current_ = project->GetProcess(PROC_CURRENT);
    FillProcessTree();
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
    const int widths[] = {250, 70, 50, 200};
    for (int c = 0; c < 4; ++c) tree->setColumnWidth(c, widths[c]);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(true);
    if (treeReady_) return;
    treeReady_ = true;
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
        if (CProcess* p = project ? project->FindProcessById(item->data(0, Qt::UserRole).toUInt()) : nullptr)
            p->SetComment(item->text(3).toStdString());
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
    // The SPL change and status columns are at least as wide as their texts.
    const int widths[] = {250, 70, 50};
    for (int c = 1; c < 3; ++c) {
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
        item->setText(1, QString::fromStdString(calc::CFormat("%.1f", mod)));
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
    SetDlgItemText(kReadout, QString::fromStdString(calc::CFormat("%.1f", mod)));
    if (auto* button = Item<QPushButton>(kTotalButton)) button->setEnabled(true);
}

void CTRELVAView::OnUpdate(framework::View* sender, long hint, void* hintObject)
{
    CTRELVAProject* project = Project();
    current_ = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    UpdateModReadout();
    if (hint == shell::HINT_PROJECT_CHANGED) {
        if (hintObject != this) FillProcessTree();
        if (CTRELVAApp* app = CTRELVAApp::Get()) {
            for (int id = shell::FIRST_FORWARDED_TEMPLATE; id <= shell::LAST_FORWARDED_TEMPLATE; ++id)
                if (app->FindDocTemplate(id)) app->UpdateTemplateViews(id, sender, hint, hintObject);
        }
        shell::Dialogs().SetModPartsListProcess(current_);
    }
    if (auto* frame = dynamic_cast<CMainFrame*>(CTRELVAApp::Get() ? CTRELVAApp::Get()->GetMainWnd() : nullptr))
        frame->OnCurrentProcessChanged();
}

void CTRELVAView::OnTreeSelChanged()
{
    UpdateModReadout();
    // The case being calculated stays current until the run ends.
    if (shell::LongOperation::IsRunning()) return;
    SelectTreeProcess();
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
    if (shell::LongOperation::IsRunning()) return;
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
    // Windows showing the case or its descendants reload from the project below.
    parent->DeleteChild(p);
    if (!project->FindProcessById(project->GetCurrentProcessId())) project->SetCurrentProcessId(0);
    if (CTRELVADoc* doc = GetDocument()) doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CTRELVAView::OnCalculate()
{
    CTRELVADoc* doc = GetDocument();
    CTRELVAProject* project = Project();
    CProcess* current = project ? project->GetProcess(PROC_CURRENT) : nullptr;
    if (!doc || !current) return;
    if (framework::MessageBoxId(2168, framework::MB_YESNO | framework::MB_ICONQUESTION, {current->GetName()}) != IDYES)
        return;
    doc->CalculateProcess(current);
}

void CTRELVAView::OnExportModels() { ExportProcessModels(); }

void CTRELVAView::ExportProcessModels()
{
    CTRELVAProject* project = Project();
    CProcess* p = GetSelectedProcess();
    if (!project || !p || p->GetNumber() == 0 || !p->IsCalculated()) return;
    CProcess* current = project->GetProcess(PROC_CURRENT);
    if (framework::MessageBoxId(2186, framework::MB_YESNO | framework::MB_ICONQUESTION,
                                {current ? current->GetName() : p->GetName()}) != IDYES)
        return;
    project->SetCurrentProcessId(static_cast<unsigned>(p->GetNumber()));
    int ok = 0;
    {
        shell::LongOperation running;
        ::project::WaitCursor wait;
        CTRELVACalc engine(project);
        ok = engine.ExportModels(p->GetNumber());
    }
    framework::MessageBoxId(ok ? 2152 : 2151);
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
    for (int id : {kTotalButton, 1149, 1113}) {
        if (QWidget* w = GetDlgItem(id)) w->move((id == 1149 ? 480 : 604) + dx, (id == kTotalButton ? 342 : 376) + dy);
    }
}
