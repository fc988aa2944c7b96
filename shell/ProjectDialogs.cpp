/*
 * Dialogs for starting and setting up a project: a start dialog over the recent files, a list of
 * HBX project entries with a target cavity, an editor for one entry, a model picker that talks to
 * the HBX server, and a wrapper that picks several files. CDlgProjectConfig works on copies of the
 * project group's entries held under root_. It opens CDlgHBXProjectConfig to add or edit one
 * entry, and it writes the copies back only in OnOK. The entry dialog reads and writes the
 * caller's path list by reference and exposes public fields, which StoreEntry copies into an
 * entry. That dialog opens CDlgSelectModel, which connects to a server and ends that server when
 * the picker is destroyed.
 */
#include "shell/ProjectDialogs.h"

#include "engine/clients/CHBXWrapper.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/FileRefusal.h"
#include "model/Progress.h"
#include "platform/automation/OleException.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/system/UserFile.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/widgets/CSXButton.h"
#include "shell/widgets/Subclass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

namespace {

QString Text(int id) { return framework::LoadString(id); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A report list: full-row selection, headings and widths.
void SetUpList(QTableWidget* list, std::initializer_list<std::pair<int, int>> columns, bool gridLines)
{
    if (!list) return;
    list->setColumnCount(static_cast<int>(columns.size()));
    int c = 0;
    // Each pair is a heading string id and a width in pixels, applied in column order.
    for (auto [heading, width] : columns) {
        list->setHorizontalHeaderItem(c, new QTableWidgetItem(Text(heading)));
        list->setColumnWidth(c++, width);
    }
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->setShowGrid(gridLines);
    // One line per row: a name never wraps into a second line of its cell.
    list->setWordWrap(false);
    // The first column takes what the others leave, so every column shows.
    list->horizontalHeader()->setStretchLastSection(false);
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// The columns after the first widen to their heading and their texts.
void FitColumns(QTableWidget* list)
{
    if (!list) return;
    // Column 0 stretches, so only later columns are fitted, and a column is never made narrower
    // than the width SetUpList gave it. Example: for a given width of 65, contents needing 90 give
    // 90, and contents needing 40 keep 65.
    for (int c = 1; c < list->columnCount(); ++c) {
        const int given = list->columnWidth(c);
        list->resizeColumnToContents(c);
        if (list->columnWidth(c) < given) list->setColumnWidth(c, given);
    }
}

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Each cell is read-only on its own, apart from the list's edit triggers.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

std::vector<int> SelectedRows(const QTableWidget* list)
{
    // selectedItems returns one entry per selected cell; the set gives each row once, in ascending
    // order. Example: cells in rows 3, 1 and 3 give {1, 3}.
    std::set<int> rows;
    if (list)
        for (const QTableWidgetItem* item : list->selectedItems()) rows.insert(item->row());
    return {rows.begin(), rows.end()};
}

void SetIcon(QWidget* root, int id, int icon, int size)
{
    if (auto* b = widgets::Subclass<CSXButton>(root, id)) b->SetIcon(icon, size, size);
}

}  // namespace

// ---- Start dialog ------------------------------------------------------------------

CDlgProjectFile::CDlgProjectFile(QWidget* parent) : framework::Dialog(IDD_PROJECT_FILE, parent)
{
    framework::CmdTarget::OnCommand(ID_FILE_NEW, [this] { OnNew(); });
    framework::CmdTarget::OnCommand(ID_FILE_OPEN, [this] { OnOpen(); });
    framework::CmdTarget::OnCommand(ID_FILE_MRU_FILE1, [this] { OnOpenSelected(); });
    framework::CmdTarget::OnCommand(ID_APP_ABOUT, [this] { OnAbout(); });
}

bool CDlgProjectFile::OnInitDialog()
{
    SetIcon(this, ID_FILE_NEW, 1244, 24);
    SetIcon(this, ID_FILE_OPEN, 1245, 24);
    // The open-selected button starts disabled and is enabled by the first selection change;
    // nothing disables it again when the selection empties.
    if (auto* b = widgets::Subclass<CSXButton>(this, ID_FILE_MRU_FILE1)) {
        b->SetIcon(1245, 16, 16);
        b->SetImageSpacing(-5);
        b->setEnabled(false);
    }
    auto* list = Item<QTableWidget>(51601);
    SetUpList(list, {{2126, 100}, {2129, 250}}, false);
    if (list) {
        // With single selection, OnOpenSelected has exactly one row to open.
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        connect(list, &QTableWidget::itemSelectionChanged, this, [this] {
            if (QWidget* b = GetDlgItem(ID_FILE_MRU_FILE1)) b->setEnabled(true);
        });
        connect(list, &QTableWidget::cellDoubleClicked, this, [this] { OnOpenSelected(); });
    }
    FillList();
    return true;
}

void CDlgProjectFile::FillList()
{
    auto* list = Item<QTableWidget>(51601);
    if (!list) return;
    std::vector<QString> files;
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->GetRecentFileList(files);
    // Rebuilt from scratch in the order of the application's recent file list, so row index and
    // list index match, which OnOpenSelected relies on.
    list->setRowCount(0);
    for (const QString& path : files) {
        const QFileInfo info(path);
        const int row = list->rowCount();
        list->insertRow(row);
        list->setItem(row, 0, Cell(info.completeBaseName()));
        // Column 0 shows the name without its last extension, and column 1 the folder with a
        // trailing slash.
        list->setItem(row, 1, Cell(info.absolutePath() + QLatin1Char('/')));
    }
}

void CDlgProjectFile::OnNew()
{
    // The dialog ends with IDOK whether or not a new document was made.
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OnFileNew();
    EndDialog(IDOK);
}

void CDlgProjectFile::OnOpen()
{
    framework::FileDialogRequest request;
    request.open = true;
    request.title = Text(AFX_IDS_OPENFILE);
    if (CTRELVAApp* app = CTRELVAApp::Get()) {
        request.directory = app->FileDialogFolder();
        // The filter is built as name|*ext|| from the project template's strings; without that
        // template no filter is set.
        if (framework::DocTemplate* t = app->FindDocTemplate(IDR_TRELVATYPE))
            request.filter = t->DocString(framework::DocTemplate::filterName) + QStringLiteral("|*") +
                             t->DocString(framework::DocTemplate::filterExt) + QStringLiteral("||");
    }
    const QStringList chosen = framework::FileDialogs().Run(request, this);
    if (chosen.isEmpty()) return;
    CTRELVAApp* app = CTRELVAApp::Get();
    // If opening fails, the dialog stays open so another file can be chosen.
    if (app && app->OpenDocumentFile(chosen.front())) EndDialog(IDOK);
}

void CDlgProjectFile::OnOpenSelected()
{
    const std::vector<int> rows = SelectedRows(Item<QTableWidget>(51601));
    CTRELVAApp* app = CTRELVAApp::Get();
    if (rows.empty() || !app) return;
    // The row index is added to the first recent-file command id, so row 2 opens the third recent
    // file. Success is judged by a main document existing afterwards; on failure the list is
    // refreshed.
    app->OnOpenRecentFile(ID_FILE_MRU_FILE1 + rows.front());
    if (app->GetMainDocument()) EndDialog(IDOK);
    else FillList();
}

void CDlgProjectFile::OnAbout()
{
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->RouteCommand(ID_APP_ABOUT);
}

// ---- HBX project entry -------------------------------------------------------------

namespace {

void AppendFileRow(QTableWidget* list, const QFileInfo& info)
{
    // Column 0 holds the file name with its extension and column 1 its folder as given;
    // ReadFileList joins them back with a slash.
    const int row = list->rowCount();
    list->insertRow(row);
    list->setItem(row, 0, Cell(info.fileName()));
    list->setItem(row, 1, Cell(info.path()));
}

}  // namespace

// paths_ refers to the caller's list, so what ReadFileList stores is what the caller reads after
// DoModal.
CDlgHBXProjectConfig::CDlgHBXProjectConfig(QWidget* parent, CMElement* siblings, QStringList& inputPowerPaths)
    : framework::Dialog(IDD_HBXPROJECT_CONFIG, parent), siblings_(siblings), paths_(inputPowerPaths)
{
    framework::CmdTarget::OnCommand(1104, [this] { OnBrowse(); });
    framework::CmdTarget::OnCommand(1032, [this] { OnSelectModel(); });
    framework::CmdTarget::OnCommand(1101, [this] { OnAddFiles(); });
    framework::CmdTarget::OnCommand(1121, [this] { OnRemoveFiles(); });
}

void CDlgHBXProjectConfig::SetProject(CHBXProject* project)
{
    project_ = project;
    if (!project) return;
    // loadedPath_ keeps the stored path, so Validate checks the file only when the user has
    // changed the path.
    path = Q(project->GetFilePath());
    loadedPath_ = path;
    seatIndex = project->GetSeatLocationNumber();
    // Seat location number -1 marks a user-named seat.
    userSeat = seatIndex == -1;
    userSeatText = userSeat ? Q(project->GetUserSeatLocationName()) : QString();
    modelIndex = project->GetModelIndex();
    modelName = Q(project->GetModelName());
}

QTableWidget* CDlgHBXProjectConfig::FileList() const { return Item<QTableWidget>(1110); }

bool CDlgHBXProjectConfig::OnInitDialog()
{
    SetIcon(this, 1104, 1246, 16);
    SetIcon(this, 1101, 1241, 16);
    SetIcon(this, 1121, 1243, 16);
    SetUpList(FileList(), {{2140, 200}, {2129, 265}}, true);
    if (auto* seats = Item<QComboBox>(1124)) {
        seats->clear();
        // There are five seat choices, indices 0 to 4; any other stored index leaves none
        // selected.
        for (int i = 0; i <= 4; ++i) seats->addItem(Q(GetSeatLocationDisplayName(i)));
        seats->setCurrentIndex(seatIndex >= 0 && seatIndex <= 4 ? seatIndex : -1);
    }
    SetDlgItemText(1106, path);
    SetDlgItemText(51101, modelName);
    SetDlgItemText(1127, userSeatText);
    if (auto* check = Item<QCheckBox>(1126)) {
        check->setChecked(userSeat);
        // Toggling the user-seat box switches which of the seat text and the seat list is enabled.
        connect(check, &QCheckBox::toggled, this, [this] { EnableControls(); });
    }
    FillFileList();
    EnableControls();
    return true;
}

void CDlgHBXProjectConfig::EnableControls()
{
    // Only edit mode 1 allows changes; in any other mode the path, model choice and seat controls
    // stay disabled. The file add and remove buttons are not touched here.
    const bool editable = editMode_ == 1;
    const bool user = Item<QCheckBox>(1126) && Item<QCheckBox>(1126)->isChecked();
    for (int id : {1104, 1032, 1126})
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(editable);
    // The path can be typed where it can be browsed for.
    if (auto* file = Item<QLineEdit>(1106)) file->setReadOnly(!editable);
    if (QWidget* w = GetDlgItem(1127)) w->setEnabled(editable && user);
    if (QWidget* w = GetDlgItem(1124)) w->setEnabled(editable && !user);
}

void CDlgHBXProjectConfig::FillFileList()
{
    QTableWidget* list = FileList();
    if (!list) return;
    // In the entry's order, top to bottom, as the list is read back: opening
    // and confirming an entry keeps the order of its input powers.
    list->setRowCount(0);
    for (const QString& p : paths_) AppendFileRow(list, QFileInfo(p));
}

void CDlgHBXProjectConfig::ReadFileList()
{
    // paths_ is emptied before the control is looked up, so without the list the caller gets an
    // empty list, which Validate refuses.
    paths_.clear();
    QTableWidget* list = FileList();
    if (!list) return;
    for (int row = 0; row < list->rowCount(); ++row)
        paths_.append(list->item(row, 1)->text() + QLatin1Char('/') + list->item(row, 0)->text());
}

void CDlgHBXProjectConfig::OnBrowse()
{
    framework::FileDialogRequest request;
    request.open = true;
    request.filter = Text(2127);
    request.title = Text(2157);
    // Starts from the path in the edit box; only an empty box falls back to the application's
    // file-dialog folder.
    request.fileName = GetDlgItemText(1106);
    if (request.fileName.isEmpty())
        if (CTRELVAApp* app = CTRELVAApp::Get()) request.directory = app->FileDialogFolder();
    request.overwritePrompt = true;
    const QStringList chosen = framework::FileDialogs().Run(request, this);
    if (!chosen.isEmpty()) SetDlgItemText(1106, chosen.front());
}

void CDlgHBXProjectConfig::OnSelectModel()
{
    const QString file = GetDlgItemText(1106);
    if (file.isEmpty()) {
        framework::MessageBox(QStringLiteral("Empty HBX File Path !"));
        return;
    }
    CDlgSelectModel dialog(this);
    dialog.SetProjectFilePath(file);
    // On cancel, the earlier model index and name are kept.
    if (dialog.DoModal() != IDOK) return;
    modelIndex = dialog.GetModelIndex();
    modelName = dialog.GetModelName();
    SetDlgItemText(51101, modelName);
}

void CDlgHBXProjectConfig::OnAddFiles()
{
    CMultiFileDialog dialog(true, {}, {}, Text(2128), this, Text(2158));
    // Beside the files listed last, else beside the HBX project file, else
    // where the program's file prompts start.
    QString folder;
    if (QTableWidget* list = FileList(); list && list->rowCount() > 0) folder = list->item(list->rowCount() - 1, 1)->text();
    else if (const QString hbx = GetDlgItemText(1106).trimmed(); !hbx.isEmpty()) folder = QFileInfo(hbx).absolutePath();
    else if (CTRELVAApp* app = CTRELVAApp::Get()) folder = app->FileDialogFolder();
    dialog.SetDirectory(folder);
    if (dialog.DoModal() != IDOK) return;
    AddFiles(dialog.GetPaths());
}

void CDlgHBXProjectConfig::AddFiles(const QStringList& files)
{
    QTableWidget* list = FileList();
    if (!list) return;
    for (const QString& p : files) {
        const QFileInfo info(p);
        // A file is an input-power configuration named by its title: a second
        // file of the same name, or of the same title with another extension,
        // would collide with the first.
        bool listed = false;
        // Example: with Engine.pwr listed, engine.PWR and Engine.txt are both skipped; rows added
        // earlier in the same call count as listed too.
        for (int row = 0; row < list->rowCount() && !listed; ++row) {
            const QString name = list->item(row, 0)->text();
            listed = name.compare(info.fileName(), Qt::CaseInsensitive) == 0 ||
                     QFileInfo(name).completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0;
        }
        if (listed) continue;
        // Below those listed, in the order picked.
        AppendFileRow(list, info);
        // changed is set only when a row is actually added.
        changed = true;
    }
}

void CDlgHBXProjectConfig::OnRemoveFiles()
{
    QTableWidget* list = FileList();
    const std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return;
    if (framework::MessageBoxId(2116, framework::MB_YESNO | framework::MB_ICONQUESTION) != IDYES) return;
    // Rows are removed from the bottom up, so a removal does not shift the rows still to go; a
    // null list never gets here, because SelectedRows then returns nothing.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) list->removeRow(*it);
    changed = true;
}

void CDlgHBXProjectConfig::TakeControls()
{
    // Copies the controls into the public fields that Validate checks and StoreEntry writes; the
    // path is trimmed, the seat text is not.
    path = GetDlgItemText(1106).trimmed();
    userSeatText = GetDlgItemText(1127);
    userSeat = Item<QCheckBox>(1126) && Item<QCheckBox>(1126)->isChecked();
    // currentIndex is -1 when no seat is chosen, which Validate refuses unless the seat is
    // user-named.
    seatIndex = Item<QComboBox>(1124) ? Item<QComboBox>(1124)->currentIndex() : -1;
}

bool CDlgHBXProjectConfig::Validate()
{
    // Checks run in order and stop at the first failure, showing its message: path, file, input
    // files, seat, then name and seat clashes with sibling entries.
    if (path.isEmpty()) return framework::MessageBoxId(2119), false;
    if (path != loadedPath_) {
        // A path typed by hand names a file that is there, or is refused.
        const QFileInfo file(path);
        if (!file.exists())
            return framework::MessageBoxId(AFX_IDP_FILE_NOT_FOUND, framework::MB_OK | framework::MB_ICONEXCLAMATION,
                                           {path.toStdString()}),
                   false;
        // A path that exists but is not a regular file goes to the shared user-file check so the
        // message names what it is; the size limit is the largest value, so only the kind is
        // judged. If that check throws nothing, validation goes on.
        if (!file.isFile()) {
            // Refused as every reader refuses it, saying what it is instead.
            try {
                sys::CheckUserFile(path.toStdString(), std::numeric_limits<std::uint64_t>::max());
            } catch (const sys::UserFileError& refusal) {
                framework::MessageBox(QString::fromStdString(model::FileRefusalText(refusal)),
                                      framework::MB_OK | framework::MB_ICONEXCLAMATION);
                return false;
            }
        }
        // The accepted path is stored as an absolute path.
        path = file.absoluteFilePath();
    }
    // The list is read back here, so the caller's path list is overwritten even when a later check
    // fails.
    ReadFileList();
    if (paths_.isEmpty()) return framework::MessageBoxId(2120), false;
    if (!userSeat && seatIndex < 0) return framework::MessageBoxId(2121), false;
    if (userSeat && userSeatText.isEmpty()) return framework::MessageBoxId(2123), false;
    const std::string baseName = GetFileBaseName(path.toStdString());
    const std::string seatName = userSeat ? userSeatText.toStdString() : GetSeatLocationDisplayName(seatIndex);
    // An entry clashes with a sibling whose name equals the new file's base name; the entry being
    // edited is skipped by pointer.
    for (int i = 0; siblings_ && i < siblings_->GetChildCount(); ++i) {
        auto* other = dynamic_cast<CHBXProject*>(siblings_->GetChild(i));
        if (!other || other == project_) continue;
        if (other->GetName() == baseName) return framework::MessageBoxId(2102, framework::MB_OK, {path.toStdString()}), false;
    }
    // A second pass refuses a seat name already used by another entry, user-named seats included.
    for (int i = 0; siblings_ && i < siblings_->GetChildCount(); ++i) {
        auto* other = dynamic_cast<CHBXProject*>(siblings_->GetChild(i));
        if (!other || other == project_) continue;
        if (other->GetSeatLocationName() == seatName) return framework::MessageBoxId(2108, framework::MB_OK, {seatName}), false;
    }
    return true;
}

void CDlgHBXProjectConfig::OnOK()
{
    // EndDialog is reached only when Validate passes; otherwise the dialog stays open behind the
    // message shown.
    TakeControls();
    if (!Validate()) return;
    EndDialog(IDOK);
}

// ---- Project configuration ---------------------------------------------------------

CDlgProjectConfig::CDlgProjectConfig(QWidget* parent) : framework::Dialog(IDD_PROJECT_CONFIG, parent)
{
    CTRELVAApp* app = CTRELVAApp::Get();
    CTRELVADoc* doc = app ? app->GetMainDocument() : nullptr;
    // project_ is the main document's project; without one, the dialog edits only copies and OnOK
    // writes nothing back.
    project_ = doc ? doc->GetProject() : nullptr;
    framework::CmdTarget::OnCommand(1100, [this] { AddProject(); });
    framework::CmdTarget::OnCommand(1106, [this] { EditProject(); });
    framework::CmdTarget::OnCommand(1119, [this] { DeleteProjects(); });
}

CDlgProjectConfig::~CDlgProjectConfig() = default;

QTableWidget* CDlgProjectConfig::ProjectList() const { return Item<QTableWidget>(1105); }

bool CDlgProjectConfig::OnInitDialog()
{
    SetIcon(this, 1119, 1243, 16);
    SetIcon(this, 1106, 1247, 16);
    SetIcon(this, 1100, 1241, 16);
    SetUpList(ProjectList(), {{2117, 400}, {2156, 65}}, false);
    if (project_) {
        if (auto* combo = Item<QComboBox>(1125)) combo->setCurrentText(Q(project_->GetTargetCavityName()));
        CHBXProjectGroup* group = project_->GetHbxProjectGroup();
        for (int i = 0; group && i < group->GetProjectCount(); ++i) {
            // Entries are copied into root_, so edits and deletions stay local until OnOK replaces
            // the group's entries.
            auto copy = std::make_unique<CHBXProject>(&root_);
            copy->CopyFrom(*group->GetProject(i));
            root_.AddChild(std::move(copy));
        }
        // The target cavity is shown even before the list is read from the modeller.
        if (auto* combo = Item<QComboBox>(1125); combo && !project_->GetTargetCavityName().empty()) {
            combo->addItem(Q(project_->GetTargetCavityName()));
            combo->setCurrentIndex(0);
        }
    }
    // Editable as its template has it: a name the modeller did not list can be typed.
    if (auto* combo = Item<QComboBox>(1125)) combo->setEnabled(false);
    if (auto* list = ProjectList())
        connect(list, &QTableWidget::cellDoubleClicked, this, [this] {
            // Double-clicking edits only when the dialog is editable.
            if (editable_) EditProject();
        });
    FillList();
    for (int id : {1100, 1119})
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(editable_ != 0);
    return true;
}

void CDlgProjectConfig::FillList()
{
    QTableWidget* list = ProjectList();
    if (!list) return;
    list->setRowCount(0);
    for (int i = 0; i < root_.GetChildCount(); ++i) {
        auto* p = dynamic_cast<CHBXProject*>(root_.GetChild(i));
        if (!p) continue;
        list->insertRow(i);
        QTableWidgetItem* name = Cell(Q(p->GetName()));
        // The row carries a raw pointer to its entry in root_, which SelectedProject and
        // DeleteProjects read back; FillList must run after root_ changes.
        name->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(p)));
        list->setItem(i, 0, name);
        list->setItem(i, 1, Cell(Q(p->GetSeatLocationName())));
    }
    FitColumns(list);
}

