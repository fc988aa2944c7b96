#include "shell/CTRELVADoc.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/FileRefusal.h"
#include "model/ProjectFile.h"
#include "platform/archive/Archive.h"
#include "platform/automation/VfxOle.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/AutomationObjects.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/ShellServices.h"

#include <map>
#include <optional>
#include <utility>

namespace {

std::uint64_t nextSerial = 1;

// Another program saved or removed the file between the check and the
// rename: the save wrote nothing and is silent about it (OnSaveDocument
// checks again, and asks or says why).
class SaveOvertaken : public framework::UserException {};

// Sets a flag for a scope and puts back what it was.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), was_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = was_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

std::map<std::uint64_t, CTRELVADoc*>& LiveDocuments()
{
    static std::map<std::uint64_t, CTRELVADoc*> docs;
    return docs;
}

}  // namespace

CTRELVADoc::CTRELVADoc() : project_(std::make_unique<CTRELVAProject>(1)), serial_(nextSerial++)
{
    LiveDocuments()[serial_] = this;
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->SetMainDocument(this);
    VfxOleLockApp();
}

CTRELVADoc::~CTRELVADoc()
{
    LiveDocuments().erase(serial_);
    if (CTRELVAApp* app = CTRELVAApp::Get()) {
        // The windows and dialogs pointing into the project go before it.
        if (app->GetMainDocument() == this) {
            app->CloseProjectWindows();
            app->SetMainDocument(nullptr);
            if (auto* frame = dynamic_cast<CMainFrame*>(app->GetMainWnd())) frame->ClearProcessName();
        }
    }
    project_.reset();
    VfxOleUnlockApp();
}

CTRELVADoc* CTRELVADoc::FindBySerial(std::uint64_t serial)
{
    auto it = LiveDocuments().find(serial);
    return it != LiveDocuments().end() ? it->second : nullptr;
}

automation::DispatchRef CTRELVADoc::GetIDispatch() { return shell::MakeDocumentDispatch(*this); }

void CTRELVADoc::ReplaceProject(std::unique_ptr<CTRELVAProject> project)
{
    if (!project) return;
    if (CTRELVAApp* app = CTRELVAApp::Get(); app && app->GetMainDocument() == this) app->CloseProjectWindows();
    project_ = std::move(project);
}

// ---- Framework ------------------------------------------------------------------------

bool CTRELVADoc::OnNewDocument()
{
    if (!framework::Document::OnNewDocument()) return false;
    known_.reset();
    project_->InitAveragingMatrix(0);
    return true;
}

bool CTRELVADoc::OnOpenDocument(const QString& path)
{
    // A folder, a device, a pipe or a socket is refused by the read (ReadFile),
    // which says what it is.
    if (!framework::Document::OnOpenDocument(path)) return false;
    project_->InitAveragingMatrix(0);
    // Bytes after the project: no save of the program leaves them, so they
    // are no part of it; the project opens, and the user learns that the
    // next save drops them.
    if (trailingBytes_ > 0)
        framework::MessageBoxId(IDS_PROJECT_FILE_TRAILING_BYTES, framework::MB_OK | framework::MB_ICONINFORMATION,
                                {path.toStdString(), std::to_string(trailingBytes_)});
    // Cases of kinds older files may hold ask for their own windows, which no
    // template of this program carries (nothing opens for them).
    if (CProcess* current = project_->GetProcess(PROC_CURRENT); current && !current->IsCalculated()) {
        CTRELVAApp* app = CTRELVAApp::Get();
        if (app && current->GetKind() == 95) app->OpenSingletonWindow(109);
        if (app && current->GetKind() == 97) app->OpenSingletonWindow(110);
    }
    return true;
}

bool CTRELVADoc::ReadFile(const QString& path, QString& error)
{
    model::ProjectFileContents contents;
    try {
        // The program read the file before it closed the project this one
        // replaces (CTRELVAApp::OpenDocumentFile); else it is read now.
        CTRELVAApp* app = CTRELVAApp::Get();
        std::optional<model::ProjectFileContents> read = app ? app->TakeReadProject(path) : std::nullopt;
        contents = read ? std::move(*read) : model::LoadProjectFile(path.toStdString());
    } catch (const sys::UserFileError& refusal) {
        error = QString::fromStdString(model::FileRefusalText(refusal));
        return false;
    } catch (const model::NewerProjectError& newer) {
        error = QString::fromStdString(model::NewerProjectText(newer));
        return false;
    } catch (const archive::ArchiveError& damage) {
        error = framework::MessageText(IDS_FILE_READ_FAILED, {path.toStdString(), model::ProjectDamageText(damage)});
        return false;
    }
    version_ = contents.version;
    if (std::optional<sys::FilePlace> place = sys::PlaceOf(path.toStdString()))
        known_ = KnownFile{std::move(*place), contents.source};
    else
        known_.reset();
    trailingBytes_ = contents.trailingBytes;
    ReplaceProject(std::move(contents.project));
    // The program's process numbers go on from the project's.
    model::TakeProcessCounter(contents);
    project_->RebuildIndex();
    return true;
}

