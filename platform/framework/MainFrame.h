#pragma once
// The main frame: a main window with a tabbed MDI area. Its menu bar is the
// menu of the active child's template (or its own when no child is open),
// built from the bundle in force; menu commands and accelerators route
// through the application; files dropped on it are opened.

#include "platform/framework/CmdTarget.h"

#include <QJsonArray>
#include <QMainWindow>
#include <QPointer>

#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QShortcut;

namespace framework {

class ChildFrame;
class DocTemplate;

class MainFrame : public QMainWindow, public CmdTarget {
    Q_OBJECT
public:
    explicit MainFrame(int resourceId, QWidget* parent = nullptr);
    ~MainFrame() override;

    int ResourceId() const { return resourceId_; }
    QMdiArea* MdiArea() const { return mdiArea_; }
    ChildFrame* MDIGetActive() const;
    std::vector<ChildFrame*> ChildFrames() const;
    void AddChildFrame(ChildFrame* frame);
    void ActivateFrame(ChildFrame* frame);

    // Builds the menu bar from the menu of the active child's template, or
    // the frame's own resource, and installs the matching accelerators.
    void RefreshMenu();
    // The bundle in force changed (WM_LANGUAGE_CHANGED): rebuild the menus.
    virtual void OnLanguageChanged();

    // A widget whose numbered buttons are commands (a dialog bar, e.g. built
    // with LoadDialogTemplate): clicks are routed, and their enabled/checked
    // state follows the idle updates. Call it again after the bar was rebuilt
    // from its template (language switch) to bind the new buttons.
    void AddCommandBar(QWidget* bar);
    void RemoveCommandBar(QWidget* bar);
    // Updates the state of the bars' buttons (called at idle).
    void UpdateCommandBars();
    // Enables the accelerators of enabled commands only (called at idle), so
    // that the key of a disabled command reaches the focused widget.
    void UpdateAccelerators();

    // The window title: application name, and the active document's title.
    virtual void OnUpdateFrameTitle();

    void SetAcceptFiles(bool accept) { setAcceptDrops(accept); }

    // Commands: the active child frame (its view, its document, itself), then
    // this frame.
    bool OnCmdMsg(int id, CmdUI* ui) override;
    // Whether a command is refused now wherever it comes from (the menus, the
    // bars, and buttons of forms that handle their own commands). None by default.
    virtual bool RefusesCommand(int id) const { (void)id; return false; }

signals:
    void activeFrameChanged(framework::ChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing the main frame: the default asks the application to save all
    // modified documents and to close them; false keeps the program running.
    virtual bool OnClose();

private:
    void BuildMenu(const QJsonArray& menu);
    void FillMenu(QMenu* menu, const QJsonArray& items);
    void InstallAccelerators(const QJsonArray& table);
    void UpdateMenu(QMenu* menu);
    void OnSubWindowActivated();
    void ShowTabbedFrame();
    // Takes the close box off the tabs of frames that have none.
    void UpdateTabCloseBoxes();

    int resourceId_;
    QMdiArea* mdiArea_;
    std::vector<QShortcut*> shortcuts_;
    std::vector<QPointer<QWidget>> bars_;
    // Identity only: the window left may be half destroyed when this is read.
    QPointer<QMdiSubWindow> lastActive_;
    const DocTemplate* lastTemplate_ = nullptr;
    // Set while a menu of the bar handles the Escape that closes it.
    bool closingMenu_ = false;
};

}  // namespace framework