CHBXProject* CDlgProjectConfig::SelectedProject() const
{
    QTableWidget* list = ProjectList();
    const std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return nullptr;
    // Gives the entry of the first selected row, or null with no selection.
    return static_cast<CHBXProject*>(list->item(rows.front(), 0)->data(Qt::UserRole).value<void*>());
}

namespace {

// A user-named seat stores its name, otherwise the seat number is stored; the path list replaces
// the entry's input-power files.
void StoreEntry(CHBXProject& p, const CDlgHBXProjectConfig& dialog, const QStringList& paths)
{
    p.SetFilePath(dialog.path.toStdString());
    if (dialog.userSeat) p.SetUserSeatLocationName(dialog.userSeatText.toStdString());
    else p.SetSeatLocationNumber(dialog.seatIndex);
    p.SetModelIndex(dialog.modelIndex);
    p.SetModelName(dialog.modelName.toStdString());
    CVmStringList files;
    for (const QString& f : paths) files.Add(f.toStdString());
    p.SetInputPowerFiles(files);
}

}  // namespace

void CDlgProjectConfig::AddProject()
{
    QStringList paths;
    // A new entry starts with an empty path list and edit mode 1; its files come back through
    // paths.
    CDlgHBXProjectConfig dialog(this, &root_, paths);
    dialog.SetEditMode(1);
    if (dialog.DoModal() != IDOK) return;
    auto added = std::make_unique<CHBXProject>(&root_);
    StoreEntry(*added, dialog, paths);
    root_.AddChild(std::move(added));
    FillList();
    // Adding an entry triggers reading the target cavities until one read returns names.
    if (!cavitiesRead_) ReadTargetCavities();
}

