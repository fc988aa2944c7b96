/*
 * Exposes the main window and main document to automation clients through a table of numbered
 * properties and methods, built once in the constructor. Each entry that needs the window or
 * document looks it up anew through app_, so after ClearApplication those entries answer 0, false,
 * an empty string or no object. RegisterActive, WithdrawActive and RevokeActive share cookie_,
 * where zero means unregistered. Opening or creating a document counts as done only when the main
 * document's serial changes.
 */
#include "shell/CAppProxy.h"

#include "model/ProjectFile.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/VfxOle.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "shell/AutomationHost.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellServices.h"
#include "resources/resource.h"

#include <QFileInfo>

#include <unistd.h>

using namespace automation;

namespace {

// The main window is shown plainly the first time and restored afterwards.
bool shownOnce = false;

Variant Text(const QString& s) { return Variant::String(s.toStdString()); }
QString Q(const Variant& v) { return QString::fromStdString(v.str()); }

// Whether two paths name the same file.
bool SameFile(const QString& a, const QString& b)
{
    // canonicalFilePath is empty for a path that does not exist, so two missing paths never count
    // as the same file.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

CAppProxy::CAppProxy(CTRELVAApp* app) : app_(app)
{
    // Paired with the unlock in the destructor, so the lock lasts exactly as long as this proxy.
    VfxOleLockApp();
    BuildTable();
}

CAppProxy::~CAppProxy() { VfxOleUnlockApp(); }

bool CAppProxy::RegisterActive(automation::EventLoop& loop)
{
    // A second call keeps the existing registration and reports success without registering again.
    if (cookie_) return true;
    automation::DispatchRef self(this);
    cookie_ = automation::RegisterActiveObject(self, shell::kProgId, loop);
    return cookie_ != 0;
}

void CAppProxy::WithdrawActive()
{
    // cookie_ stays set, so a later RevokeActive still revokes the registration.
    if (cookie_) automation::WithdrawActiveObject(cookie_);
}

bool CAppProxy::RevokeActive()
{
    if (!cookie_) return true;
    // The cookie is cleared before the revoke, so a failed revoke is reported once and not
    // retried; later calls return true.
    const std::uint32_t cookie = cookie_;
    cookie_ = 0;
    if (automation::RevokeActiveObject(cookie)) return true;
    framework::MessageBox(QStringLiteral("Failed to RevokeActiveObejct()"));
    return false;
}

// The cast yields null when the main window is not a CMainFrame, and every caller treats that like
// a missing window.
CMainFrame* CAppProxy::MainWindow() const { return app_ ? dynamic_cast<CMainFrame*>(app_->GetMainWnd()) : nullptr; }

CTRELVADoc* CAppProxy::MainDocument() const { return app_ ? app_->GetMainDocument() : nullptr; }

void CAppProxy::BuildTable()
{
    auto& t = Table();
    t.Property("ProjectFile", 1, {}, VT_DISPATCH, [this](const Args&) {
        CTRELVADoc* doc = MainDocument();
        return Variant::Dispatch(doc ? doc->GetIDispatch() : automation::DispatchRef());
    });
    t.Property("IsVisible", 2, {}, VT_BOOL, [this](const Args&) {
        CMainFrame* frame = MainWindow();
        return Variant::Bool(frame && frame->isVisible());
    });
    t.Property("Version", 3, {}, VT_BSTR, [](const Args&) { return Variant::String(model::ProgramVersionString()); });
    t.Property(
        "ClientHWnd", 4, {}, VT_I4,
        [this](const Args&) {
            CMainFrame* frame = MainWindow();
            // The client window is a long, narrowed to the 32 bits the I4 result holds.
            return Variant::I4(frame ? static_cast<std::int32_t>(frame->GetClientWindow()) : 0);
        },
        [this](const Args& a) {
            if (CMainFrame* frame = MainWindow()) frame->SetClientWindow(a[0].i4());
            return Variant();
        });
    t.Property(
        "ProjectFilePath", 5, {}, VT_BSTR,
        [this](const Args&) {
            CTRELVADoc* doc = MainDocument();
            return Text(doc ? doc->GetPathName() : QString());
        },
        [this](const Args& a) {
            // A change of the document like any other put: Save writes it there.
            if (CTRELVADoc* doc = MainDocument()) {
                // Only the path changes; the document stays open, and the modified flag makes the
                // next Save write to the new path.
                doc->SetPathName(Q(a[0]));
                doc->SetModifiedFlag(true);
            }
            return Variant();
        });
    t.Method("SetVisible", 6, {VT_BOOL}, VT_EMPTY, [this](const Args& a) {
        SetVisible(a[0].boolValue() != 0);
        return Variant();
    });
    t.Method("OpenProjectFile", 7, {VT_BSTR}, VT_BOOL, [this](const Args& a) { return Variant::Bool(OpenProjectFile(Q(a[0]))); });
    t.Method("CloseProjectFile", 8, {}, VT_EMPTY, [this](const Args&) {
        // With unsaved changes and nobody attending, the close is refused after the message and
        // the client is told nothing else.
        if (!app_ || KeepsUnsavedChanges()) return Variant();
        // Without a save prompt: the changes are discarded.
        for (framework::Document* doc : app_->AllDocuments()) doc->SetModifiedFlag(false);
        app_->CloseAllDocuments();
        return Variant();
    });
    t.Method("GetHwnd", 9, {}, VT_I4, [this](const Args&) {
        CMainFrame* frame = MainWindow();
        // Going through uint32 first keeps the low 32 bits, so an id of 0x80000001 arrives as
        // -2147483647.
        return Variant::I4(frame ? static_cast<std::int32_t>(static_cast<std::uint32_t>(frame->winId())) : 0);
    });
    t.Method("GetProcessID", 10, {}, VT_I4,
             [this](const Args&) { return Variant::I4(MainWindow() ? static_cast<std::int32_t>(::getpid()) : 0); });
    t.Method("CloseWindows", 11, {}, VT_EMPTY, [this](const Args&) {
        if (CMainFrame* frame = MainWindow()) frame->OnCloseWindows(0);
        return Variant();
    });
    t.Method("NewDocument", 12, {}, VT_DISPATCH, [this](const Args&) { return Variant::Dispatch(NewDocument()); });
    t.Method("Save", 13, {}, VT_BOOL, [this](const Args&) {
        CTRELVADoc* doc = MainDocument();
        return Variant::Bool(doc && doc->DoFileSave());
    });
    t.Method("SaveAs", 14, {VT_BSTR}, VT_BOOL, [this](const Args& a) {
        CTRELVADoc* doc = MainDocument();
        return Variant::Bool(doc && doc->DoSave(Q(a[0]), true));
    });
}

void CAppProxy::SetVisible(bool visible)
{
    CMainFrame* frame = MainWindow();
    if (!frame) return;
    if (visible && !frame->isVisible()) {
        // The first showing uses show(); later ones use showNormal() so a minimized window comes
        // back restored.
        if (shownOnce) frame->showNormal();
        else frame->show();
        shownOnce = true;
        frame->raise();
        frame->activateWindow();
        frame->repaint();
    } else if (!visible && frame->isVisible()) {
        app_->HideApplication();
    }
}

bool CAppProxy::KeepsUnsavedChanges()
{
    CTRELVADoc* doc = MainDocument();
    // When someone attends, this returns false and leaves the save prompt to the ordinary open or
    // close path.
    if (!doc || !doc->IsModified() || !shell::NobodyAttends()) return false;
    // A client must not discard what another client (or the same one) left
    // unsaved: the visible program asks its user, the hidden one refuses.
    framework::MessageBoxId(IDS_AUTOMATION_UNSAVED, framework::MB_OK | framework::MB_ICONEXCLAMATION,
                            {doc->GetTitle().toStdString()});
    return true;
}

bool CAppProxy::OpenProjectFile(const QString& path)
{
    // An empty or missing path fails quietly, without a message.
    if (!app_ || path.isEmpty() || !QFileInfo::exists(path)) return false;
    // What is no regular file cannot be opened: the open project stays.
    if (!QFileInfo(path).isFile()) {
        framework::MessageBoxId(AFX_IDP_FAILED_TO_OPEN_DOC, framework::MB_OK | framework::MB_ICONEXCLAMATION,
                                {path.toStdString()});
        return false;
    }
    if (KeepsUnsavedChanges()) return false;
    CTRELVADoc* before = MainDocument();
    // Without a document, old is 0, so any new document counts as a change.
    const std::uint64_t old = before ? before->Serial() : 0;
    app_->OpenDocumentFile(path);
    // Only a new main document of that file counts: when the user kept the
    // old one at the save prompt, a client must not go on to change it.
    CTRELVADoc* after = MainDocument();
    // For example, with old serial 5, a user who keeps the project at the prompt leaves serial 5
    // in place, and the result is false.
    return after && after->Serial() != old && SameFile(after->GetPathName(), path);
}

automation::DispatchRef CAppProxy::NewDocument()
{
    if (!app_ || KeepsUnsavedChanges()) return {};
    CTRELVADoc* before = MainDocument();
    const std::uint64_t old = before ? before->Serial() : 0;
    // An empty path makes the application create a new, untitled document rather than open a file.
    app_->OpenDocumentFile(QString());
    CTRELVADoc* after = MainDocument();
    // An unchanged serial means the old document is still the main one, so no object is returned.
    if (!after || after->Serial() == old) return {};
    return after->GetIDispatch();
}
