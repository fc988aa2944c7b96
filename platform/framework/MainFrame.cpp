#include "platform/framework/MainFrame.h"

#include "platform/framework/Application.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Controls.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QTabBar>
#include <QTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFileInfo>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>

#include <algorithm>

namespace framework {
namespace {

constexpr const char* kCommandId = "trelvaCommandId";
constexpr const char* kRecentEntry = "trelvaRecentEntry";
// How wide a recent file's path may stand in the file menu, in average characters.
constexpr int kRecentShownChars = 80;

// A recent file as its menu entry shows it: a long path is shortened in its
// middle (its start and its end stay), so the menu stays on the
// screen with its keys in view; an ampersand is shown, not taken as a mnemonic.
QString RecentEntryText(const QMenu* menu, const std::string& file) {
    const QFontMetrics metrics(menu->font());
    const QString path = QDir::toNativeSeparators(QString::fromStdString(file));
    return metrics.elidedText(path, Qt::ElideMiddle, metrics.averageCharWidth() * kRecentShownChars)
        .replace('&', QStringLiteral("&&"));
}

constexpr const char* kBarBound = "trelvaBarBound";

int ActionId(const QAction* action) {
    const QVariant v = action->property(kCommandId);
    return v.isValid() ? v.toInt() : -1;
}

QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
    return files;
}

}  // namespace

MainFrame::MainFrame(int resourceId, QWidget* parent)
    : QMainWindow(parent), resourceId_(resourceId), mdiArea_(new QMdiArea(this)) {
    mdiArea_->setViewMode(QMdiArea::TabbedView);
    mdiArea_->setTabsClosable(true);
    mdiArea_->setTabsMovable(true);
    mdiArea_->setDocumentMode(true);
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { Guarded([&] { OnSubWindowActivated(); }); });
    OnCommand(ID_WINDOW_NEXT, [this] { mdiArea_->activateNextSubWindow(); });
    OnUpdateCommand(ID_WINDOW_NEXT, [this](CmdUI& ui) { ui.Enable(mdiArea_->subWindowList().size() > 1); });
    RefreshMenu();
    OnUpdateFrameTitle();
}

MainFrame::~MainFrame() {
    // The children die after this object's members: no signal of theirs may
    // reach it any more.
    mdiArea_->disconnect(this);
}

ChildFrame* MainFrame::MDIGetActive() const {
    // A hidden window (a 3D model window put away) is never the one in front,
    // even while the area still names it active or current.
    const auto shown = [](QMdiSubWindow* window) {
        auto* frame = qobject_cast<ChildFrame*>(window);
        return frame && !frame->isHidden() ? frame : nullptr;
    };
    if (ChildFrame* frame = shown(mdiArea_->activeSubWindow())) return frame;
    if (ChildFrame* frame = shown(mdiArea_->currentSubWindow())) return frame;
    // The area names no window while the main window itself is active and
    // none of its windows is: the normal state under a window manager, and
    // after a menu closed, a language switch or focus left in the bar. The
    // window the user worked in last is still the one in front: the commands
    // reach its document.
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (ChildFrame* frame = shown(*it)) return frame;
    return nullptr;
}

std::vector<ChildFrame*> MainFrame::ChildFrames() const {
    std::vector<ChildFrame*> frames;
    for (QMdiSubWindow* w : mdiArea_->subWindowList())
        if (auto* frame = qobject_cast<ChildFrame*>(w)) frames.push_back(frame);
    return frames;
}

void MainFrame::AddChildFrame(ChildFrame* frame) {
    mdiArea_->addSubWindow(frame);
    UpdateTabCloseBoxes();
    // A frame deleted while it was the maximised tab leaves the area without an
    // active window and the others restored to their small size: bring the
    // next one forward as a full tab again.
    connect(frame, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] { ShowTabbedFrame(); });
    });
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] { ShowTabbedFrame(); });
}

void MainFrame::ShowTabbedFrame() {
    if (mdiArea_->viewMode() != QMdiArea::TabbedView) return;
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    const auto windows = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!active) {
        for (auto it = windows.rbegin(); it != windows.rend() && !active; ++it)
            if ((*it)->isVisible()) active = *it;
        if (!active) return;
        mdiArea_->setActiveSubWindow(active);
    }
    if (!active->isMaximized()) active->showMaximized();
    OnSubWindowActivated();
}

void MainFrame::ActivateFrame(ChildFrame* frame) {
    if (frame->mdiArea() != mdiArea_) AddChildFrame(frame);
    // A tab fills the area; a frame made while the main window was hidden
    // would otherwise keep its small size.
    if (mdiArea_->viewMode() == QMdiArea::TabbedView) frame->showMaximized();
    else frame->show();
    mdiArea_->setActiveSubWindow(frame);
    OnSubWindowActivated();
}