void CDlgProjectConfig::EditProject()
{
    CHBXProject* p = SelectedProject();
    if (!p) return;
    QStringList paths;
    // The entry's files seed the list the dialog edits, and the same list carries the result back.
    for (int i = 0; i < p->GetInputPowerCount(); ++i) paths.append(Q(p->GetInputPowerFilePath(i)));
    CDlgHBXProjectConfig dialog(this, &root_, paths);
    dialog.SetProject(p);
    dialog.SetEditMode(editable_);
    if (dialog.DoModal() != IDOK) return;
    StoreEntry(*p, dialog, paths);
    FillList();
    // changed_ records file-list edits, so a non-editable dialog asks before writing them back in
    // OnOK.
    if (dialog.changed) changed_ = 1;
    // A new project whose cavities could not be read tries again with the entry as now chosen.
    if (editable_ && !cavitiesRead_) ReadTargetCavities();
}

void CDlgProjectConfig::DeleteProjects()
{
    QTableWidget* list = ProjectList();
    const std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return;
    if (framework::MessageBoxId(2116, framework::MB_YESNO | framework::MB_ICONQUESTION) != IDYES) return;
    // All selected entries are collected before any is deleted, then the list is rebuilt from
    // root_.
    std::vector<CHBXProject*> doomed;
    for (int row : rows) doomed.push_back(static_cast<CHBXProject*>(list->item(row, 0)->data(Qt::UserRole).value<void*>()));
    for (CHBXProject* p : doomed) root_.DeleteChild(p);
    FillList();
}