bool CTRELVADoc::WriteFile(const QString& path, QString& error)
{
    // Never over a file the project itself uses (its HBX models, their
    // working copies, its input powers), also through a link: that would
    // destroy the model.
    const std::string file = path.toStdString();
    if (!model::FileUsedByProject(file, *project_).empty()) {
        error = framework::MessageText(IDS_SAVE_OVER_USED_FILE, {file});
        return false;
    }
    std::optional<model::ProjectFileSource> written;
    try {
        if (saving_ && saving_->checked) {
            written = model::SaveProjectFileOver(file, *project_, saving_->mayReplace);
            if (!written) {
                overtaken_ = true;
                throw SaveOvertaken();
            }
        } else {
            written = model::SaveProjectFile(file, *project_);
        }
    } catch (const sys::FileWriteError& refusal) {
        error = QString::fromStdString(model::FileWriteRefusalText(refusal));
        return false;
    }
    // What this save wrote, not what the name holds by now: the next save
    // asks only when another program's bytes are there then.
    std::optional<sys::FilePlace> place = saving_ && saving_->place ? saving_->place : sys::PlaceOf(file);
    if (place)
        known_ = KnownFile{std::move(*place), *written};
    else
        known_.reset();
    return true;
}

CTRELVADoc::SaveCheck CTRELVADoc::ConfirmOverwrite(const QString& path)
{
    const std::string file = path.toStdString();
    SaveCheck check;
    check.place = sys::PlaceOf(file);
    // A file the document does not know (a new name, which Save As asked
    // about; the file it left by a Save As elsewhere) is not checked.
    if (!known_ || !check.place || *check.place != known_->place) return check;
    using Found = model::ProjectFileLook::Found;
    const model::ProjectFileLook look = model::LookAtProjectFile(file, known_->bytes);
    check.checked = true;
    check.mayReplace = look.now;
    if (look.found == Found::Same) {
        // Only its rights, owner, times or links changed, or the same bytes
        // came back (a backup restored): nobody's work is at stake.
        known_->bytes = *look.now;
        return check;
    }
    // A name given for this save where no file is any more: there is nothing
    // of anyone's to lose.
    if (look.found == Found::None && namedSave_) return check;
    // Another program saved its own work there (or took the file away) after
    // this document read or wrote it: writing now would throw that work away
    // unseen. The user decides; a program nobody attends saves nothing and
    // says why (in the log and to the client).
    // Where no file is any more, writing loses nothing: the texts say so.
    const bool removed = look.found == Found::None;
    const std::string what =
        framework::MessageText(removed ? IDS_FILE_CHANGED_REMOVED : IDS_FILE_CHANGED_WRITTEN).toStdString();
    if (shell::NobodyAttends()) {
        framework::MessageBoxId(removed ? IDS_SAVE_FILE_REMOVED_REFUSED : IDS_SAVE_FILE_CHANGED_REFUSED,
                                framework::MB_OK | framework::MB_ICONEXCLAMATION, {file, what});
        check.answer = Overwrite::Cancel;
        return check;
    }
    // Save As is the default: it keeps both.
    const framework::MessageButtonTexts buttons(
        {{IDYES, framework::LoadString(IDS_BUTTON_OVERWRITE)}, {IDNO, framework::LoadString(IDS_BUTTON_SAVE_AS)}});
    switch (framework::MessageBoxId(removed ? IDS_SAVE_FILE_REMOVED_ASK : IDS_SAVE_FILE_CHANGED_ASK,
                                    framework::MB_YESNOCANCEL | framework::MB_ICONEXCLAMATION | framework::MB_DEFBUTTON2,
                                    {file, what})) {
        case IDYES:
            // What cannot be read cannot be looked at again before the rename.
            if (look.found == Found::Other && !look.now) check.checked = false;
            check.answer = Overwrite::Write;
            break;
        case IDNO: check.answer = Overwrite::SaveAs; break;
        default: check.answer = Overwrite::Cancel; break;
    }
    return check;
}