void MainFrame::UpdateTabCloseBoxes() {
    QTabBar* tabs = mdiArea_->findChild<QTabBar*>();
    if (!tabs) return;
    // The area keeps its windows in tab order (a moved tab moves its window).
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < tabs->count() && i < windows.size(); ++i) {
        const auto* frame = qobject_cast<ChildFrame*>(windows[i]);
        if (frame && !frame->HasCloseBox() && tabs->tabButton(i, QTabBar::RightSide))
            tabs->setTabButton(i, QTabBar::RightSide, nullptr);
    }
}

void MainFrame::OnSubWindowActivated() {
    UpdateTabCloseBoxes();
    ChildFrame* active = MDIGetActive();
    if (static_cast<QMdiSubWindow*>(active) != lastActive_.data()) {
        // The frame left may be half destroyed already: compare its template
        // as remembered, never through it.
        const DocTemplate* now = active ? active->GetDocTemplate() : nullptr;
        const bool otherMenu = now != lastTemplate_;
        lastActive_ = active;
        lastTemplate_ = now;
        if (otherMenu) RefreshMenu();
        emit activeFrameChanged(active);
    }
    OnUpdateFrameTitle();
}

void MainFrame::RefreshMenu() {
    const ChildFrame* active = MDIGetActive();
    const DocTemplate* t = active ? active->GetDocTemplate() : nullptr;
    if (t && t->HasMenu()) {
        BuildMenu(t->Menu());
        InstallAccelerators(t->Accelerators());
        return;
    }
    const ResourceBundle* bundle = CurrentBundle();
    BuildMenu(bundle ? bundle->Menu(resourceId_) : QJsonArray{});
    InstallAccelerators(bundle ? bundle->Accelerators(resourceId_) : QJsonArray{});
}

void MainFrame::BuildMenu(const QJsonArray& menu) {
    QMenuBar* bar = menuBar();
    // The old popups go later: the command that switched the menus may be
    // running from one of them.
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    bar->clear();
    for (const QJsonValue& popup : menu) {
        const QJsonObject o = popup.toObject();
        QMenu* m = bar->addMenu(o.value("text").toString());
        FillMenu(m, o.value("items").toArray());
        m->installEventFilter(this);
    }
}

void MainFrame::FillMenu(QMenu* menu, const QJsonArray& items) {
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        if (item.value("separator").toBool()) {
            menu->addSeparator();
        } else if (item.contains("items")) {
            FillMenu(menu->addMenu(item.value("text").toString()), item.value("items").toArray());
        } else {
            const int id = item.value("id").toInt();
            // The key stays in the text ("&Save\tCtrl+S"), where the menu shows
            // it in its key column: the action itself owns no shortcut. The
            // frame's accelerators are the one binding of each key; a second
            // one on the action would make Qt see the key twice whenever the
            // menu bar holds the focus (after Alt+F and Escape) and fire neither.
            QAction* action = menu->addAction(item.value("text").toString());
            action->setProperty(kCommandId, id);
            connect(action, &QAction::triggered, this, [id] {
                if (Application* app = Application::Instance()) app->RouteCommand(id);
            });
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { Guarded([&] { UpdateMenu(menu); }); });
}

void MainFrame::UpdateMenu(QMenu* menu) {
    Application* app = Application::Instance();
    if (!app) return;
    // The recent files stand in place of the placeholder entry of the first file.
    for (QAction* a : menu->actions())
        if (a->property(kRecentEntry).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    for (QAction* a : menu->actions()) {
        if (ActionId(a) != ID_FILE_MRU_FILE1 || a->property(kRecentEntry).toBool()) continue;
        const auto& files = app->RecentFiles().Files();
        a->setVisible(files.empty());
        a->setEnabled(false);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int id = ID_FILE_MRU_FILE1 + static_cast<int>(i);
            auto* entry = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(RecentEntryText(menu, files[i])), menu);
            entry->setProperty(kCommandId, id);
            entry->setProperty(kRecentEntry, true);
            connect(entry, &QAction::triggered, this, [id] {
                if (Application* a2 = Application::Instance()) a2->RouteCommand(id);
            });
            menu->insertAction(a, entry);
        }
        break;
    }
    for (QAction* a : menu->actions()) {
        const int id = ActionId(a);
        if (id <= 0 || (id == ID_FILE_MRU_FILE1 && !a->property(kRecentEntry).toBool())) continue;
        CmdUI ui(id);
        app->UpdateCommand(ui);
        a->setEnabled(ui.Enabled().value_or(false));
        if (ui.Checked()) {
            a->setCheckable(true);
            a->setChecked(*ui.Checked() != 0);
        }
        if (ui.Text()) {
            // A command that names itself anew keeps the key its entry shows.
            const QString key = a->text().section('\t', 1);
            a->setText(key.isEmpty() || ui.Text()->contains('\t') ? *ui.Text() : *ui.Text() + '\t' + key);
        }
    }
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Escape closes a menu of the bar and gives the keyboard back to the
    // widget that had it, so the next key and accelerator act on the window.
    // Qt closes the menu and leaves the bar in its keyboard mode, holding the
    // keyboard (with nothing highlighted after a click on a title), where Down
    // opens the menu again: the bar's own Escape ends that mode and hands the
    // focus back. A submenu's Escape goes to the submenu and closes only it.
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu && !closingMenu_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        QMenuBar* bar = menuBar();
        closingMenu_ = true;
        QCoreApplication::sendEvent(menu, event);
        closingMenu_ = false;
        if (!menu->isVisible() && bar->hasFocus() && !QApplication::activePopupWidget()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &escape);
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainFrame::InstallAccelerators(const QJsonArray& table) {
    // The shortcuts are kept and given the new table's keys, never deleted:
    // a child window's activation swaps the table, and that may happen while
    // Qt walks this frame's children to show them, which would then read a
    // deleted one. Shortcuts beyond the table lose their key and command.
    std::size_t used = 0;
    for (const QJsonValue& v : table) {
        const QJsonObject o = v.toObject();
        if (used == shortcuts_.size()) {
            auto* shortcut = new QShortcut(this);
            connect(shortcut, &QShortcut::activated, this, [shortcut] {
                Application* app = Application::Instance();
                if (!app) return;
                const int id = shortcut->property(kCommandId).toInt();
                CmdUI ui(id);
                app->UpdateCommand(ui);
                if (ui.Enabled().value_or(false)) app->RouteCommand(id);
            });
            shortcuts_.push_back(shortcut);
        }
        QShortcut* shortcut = shortcuts_[used++];
        shortcut->setKey(QKeySequence(o.value("key").toString()));
        shortcut->setProperty(kCommandId, o.value("id").toInt());
        shortcut->setEnabled(true);
    }
    for (std::size_t k = used; k < shortcuts_.size(); ++k) {
        shortcuts_[k]->setKey(QKeySequence());
        shortcuts_[k]->setProperty(kCommandId, 0);
        shortcuts_[k]->setEnabled(false);
    }
}