void CDlgProjectConfig::ReadTargetCavities()
{
    auto* combo = Item<QComboBox>(1125);
    if (!combo) return;
    project::WaitCursor wait;
    combo->clear();
    // Cavities are read from the first entry's HBX file only; with no entries, the combo is left
    // empty.
    auto* first = root_.GetChildCount() > 0 ? dynamic_cast<CHBXProject*>(root_.GetChild(0)) : nullptr;
    if (!first) return;
    try {
        CHBXManager manager(first);
        manager.SetProjectFile(first->GetFilePath());
        CHBXWrapper& hbx = manager.GetApp();
        std::string target = hbx.GetDefaultTargetSubsystem(2);
        // If the server gives no default target, the name "Cav Interior -C" is used.
        if (target.empty()) target = "Cav Interior -C";
        CHBXModelProjectEx model;
        CVmStringList names;
        if (hbx.GetModelProjectObject(0, &model)) model.GetSubsystemList(2, names);
        for (int i = 0; i < names.GetCount(); ++i) combo->addItem(Q(names[i]));
        // The target is selected, and if the listed names lack it, it is appended so it still
        // shows.
        int at = combo->findText(Q(target));
        if (at < 0) {
            combo->addItem(Q(target));
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at);
        manager.Close();
        // Only a non-empty name list counts as read; an empty one lets the next add or edit try
        // again.
        cavitiesRead_ = names.GetCount() > 0;
    } catch (const model::UserCancelled&) {
        // The manager has told the user why.
    } catch (const automation::DispatchException& e) {
        framework::MessageBox(Q(e.description));
    }
    // The combo is enabled after any read attempt that got this far, whether it succeeded or
    // threw.
    combo->setEnabled(true);
}

