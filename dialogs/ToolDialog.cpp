#include "dialogs/ToolDialog.h"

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

void RetranslateToolDialogs() {
    std::vector<QPointer<ToolDialog>> open;
    for (const OpenDialog& d : OpenDialogs()) open.emplace_back(d.dialog);
    for (const QPointer<ToolDialog>& dialog : open)
        if (dialog) dialog->Retranslate();
}

ToolDialog::ToolDialog(int templateId, QWidget* owner) : framework::Dialog(templateId, owner), owner_(owner) {
    setModal(false);
}

void ToolDialog::SetOwner(QWidget* owner) {
    owner_ = owner;
    if (parentWidget() == owner) return;
    const bool visible = isVisible();
    const QPoint at = pos();
    setParent(owner, windowFlags() | Qt::Dialog);
    move(at);
    if (visible) show();
}

void ToolDialog::Retranslate() {
    if (!IsCreated()) return;
    std::vector<std::pair<int, QString>> filled;
    for (int id : FilledLabels()) filled.emplace_back(id, GetDlgItemText(id));
    if (!framework::RetranslateDialogTemplate(TemplateId(), *this)) return;
    for (const auto& [id, text] : filled) SetDlgItemText(id, text);
    // The template's places are back: the content fills the dialog again and
    // the dialog lays out what it places itself at its size.
    if (QLayout* layout = this->layout()) layout->setGeometry(rect());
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
