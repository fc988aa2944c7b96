#pragma once
// The application's automation object, "TRELVA.Application": the main
// window and the main document for a driving program. Every member works on
// the user-interface thread; the members that need a main window or document
// answer 0, FALSE, "" or no object without one.

#include "shell/AutomationObjects.h"

#include <QString>

#include <cstdint>

class CMainFrame;
class CTRELVAApp;
class CTRELVADoc;

namespace automation {
class EventLoop;
}

class CAppProxy : public shell::ClientDispatchObject {
public:
    explicit CAppProxy(CTRELVAApp* app);
    ~CAppProxy() override;

    // The weak running-object registration (the table does not keep the
    // program alive); false when another program holds it already.
    bool RegisterActive(automation::EventLoop& loop);
    bool IsRegisteredActive() const { return cookie_ != 0; }
    // Gives up the entry at once (another program may register), the
    // connections made through it served on until RevokeActive.
    void WithdrawActive();
    bool RevokeActive();
    void ClearApplication() { app_ = nullptr; }

private:
    void BuildTable();
    CMainFrame* MainWindow() const;
    CTRELVADoc* MainDocument() const;
    void SetVisible(bool visible);
    bool OpenProjectFile(const QString& path);
    // True (after the message nobody reads) when the main document has
    // unsaved changes and nobody attends the program to be asked about them.
    bool KeepsUnsavedChanges();
    automation::DispatchRef NewDocument();

    CTRELVAApp* app_;
    std::uint32_t cookie_ = 0;
};