void CDlgProjectConfig::OnOK()
{
    // A non-editable dialog closes at once unless file lists changed; after a yes to that question
    // it goes on to write like an editable one.
    if (!editable_) {
        if (changed_) {
            if (framework::MessageBoxId(2188, framework::MB_YESNO | framework::MB_ICONQUESTION) != IDYES) return;
        } else {
            EndDialog(IDOK);
            return;
        }
    }
    const std::string target = Item<QComboBox>(1125) ? Item<QComboBox>(1125)->currentText().toStdString() : std::string();
    // Writing needs at least one entry and a non-empty target name.
    if (root_.GetChildCount() == 0) return (void)framework::MessageBoxId(2119);
    if (target.empty()) return (void)framework::MessageBoxId(2122);
    if (project_) {
        CHBXProjectGroup* group = project_->GetHbxProjectGroup();
        // The group's entries are replaced wholesale by copies of root_'s, in list order.
        group->RemoveAllProjects();
        for (int i = 0; i < root_.GetChildCount(); ++i)
            if (auto* copy = dynamic_cast<CHBXProject*>(root_.GetChild(i))) group->AddProject()->CopyFrom(*copy);
        project_->SetTargetCavityName(target);
    }
    EndDialog(IDOK);
}

// ---- Model selector ----------------------------------------------------------------