bool MainFrame::OnCmdMsg(int id, CmdUI* ui) {
    if (ChildFrame* child = MDIGetActive(); child && child->OnCmdMsg(id, ui)) return true;
    return CmdTarget::OnCmdMsg(id, ui);
}

void MainFrame::OnLanguageChanged() {
    RefreshMenu();
    OnUpdateFrameTitle();
}

void MainFrame::AddCommandBar(QWidget* bar) {
    if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.emplace_back(bar);
    // Buttons not bound yet: all of a new bar, the new ones of a bar rebuilt
    // from its template after a language switch.
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        const int id = ControlId(button);
        if (id <= 0 || button->property(kBarBound).toBool()) continue;
        button->setProperty(kBarBound, true);
        connect(button, &QAbstractButton::clicked, this, [id] {
            if (Application* app = Application::Instance()) app->RouteCommand(id);
        });
    }
}

void MainFrame::RemoveCommandBar(QWidget* bar) {
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [bar](const QPointer<QWidget>& b) { return b == bar || !b; }),
                bars_.end());
}

void MainFrame::UpdateAccelerators() {
    Application* app = Application::Instance();
    if (!app) return;
    for (QShortcut* shortcut : shortcuts_) {
        if (shortcut->key().isEmpty()) continue;  // beyond the table in force
        CmdUI ui(shortcut->property(kCommandId).toInt());
        app->UpdateCommand(ui);
        shortcut->setEnabled(ui.Enabled().value_or(false));
    }
}

void MainFrame::UpdateCommandBars() {
    Application* app = Application::Instance();
    if (!app) return;
    for (const QPointer<QWidget>& bar : bars_) {
        if (!bar) continue;  // destroyed: dropped at the next removal
        for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
            const int id = ControlId(button);
            if (id <= 0) continue;
            CmdUI ui(id);
            app->UpdateCommand(ui);
            button->setEnabled(ui.Enabled().value_or(false));
            if (ui.Checked() && button->isCheckable()) button->setChecked(*ui.Checked() != 0);
        }
    }
}

void MainFrame::OnUpdateFrameTitle() {
    const Application* app = Application::Instance();
    QString title = app ? app->AppName() : QString();
    if (const ChildFrame* active = MDIGetActive())
        if (const Document* doc = active->GetActiveDocument(); doc && !doc->GetTitle().isEmpty())
            title = title.isEmpty() ? doc->GetTitle() : title + QStringLiteral(" - ") + doc->GetTitle();
    setWindowTitle(title);
}

bool MainFrame::OnClose() {
    Application* app = Application::Instance();
    if (!app) return true;
    if (!app->SaveAllModified()) return false;
    app->CloseAllDocuments();
    return true;
}

void MainFrame::closeEvent(QCloseEvent* event) {
    bool close = false;
    Guarded([&] { close = OnClose(); });
    if (close) event->accept();
    else event->ignore();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    activateWindow();
    Guarded([&] {
        Application* app = Application::Instance();
        if (!app) return;
        for (const QString& file : files) app->OpenDocumentFile(file);
    });
}

}  // namespace framework
