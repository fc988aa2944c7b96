#include "platform/framework/Document.h"

#include "platform/framework/Application.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/framework/View.h"
#include "platform/system/FileWriter.h"
#include "resources/resource.h"

#include <QFileInfo>

#include <algorithm>

namespace framework {

Document::Document() {
    OnCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { DoSave({}); });
    OnCommand(ID_FILE_CLOSE, [this] {
        if (SaveModified()) OnCloseDocument();
    });
}

Document::~Document() {
    // Views outliving their document (a frame deleted late) must not reach it.
    for (View* view : views_) view->DetachDocument();
}

void Document::SetTitle(const QString& title) {
    title_ = title;
    for (View* view : views_)
        if (ChildFrame* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle();
}

void Document::SetPathName(const QString& path, bool addToRecentFiles) {
    path_ = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
    if (addToRecentFiles)
        if (Application* app = Application::Instance()) app->AddToRecentFileList(path_);
}

ChildFrame* Document::FirstFrame() const {
    const View* view = FirstView();
    return view ? view->GetParentFrame() : nullptr;
}

void Document::UpdateAllViews(View* sender, long hint, void* hintObject) {
    // A view's update may open or close views: walk a copy and skip the ones gone.
    const std::vector<View*> views = views_;
    for (View* view : views) {
        if (view == sender) continue;
        if (std::find(views_.begin(), views_.end(), view) == views_.end()) continue;
        view->OnUpdate(sender, hint, hintObject);
    }
}

bool Document::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const QString& path) {
    // Only a file that is not there is "not found": a folder, a pipe or a
    // device is refused by the document's read, which says what it is.
    if (!QFileInfo::exists(path)) {
        MessageBoxId(AFX_IDP_FILE_NOT_FOUND, MB_OK | MB_ICONEXCLAMATION, {path.toStdString()});
        return false;
    }
    DeleteContents();
    QString error;
    bool ok = false;
    try {
        ok = ReadFile(path, error);
    } catch (const std::exception& e) {
        if (IsUserException(std::current_exception())) {
            DeleteContents();
            return false;
        }
        error = QString::fromUtf8(e.what());
    }
    if (!ok) {
        DeleteContents();
        MessageBox(error.isEmpty() ? MessageText(AFX_IDP_FAILED_TO_OPEN_DOC, {path.toStdString()}) : error,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const QString& path) {
    QString error;
    bool ok = false;
    try {
        ok = WriteFile(path, error);
    } catch (const std::exception& e) {
        if (IsUserException(std::current_exception())) return false;
        error = QString::fromUtf8(e.what());
    }
    if (!ok) {
        MessageBox(error.isEmpty() ? MessageText(AFX_IDP_FAILED_TO_SAVE_DOC, {path.toStdString()}) : error,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    if (closing_) return;
    closing_ = true;
    // Closing the frames destroys the views; they leave the list as they go.
    const std::vector<View*> views = views_;
    std::vector<ChildFrame*> frames;
    for (View* view : views)
        if (ChildFrame* frame = view->GetParentFrame())
            if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    for (ChildFrame* frame : frames) {
        frame->SetDocument(nullptr);
        delete frame;
    }
    for (View* view : views_) view->DetachDocument();
    views_.clear();
    DeleteContents();
    if (template_) template_->RemoveDocument(this);  // deletes this
}

bool Document::SaveModified() {
    if (!IsModified()) return true;
    QString name = path_.isEmpty() ? title_ : QFileInfo(path_).fileName();
    if (name.isEmpty()) name = LoadString(AFX_IDS_UNTITLED);
    switch (MessageBoxId(AFX_IDP_ASK_TO_SAVE, MB_YESNOCANCEL | MB_ICONEXCLAMATION, {name.toStdString()})) {
        case IDCANCEL: return false;
        case IDYES: return DoFileSave();
        default: return true;  // IDNO
    }
}

bool Document::CanCloseFrame(ChildFrame* frame) {
    // Only the last frame of a document asks.
    for (View* view : views_)
        if (view->GetParentFrame() && view->GetParentFrame() != frame) return true;
    return SaveModified();
}

bool Document::DoSave(const QString& path, bool replace) {
    QString target = path;
    if (target.isEmpty()) {
        FileDialogRequest request;
        request.open = false;
        request.title = LoadString(AFX_IDS_SAVEFILE);
        request.overwritePrompt = true;
        QString name = path_.isEmpty() ? title_ : path_;
        if (template_) {
            QString ext = template_->DocString(DocTemplate::filterExt);
            QString filterName = template_->DocString(DocTemplate::filterName);
            if (!ext.isEmpty()) {
                request.defaultSuffix = ext.startsWith('.') ? ext.mid(1) : ext;
                request.filter = filterName + '|' + '*' + (ext.startsWith('.') ? ext : '.' + ext) + "||";
                if (!name.endsWith(ext, Qt::CaseInsensitive) && path_.isEmpty()) name += ext;
            }
        }
        request.fileName = name;
        const QStringList chosen = FileDialogs().Run(request, MessageParent());
        if (chosen.isEmpty()) return false;
        target = chosen.front();
    }
    if (!OnSaveDocument(target)) return false;
    if (replace) SetPathName(target);
    return true;
}

bool Document::DoFileSave() {
    if (path_.isEmpty()) return DoSave({});
    // A file the user may not write (the writer's own rule) is said so
    // before Save As is offered: a silent Save As window tells nothing.
    try {
        sys::WriteTarget(path_.toStdString());
    } catch (const sys::FileWriteError& e) {
        if (e.stage() == sys::FileWriteError::Stage::ReadOnly) {
            MessageBox(MessageText(IDS_SAVE_REFUSED, {path_.toStdString(),
                                                      LoadString(IDS_SAVE_WHY_READ_ONLY).toStdString(),
                                                      LoadString(IDS_SAVE_DO_SAVE_AS).toStdString()}),
                       MB_OK | MB_ICONEXCLAMATION);
            return DoSave({});
        }
    }
    return DoSave(path_);
}

bool Document::ReadFile(const QString&, QString&) { return true; }
bool Document::WriteFile(const QString&, QString&) { return true; }

void Document::AddView(View* view) {
    if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
    views_.push_back(view);
    OnChangedViewList();
}

void Document::RemoveView(View* view) {
    const auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    OnChangedViewList();
}

void Document::OnChangedViewList() {
    if (views_.empty() && !closing_) OnCloseDocument();
}

}  // namespace framework