CDlgSelectModel::CDlgSelectModel(QWidget* parent) : framework::Dialog(IDD_SELECT_MODEL, parent) {}

// Destroying the dialog ends the server it connected to.
CDlgSelectModel::~CDlgSelectModel() { CloseServer(); }

bool CDlgSelectModel::OnInitDialog()
{
    SetDlgItemText(51101, QFileInfo(path_).fileName());
    bool ok = false;
    {
        project::WaitCursor wait;
        // The wait cursor covers only connecting and opening, and is gone before any message box.
        ok = OpenProject();
    }
    if (!ok) {
        framework::MessageBoxId(2125);
        // On failure OK is disabled while the dialog stays open, so only cancel closes it.
        if (QWidget* b = GetDlgItem(IDOK)) b->setEnabled(false);
        return true;
    }
    FillList();
    return true;
}

bool CDlgSelectModel::OpenProject()
{
    // A new wrapper is made on each call; a failed connection or a dispatch error reports false
    // and leaves server_ set for CloseServer.
    server_ = std::make_unique<CHBXWrapper>();
    try {
        if (!server_->Connect()) return false;
        return server_->OpenProjectFile(path_.toStdString());
    } catch (const automation::DispatchException&) {
        return false;
    }
}

void CDlgSelectModel::FillList()
{
    auto* list = Item<QListWidget>(51601);
    if (!list || !server_) return;
    try {
        const long count = server_->GetModelProjectCount();
        for (long i = 0; i < count; ++i) {
            try {
                auto* item = new QListWidgetItem(Q(server_->GetModelProjectName(i)), list);
                // The model's server index is stored with the item; a name that fails to load
                // leaves a gap, so list rows and model indices can differ.
                item->setData(Qt::UserRole, static_cast<int>(i));
            } catch (const automation::DispatchException&) {
                // Not a model object: not listed.
            }
        }
    } catch (const automation::DispatchException& e) {
        framework::MessageBox(Q(e.description));
    }
}

