// The modeless tool dialogs: at most one open instance of each class, held in
// the class's own static pointer. OpenDialog creates and shows the instance or,
// when it is open, gives it the new owner; CloseDialog destroys it. Escape
// does nothing in a tool dialog; its close box closes it through CloseDialog.
// Every open tool dialog is listed for CloseAllToolDialogs, which the program
// calls before the project the dialogs point into goes away, and for
// RetranslateToolDialogs, which the program calls after a language switch.
//
// A tool dialog class derives from ToolDialog and SingleInstance<itself>:
//
//   class CDlgX : public dialogs::ToolDialog, public dialogs::SingleInstance<CDlgX> {
//   public:
//       explicit CDlgX(QWidget* owner) : ToolDialog(IDD_X, owner) {}
//   protected:
//       void CloseSelf() override { CloseDialog(); }
//   };
#pragma once

#include "platform/framework/Dialog.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace dialogs {

// Closes every open tool dialog (each through its class's CloseDialog).
void CloseAllToolDialogs();
// Before the project closes (Exit, File > Close, another project): each open
// tool dialog holding changes the user has not applied is brought forward
// and asks, naming itself, whether to apply them: Yes applies them as its OK
// does, No closes it as its close box does (what only OK would have stored
// is dropped), Cancel keeps the project, the program and the dialog. False
// when the closing must stop (Cancel, or an OK or a close the dialog
// refused, which has said why).
bool SettleToolDialogs();
// Gives every open tool dialog the texts of the language now in force.
void RetranslateToolDialogs();

class ToolDialog;

namespace detail {
void RegisterOpenDialog(const void* key, ToolDialog* dialog, std::function<void()> close);
void UnregisterOpenDialog(const void* key);
}  // namespace detail

class ToolDialog : public framework::Dialog {
    Q_OBJECT
public:
    ToolDialog(int templateId, QWidget* owner);
    // The window the dialog stays in front of: the owner, or the main window
    // for a dialog opened without one (as a modeless dialog without a parent
    // belongs to the main window). A window manager keeps it, and the boxes
    // and file dialogs it opens, in front of that window.
    void SetOwner(QWidget* owner);
    QWidget* Owner() const { return owner_; }
    // Shows the open dialog again in front, active, as its step button or
    // command asks for it a second time (also when it was minimised).
    void BringForward();
    // Whether the user changed something that only the dialog's OK puts into
    // the project (an edit still open counts: it is finished first).
    virtual bool HasUnappliedChanges() { return false; }
    // The dialog's OK; true when the changes were applied and the dialog closed.
    bool ApplyChanges();
    // A language switch: the template's texts and the dialog's own (titles,
    // headings) in the language now in force. What the user chose or typed
    // stays; nothing is recomputed.
    void Retranslate();

protected:
    // The class's CloseDialog.
    virtual void CloseSelf() = 0;
    // No at the closing question: closed as its close box closes it, unless
    // the dialog knows better (it may refuse, having said why, and stay open).
    virtual void CloseUnapplied() { CloseSelf(); }
    // Run once when the dialog is closed, before it goes (highlight reset).
    virtual void OnFinalClose() {}
    // After a language switch has given the template's controls their new
    // texts: sets again the texts the dialog's code writes (titles, grid
    // headings, labels it fills).
    virtual void RetranslateTexts() {}
    // The template's labels the dialog fills with data (a case's name, a
    // readout): a language switch keeps what they show.
    virtual std::vector<int> FilledLabels() const { return {}; }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void OnCancel() override {}

    // A text of the project (UTF-8) for a control.
    static QString Q(const std::string& text) { return QString::fromStdString(text); }

private:
    template <class T>
    friend class SingleInstance;
    friend bool SettleToolDialogs();
    QPointer<QWidget> owner_;
    bool closed_ = false;
};

template <class T>
class SingleInstance {
public:
    static T* Instance() { return instance_; }

    // Creates and shows the dialog, or gives the open one the new owner and
    // brings it forward.
    // Null when the dialog's template cannot be built.
    static T* OpenDialog(QWidget* owner) {
        if (instance_) {
            instance_->SetOwner(owner);
            instance_->BringForward();
            return instance_;
        }
        auto* dialog = new T(owner);
        if (!dialog->Create()) {
            delete dialog;
            return nullptr;
        }
        instance_ = dialog;
        detail::RegisterOpenDialog(dialog, dialog, [] { T::CloseDialog(); });
        // An owned dialog goes with its owner (an editor window that
        // closes): the instance is forgotten with it.
        QObject::connect(dialog, &QObject::destroyed, [dialog] {
            if (instance_ != dialog) return;
            instance_ = nullptr;
            detail::UnregisterOpenDialog(dialog);
        });
        dialog->SetOwner(owner);
        dialog->show();
        return dialog;
    }

    // Destroys the open dialog. The window goes at once; the object is
    // deleted from the event loop, since the call may come from one of its
    // own handlers.
    static void CloseDialog() {
        T* dialog = instance_;
        if (!dialog) return;
        instance_ = nullptr;
        detail::UnregisterOpenDialog(dialog);
        static_cast<ToolDialog*>(dialog)->closed_ = true;
        static_cast<ToolDialog*>(dialog)->OnFinalClose();
        dialog->hide();
        dialog->deleteLater();
    }

private:
    static inline T* instance_ = nullptr;
};

}  // namespace dialogs
