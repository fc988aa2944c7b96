#pragma once
// The main window: a tabbed frame in which every project, result and 3D
// window opens, with the workflow bar docked along its top edge. It carries
// the language commands, the window of an automation client to notify, and
// closing, also on behalf of an automation client.

#include "platform/framework/MainFrame.h"

#include <QPointer>

class CColorButton;
class QLabel;
class QTimer;
class QScrollArea;
class QToolBar;

// The workflow bar: five coloured buttons, the 3D-model button and the name
// of the current process.
class CTRELVAWizardBar : public QWidget {
    Q_OBJECT
public:
    explicit CTRELVAWizardBar(QWidget* parent = nullptr);
    // Builds the bar from its template (again after a language switch),
    // keeping its colours, process text and cached stage.
    bool Build();
    // The idle update: applies the project's stage to the buttons when it changed.
    void OnUpdateCmdUI();
    void SetProcessName(const QString& name);
    QString ProcessName() const { return processName_; }
    int CachedStage() const { return cachedStage_; }
    CColorButton* Button(int id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyColours();
    // The bar's height: its own, and room for the scroll bar while its buttons do not fit.
    void FitHeight();
    // The buttons scroll sideways in a window narrower than they stand.
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    int contentWidth_ = 0;
    QString processName_;
    int cachedStage_ = 0;
    bool coloured_ = false;
};

class CMainFrame : public framework::MainFrame {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The bar and the menu; false when the bar's template cannot be built.
    // The window's size: 1200 x 820, or what the screen's available area holds.
    bool Create();
    void OnIdleUpdate();

    // The window of an automation client to notify (kept by the client notifier).
    long GetClientWindow() const;
    void SetClientWindow(long window);
    CTRELVAWizardBar& WizardBar() { return *bar_; }

    // The frame messages.
    void OnLanguageChanged() override;
    long OnCloseWindows(long wParam);
    long OnCurrentProcessChanged();
    void ClearProcessName();

    bool OnCmdMsg(int id, framework::CmdUI* ui) override;
    // The commands that would touch a project held by a running operation.
    bool RefusesCommand(int id) const override;

protected:
    bool OnClose() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void MapCommands();
    // Leaving while an operation runs: asks whether to cancel it; on Yes cancels it as its
    // progress window's Cancel does and leaves as soon as nothing holds the project any more.
    void OfferToCancelAndLeave();
    void LeaveWhenFree();
    void OnModifyPartsList();
    void OnPartsTlAc();
    void OnPartsWeight();
    void On3DModel();

    CTRELVAWizardBar* bar_ = nullptr;
    QToolBar* dock_ = nullptr;
    // The question is up (a second request to leave adds nothing).
    bool askingToLeave_ = false;
    // The user chose to leave; the program closes once the operation has wound down.
    QTimer* leaveWhenFree_ = nullptr;
};
