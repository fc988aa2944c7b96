// The one modeless window that shows a single line (the project file's name) while the SEA
// modeller opens a project file.
#pragma once

#include "platform/framework/Dialog.h"

#include <QString>

class QLabel;

class CDlgMsgImport : public framework::Dialog {
    Q_OBJECT
public:
    static CDlgMsgImport* OpenMessage();
    static CDlgMsgImport* GetMessage();
    static void CloseMessage();

    void SetMessage(const QString& text);
    QString Message() const { return message_; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override {}
    void keyPressEvent(QKeyEvent* event) override;
    // Centred on the screen, or, while the progress window is shown, beside
    // it: its Cancel stays in view and can be pressed.
    void showEvent(QShowEvent* event) override;

private:
    CDlgMsgImport();
    ~CDlgMsgImport() override;

    QLabel* label_ = nullptr;
    QString message_;

    static CDlgMsgImport* instance_;
};
