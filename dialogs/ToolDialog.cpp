#include "dialogs/ToolDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <utility>
#include <vector>

namespace dialogs {

namespace {

struct OpenDialog {
    const void* key;
    std::function<void()> close;
};

std::vector<OpenDialog>& OpenDialogs() {
    static std::vector<OpenDialog> list;
    return list;
}

}  // namespace

namespace detail {

void RegisterOpenDialog(const void* key, std::function<void()> close) {
    OpenDialogs().push_back({key, std::move(close)});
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