void CDlgSelectModel::OnOK()
{
    auto* list = Item<QListWidget>(51601);
    QListWidgetItem* item = list ? list->currentItem() : nullptr;
    // With no current item, OK does nothing.
    if (!item) return;
    modelIndex_ = item->data(Qt::UserRole).toInt();
    modelName_ = item->text();
    EndDialog(IDOK);
}

void CDlgSelectModel::CloseServer()
{
    if (!server_) return;
    // Only the server this dialog started is ended; the automation layer
    // refuses any other process.
    try {
        if (server_->HasApplication()) server_->TerminateServer(0);
    } catch (const automation::DispatchException&) {
    }
    // ReleaseAll runs even when termination threw, and server_ is dropped so a second call does
    // nothing.
    server_->ReleaseAll();
    server_.reset();
}

// ---- Several files -----------------------------------------------------------------

CMultiFileDialog::CMultiFileDialog(bool open, const QString& defaultExt, const QString& fileName,
                                   const QString& filter, QWidget* parent, const QString& title)
    : parent_(parent)
{
    request_.open = open;
    // Several files are allowed only when opening.
    request_.multiple = open;
    request_.defaultSuffix = defaultExt;
    request_.fileName = fileName;
    request_.filter = filter;
    request_.title = title;
    request_.overwritePrompt = true;
}

int CMultiFileDialog::DoModal()
{
    const QStringList chosen = framework::FileDialogs().Run(request_, parent_);
    // On cancel, the paths from an earlier run are kept.
    if (chosen.isEmpty()) return IDCANCEL;
    paths_.clear();
    for (QString p : chosen) {
        // A file in a drive's root chosen with a doubled separator.
        if (p.size() > 3 && p.mid(1, 3) == QStringLiteral(":\\\\")) p.remove(3, 1);
        paths_.append(p);
    }
    return IDOK;
}