bool CTRELVADoc::DoFileSave()
{
    const FlagScope plain(plainSave_, true);
    return framework::Document::DoFileSave();
}

bool CTRELVADoc::DoSave(const QString& path, bool replace)
{
    // A copy saved elsewhere (replace false) leaves the document with its file.
    const std::optional<KnownFile> own = known_;
    QString target = path;
    for (;;) {
        saveAsAsked_ = false;
        // A file dialog the user closed ends the save before OnSaveDocument.
        lastSave_ = SaveResult::Cancelled;
        bool saved = false;
        {
            const FlagScope named(namedSave_, target.isEmpty() || !plainSave_);
            saved = framework::Document::DoSave(target, replace);
        }
        if (saved) {
            if (!replace) known_ = own;
            return true;
        }
        if (!saveAsAsked_) return false;
        // Save As at the question: a name is asked for, and the document takes it.
        target.clear();
        replace = true;
    }
}

bool CTRELVADoc::OnSaveDocument(const QString& path)
{
    for (;;) {
        SaveCheck check = ConfirmOverwrite(path);
        switch (check.answer) {
            case Overwrite::Write: break;
            case Overwrite::SaveAs: saveAsAsked_ = true; return false;
            case Overwrite::Cancel:
                lastSave_ = shell::NobodyAttends() ? SaveResult::Refused : SaveResult::Cancelled;
                return false;
        }
        lastSave_ = SaveResult::Refused;
        // A project File > Open read before its save prompt may no longer be
        // what its file holds.
        if (CTRELVAApp* app = CTRELVAApp::Get()) app->NoteProjectSave();
        saving_ = std::move(check);
        overtaken_ = false;
        const bool saved = framework::Document::OnSaveDocument(path);
        saving_.reset();
        if (saved) break;
        // Another program saved into the file or removed it while this save
        // wrote: nothing was written, and what is there now is checked as
        // before the save (asked about, or refused).
        if (!overtaken_) return false;
    }
    lastSave_ = SaveResult::Saved;
    NotifyClientWindow(shell::NOTIFY_PROJECT_SAVED);
    return true;
}

bool CTRELVADoc::SaveModified()
{
    if (shell::LongOperation::IsRunning()) return false;
    // What a tool dialog holds unapplied is asked about first: applying it
    // changes the project, whose own question follows.
    if (!shell::Dialogs().SettleToolDialogs()) return false;
    return framework::Document::SaveModified();
}

void CTRELVADoc::OnCloseDocument()
{
    if (IsClosing()) return;
    if (shell::LongOperation::IsRunning()) return;
    // The 3D window and every result window close with the project.
    if (CTRELVAApp* app = CTRELVAApp::Get(); app && app->GetMainDocument() == this) app->CloseProjectWindows();
    framework::Document::OnCloseDocument();
}

// ---- Workflow -------------------------------------------------------------------------

int CTRELVADoc::NewProject() { return shell::Workflow().NewProject(*this); }

void CTRELVADoc::ReconfigureProject() { shell::Workflow().ReconfigureProject(*this); }

int CTRELVADoc::ReloadProject()
{
    if (shell::LongOperation::IsRunning()) return 0;
    // The project as configured: an initialisation that does not complete
    // (cancelled, failed, or ended by a modeller or working copy that cannot
    // be opened) puts it back, so that nothing half imported stays and what
    // the user configured is whole, to be saved or initialised again.
    const std::vector<std::uint8_t> configured = model::WriteProjectFile(*project_);
    int ok = 0;
    try {
        shell::LongOperation running(shell::LongOperation::What::Initialisation);
        CProjectManager manager(project_.get());
        ok = manager.InitProject();
    } catch (...) {
        PutBackProject(configured);
        throw;
    }
    if (!ok) {
        PutBackProject(configured);
        return 0;
    }
    project_->RebuildIndex();
    project_->InitBaseWeights();
    project_->InitAveragingMatrix(0);
    project_->SetStage(20);
    // The initialised project is on disk only once it is saved (a client may
    // not save, a save may fail): closing asks until then.
    SetModifiedFlag(true);
    return 1;
}

