#include "shell/widgets/CDlgMsgImport.h"

#include "platform/framework/WindowPlacement.h"
#include "resources/resource.h"
#include "shell/widgets/CDlgProgress.h"
#include "shell/widgets/MainWindowOwner.h"
#include "shell/widgets/ShowPainted.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

CDlgMsgImport* CDlgMsgImport::instance_ = nullptr;

CDlgMsgImport* CDlgMsgImport::OpenMessage() {
    if (instance_) return instance_;
    auto* window = new CDlgMsgImport;
    instance_ = window;
    if (!window->Create()) {
        auto* layout = new QVBoxLayout(window);
        auto* label = new QLabel(window);
        label->setObjectName(QString::number(IDC_TEXT1));
        label->setMinimumWidth(320);
        layout->addWidget(label);
        window->OnInitDialog();
    }
    // It stands beside the progress window where the window manager has put that: the last
    // moves of the window system are handled first (the thread may not have pumped since the
    // progress window opened).
    if (CDlgProgress* progress = CDlgProgress::GetProgress(); progress && progress->isVisible()) {
        QGuiApplication::sync();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    }
    // It belongs to the main window (kept in front of it), and it takes neither the keyboard
    // nor the activation: it only tells what the modeller does. Shown for a moment while the
    // program cannot answer, it would otherwise take the keys the user meant for the main
    // window (Alt+F4 went to it and did nothing) and close the menu the user had opened.
    widgets::OwnByMainWindow(*window);
    // The modeller keeps the thread busy right after: the window shows its lines from the start.
    widgets::ShowPainted(*window);
    return window;
}

CDlgMsgImport* CDlgMsgImport::GetMessage() { return instance_; }

void CDlgMsgImport::CloseMessage() {
    CDlgMsgImport* window = instance_;
    if (!window) return;
    instance_ = nullptr;
    delete window;
}

CDlgMsgImport::CDlgMsgImport() : framework::Dialog(IDD_MSG_IMPORT, nullptr)
{
    setModal(false);
    // See OpenMessage: the keyboard stays where the user works.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CDlgMsgImport::~CDlgMsgImport() {
    if (instance_ == this) instance_ = nullptr;
}

bool CDlgMsgImport::OnInitDialog() {
    label_ = Item<QLabel>(IDC_TEXT1);
    adjustSize();
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    return true;
}

void CDlgMsgImport::showEvent(QShowEvent* event) {
    framework::Dialog::showEvent(event);
    if (CDlgProgress* progress = CDlgProgress::GetProgress(); progress && progress->isVisible())
        framework::PlaceClearOf(*this, *progress);
}

void CDlgMsgImport::SetMessage(const QString& text) {
    message_ = text;
    if (!label_) return;
    label_->setText(text);
    // The user-interface thread waits for the modeller next: show the line now.
    label_->repaint();
}

void CDlgMsgImport::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    framework::Dialog::keyPressEvent(event);
}
