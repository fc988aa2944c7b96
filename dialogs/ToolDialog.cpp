#include "dialogs/ToolDialog.h"

#include "platform/framework/Application.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QResizeEvent>

#include <utility>
#include <vector>

namespace dialogs {

namespace {

struct OpenDialog {
    const void* key;
    ToolDialog* dialog;
    std::function<void()> close;
};

std::vector<OpenDialog>& OpenDialogs() {
    static std::vector<OpenDialog> list;
    return list;
}

}  // namespace

namespace detail {

void RegisterOpenDialog(const void* key, ToolDialog* dialog, std::function<void()> close) {
    OpenDialogs().push_back({key, dialog, std::move(close)});
}

void UnregisterOpenDialog(const void* key) {
    auto& list = OpenDialogs();
    std::erase_if(list, [key](const OpenDialog& d) { return d.key == key; });
}

}  // namespace detail

void CloseAllToolDialogs() {
    // Each close unregisters its dialog (and may close others), so take one at a time.
    while (!OpenDialogs().empty()) {
        const auto close = OpenDialogs().back().close;
        const void* key = OpenDialogs().back().key;
        close();
        detail::UnregisterOpenDialog(key);
    }
}

bool SettleToolDialogs() {
    std::vector<QPointer<ToolDialog>> open;
    for (const OpenDialog& d : OpenDialogs()) open.emplace_back(d.dialog);
    for (const QPointer<ToolDialog>& dialog : open) {
        if (!dialog || !dialog->HasUnappliedChanges()) continue;
        dialog->BringForward();
        // Asked over the dialog itself: its activation may not have reached
        // the program yet.
        const int answer = framework::Messages().Show(
            framework::MessageText(IDS_TOOL_DIALOG_UNAPPLIED, {dialog->windowTitle().toStdString()}),
            framework::MB_YESNOCANCEL | framework::MB_ICONEXCLAMATION, dialog);
        if (answer == IDCANCEL) return false;
        if (!dialog) continue;
        if (answer == IDYES) {
            if (!dialog->ApplyChanges()) return false;
        } else {
            // Closed now, as its close box would: what the project's own
            // question then saves is what the dialog leaves in the project.
            dialog->CloseUnapplied();
            if (dialog && !dialog->closed_) return false;
        }
    }
    return true;
}

void RetranslateToolDialogs() {
    std::vector<QPointer<ToolDialog>> open;
    for (const OpenDialog& d : OpenDialogs()) open.emplace_back(d.dialog);
    for (const QPointer<ToolDialog>& dialog : open)
        if (dialog) dialog->Retranslate();
}

namespace {

QWidget* WindowOf(QWidget* owner) {
    if (owner) return owner;
    framework::Application* app = framework::Application::Instance();
    return app ? app->GetMainWnd() : nullptr;
}

}  // namespace

ToolDialog::ToolDialog(int templateId, QWidget* owner)
    : framework::Dialog(templateId, WindowOf(owner)), owner_(owner) {
    setModal(false);
}

void ToolDialog::SetOwner(QWidget* owner) {
    owner_ = owner;
    QWidget* parent = WindowOf(owner);
    if (parentWidget() == parent) return;
    const bool visible = isVisible();
    const QPoint at = pos();
    setParent(parent, windowFlags() | Qt::Dialog);
    move(at);
    if (visible) show();
}

bool ToolDialog::ApplyChanges() {
    const QPointer<ToolDialog> self = this;
    OnOK();
    return !self || closed_;
}

void ToolDialog::BringForward() {
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
}

void ToolDialog::Retranslate() {
    if (!IsCreated()) return;
    std::vector<std::pair<int, QString>> filled;
    for (int id : FilledLabels()) filled.emplace_back(id, GetDlgItemText(id));
    if (!RetranslateTemplate()) return;
    for (const auto& [id, text] : filled) SetDlgItemText(id, text);
    // The template's places are back: the content fills the dialog again and
    // the dialog lays out what it places itself at its size.
    if (QLayout* layout = this->layout()) layout->setGeometry(rect());
    LayOutContent();
    QResizeEvent resize(size(), size());
    QCoreApplication::sendEvent(this, &resize);
    RetranslateTexts();
}

void ToolDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    framework::Dialog::keyPressEvent(event);
}

void ToolDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    CloseSelf();
}

}  // namespace dialogs