void CTRELVADoc::PutBackProject(const std::vector<std::uint8_t>& configured)
{
    try {
        model::ProjectFileContents contents = model::ReadProjectFile(configured, model::CounterOnRead::Keep);
        // The HBX projects stay the objects they are: automation clients
        // hold them (by their serials), and they hold the configuration.
        CHBXProjectGroup* kept = project_->GetHbxProjectGroup();
        CHBXProjectGroup* read = contents.project->GetHbxProjectGroup();
        if (kept && read) {
            const int at = contents.project->IndexOfChild(read);
            contents.project->DeleteChild(read);
            contents.project->InsertChild(at, project_->RemoveChild(kept).release());
        }
        ReplaceProject(std::move(contents.project));
        project_->RebuildIndex();
    } catch (const std::exception&) {
        // Not expected of the program's own bytes: the project stays as the
        // initialisation left it.
    }
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

int CTRELVADoc::EditWeights()
{
    if (!shell::Dialogs().EditWeightConfig(*this)) return 0;
    project_->RaiseStage(22);
    SetModifiedFlag(true);
    return 1;
}

void CTRELVADoc::SetPartsGroup()
{
    shell::Dialogs().CloseSetPartsGroup();
    CProcess* base = project_->GetProcess(PROC_BASE);
    if (!base) return;
    shell::Dialogs().OpenSetPartsGroup(*this, base->GetChildCount() > 0);
}

void CTRELVADoc::EditAdjOption()
{
    if (!shell::Dialogs().EditAdjOption(*this)) return;
    if (CProcess* base = project_->GetProcess(PROC_BASE)) base->SetExcludeLeaks(project_->GetExcludeLeaks());
    project_->RaiseStage(30);
    SetModifiedFlag(true);
}

void CTRELVADoc::SelectCalcParts() { shell::Dialogs().OpenSelCalcParts(*this); }

void CTRELVADoc::OnTargetSplSet()
{
    project_->RaiseStage(42);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CTRELVADoc::OpenPartsWeight(CProcess* process) { shell::Dialogs().OpenPartsWeight(process); }
void CTRELVADoc::OpenLeakWeight(CProcess* process) { shell::Dialogs().OpenLeakWeight(process); }
void CTRELVADoc::OpenTargetCavityWeight(CProcess* process) { shell::Dialogs().OpenTargetCavityWeight(process); }
void CTRELVADoc::OpenStPartsWeight(CProcess* process) { shell::Dialogs().OpenStPartsWeight(process); }

void CTRELVADoc::GetEnabledParts(std::vector<int>& parts) const
{
    parts.clear();
    for (int i = 0; i < project_->GetPartCount(); ++i)
        if (project_->GetPart(i)->calcFlag) parts.push_back(i);
}

int CTRELVADoc::CalculateProcess(CProcess* parent)
{
    if (!parent || shell::LongOperation::IsRunning()) return 0;
    const int adjustMode = project_->GetAdjustMode();
    CProcess* child = parent->CreateChildProcess(ET_PROCESS_AUTO, adjustMode < 0 ? 0 : adjustMode);
    GetEnabledParts(child->GetSelectedParts());
    // The new case is the project's whatever the run gives: a case that is
    // not calculated (cancelled at any moment, failed, ended by an error of
    // the modeller) stays in the tree, uncalculated and current, and closing
    // asks to save it.
    SetModifiedFlag(true);
    const auto keepCase = [this] {
        SetModifiedFlag(true);
        UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    };
    int ok = 0;
    bool saved = false;
    try {
        shell::LongOperation running(shell::LongOperation::What::Calculation);
        CTRELVACalc engine(project_.get());
        ok = engine.Execute(child);
        saved = engine.projectSaved != 0;
    } catch (...) {
        keepCase();
        throw;
    }
    if (!ok) {
        keepCase();
        framework::MessageBoxId(2151);
        return 0;
    }
    child->SetCalculated(1);
    project_->SetCurrentProcessId(static_cast<unsigned>(child->GetNumber()));
    SetModifiedFlag(true);
    // The run's own save came before the case was marked calculated: the file
    // takes the mark now. A save the user cancelled at its question (another
    // program changed the file) or that was refused is not asked again: the
    // finished case stays open, marked modified, and the user is told.
    if (saved) saved = DoFileSave();
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    framework::MessageBoxId(saved ? 2152 : IDS_DONE_NOT_SAVED);
    return 1;
}

framework::Document* CTRELVADoc::AddManualProcess(CProcess* parent, int choice)
{
    if (!parent || shell::LongOperation::IsRunning()) return nullptr;
    CProcess* child = parent->CreateChildProcess(choice == 1 ? ET_PROCESS_MANUAL_IL : ET_PROCESS_MANUAL_TL, -1);
    project_->SetCurrentProcessId(static_cast<unsigned>(child->GetNumber()));
    // A new case, calculated or not, is the project's: closing asks to save it.
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    CTRELVAApp* app = CTRELVAApp::Get();
    return app ? app->OpenSingletonWindow(IDR_MANUALTLAC) : nullptr;
}
