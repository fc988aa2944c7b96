#pragma once
// The user-facing services of the framework behind interfaces, so that tests
// script them: message boxes, file dialogs, modal dialogs and opening a page
// in the user's browser. The framework installs the Qt versions; a test
// installs the scripted versions of ScriptedServices.h.

#include "resources/StringFormat.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

class QDialog;
class QWidget;

namespace framework {

// Message-box types (the framework's numbering, so callers pass them as the
// system's code does): buttons | icon | default button (the first unless
// MB_DEFBUTTON2: a question whose Yes cannot be undone defaults to No).
enum MessageBoxType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_TYPEMASK = 0x0F,
    MB_ICONMASK = 0xF0,
    MB_DEFMASK = 0xF00,
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the text with the buttons and icon of type; returns IDOK, IDCANCEL,
    // IDYES, IDNO, ... (resources/resource.h).
    virtual int Show(const QString& text, unsigned type, QWidget* parent) = 0;
};

struct FileDialogRequest {
    bool open = true;          // open or save
    bool multiple = false;     // several files (open only)
    QString title;
    QString directory;
    QString fileName;          // initial name
    QString defaultSuffix;     // without the dot
    QString filter;            // the framework's form "Text (*.txt)|*.txt|All (*.*)|*.*||"
    bool overwritePrompt = false;
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen paths; empty when the user cancelled.
    virtual QStringList Run(const FileDialogRequest& request, QWidget* parent) = 0;
};

class ModalDialogService {
public:
    virtual ~ModalDialogService() = default;
    // Runs an already built dialog modally and returns its result code
    // (the dialog's EndDialog value, IDCANCEL when closed otherwise).
    virtual int Run(QDialog& dialog) = 0;
};

class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens a page in the user's browser; only http and https are opened.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// Whether a user attends the program. A program nobody attends (started by a
// client, its main window hidden) must never wait on a user: while the gate
// says so, a message box is not shown but handed to the gate and answered as
// a user would cancel it (IDOK for a plain box, IDNO for yes/no, IDCANCEL or
// IDABORT otherwise), a file dialog counts as cancelled and a modal dialog
// ends with IDCANCEL; the gate hears of each with a text saying what it was.
class AttendanceGate {
public:
    virtual ~AttendanceGate() = default;
    virtual bool NobodyAttends() = 0;
    virtual void NotShown(const QString& text) = 0;
};
// The gate in force (none: every box and dialog is shown). Not owned.
void SetAttendanceGate(AttendanceGate* gate);
// The answer of a message box of `type` that nobody can answer.
int UnattendedAnswer(unsigned type);
// Whether a user could see the program's windows and answer its boxes:
// false on a platform without a screen (offscreen, minimal), where a shown
// window is still seen by nobody, unless a message service of the caller's
// own (not the platform's boxes) stands in for the user.
bool UserCanSeeWindows();

// An event loop run while other code waits below it on the stack: a message
// box, a file dialog, a modal dialog, or a loop or message pump of a caller's
// own. Each holds a NestedLoop while it runs (the three services below hold
// one around every run). While any is held the automation server reads none
// of its connections: a client's call never runs inside such a loop, where it
// could close or replace what the code below is still working on; it waits
// until the last loop has ended.
//
// A loop also gives the keyboard focus back: the widget that held it when the
// loop started has it again when the loop ends, if it can still take it (shown
// and enabled). Closing a box hands the focus back to its window, which may
// have moved it meanwhile (a button disabled while an operation ran passes it
// on to the next in the chain): the user's next key must reach what the user
// was in, never a button next to it.
class NestedLoop {
public:
    NestedLoop();
    ~NestedLoop();
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;

    static bool IsRunning();
    // Called with true when the first loop starts and with false when the last ends.
    static void SetObserver(std::function<void(bool running)> observer);

private:
    QPointer<QWidget> returnFocus_;
};

// The services in force, behind the attendance gate (each run that is shown
// holds a NestedLoop). Never null: the Qt versions until a test (or the shell)
// installs others. Install* takes ownership and returns the previous one.
MessageService& Messages();
FileDialogService& FileDialogs();
ModalDialogService& ModalDialogs();
ShellService& Shell();
std::unique_ptr<MessageService> InstallMessageService(std::unique_ptr<MessageService> service);
std::unique_ptr<FileDialogService> InstallFileDialogService(std::unique_ptr<FileDialogService> service);
std::unique_ptr<ModalDialogService> InstallModalDialogService(std::unique_ptr<ModalDialogService> service);
std::unique_ptr<ShellService> InstallShellService(std::unique_ptr<ShellService> service);

// The window message boxes and file dialogs belong to: the window the user
// works in (the program's active window: a tool dialog, a modal dialog, the
// main window), else the one of the program active last that is still
// shown, else the main window set here. A box that belongs to the window the
// user works in stays in front of it; one that belonged to the main window
// would have a window manager raise the main window over a tool dialog.
void SetMessageParent(QWidget* parent);
QWidget* MessageParent();

// The window a message is shown in: a message box with the icon and buttons
// of type, or, for a text taller than the screen leaves room for (the
// listing after a text file is read), a window of the same icon and buttons
// whose text scrolls, sized within the available area of the parent's screen
// (`available` when given), so that its buttons are always in reach. exec()
// answers like MessageAnswer takes it.
std::unique_ptr<QDialog> MakeMessageWindow(const QString& text, unsigned type, QWidget* parent,
                                           const QRect& available = {});
// IDOK, IDCANCEL, IDYES, ... for what a message window's exec() answered.
int MessageAnswer(int result, unsigned type);

// The words on the buttons of the message boxes shown while one lives, by
// the answer each button gives (IDYES, IDNO, ...): a question whose answers
// are no plain yes and no says them on its buttons ("Overwrite", "Save As").
// The answers stay the standard ones (a script answers IDYES); an inner one
// stands for the outer one while it lives.
class MessageButtonTexts {
public:
    explicit MessageButtonTexts(std::map<int, QString> texts);
    ~MessageButtonTexts();
    MessageButtonTexts(const MessageButtonTexts&) = delete;
    MessageButtonTexts& operator=(const MessageButtonTexts&) = delete;
    // The words in force; empty when none are.
    static std::map<int, QString> Current();

private:
    std::map<int, QString> texts_;
    MessageButtonTexts* outer_;
};

// A message box with a text of the program's own.
int MessageBox(const QString& text, unsigned type = MB_OK);
// A message box with the string <id> of the bundle in force, formatted with
// the arguments by the type-checked formatter (a mismatch shows the raw
// text). Before any bundle is loaded, or when the bundle lacks the id, a
// built-in English text is shown instead.
int MessageBoxId(int stringId, unsigned type = MB_OK,
                 std::initializer_list<resources::FormatArg> args = {});
// The text MessageBoxId would show.
QString MessageText(int stringId, std::initializer_list<resources::FormatArg> args = {});
// Formats a text by the type-checked formatter (raw text on a mismatch).
QString FormatMessage(const QString& format, std::initializer_list<resources::FormatArg> args);

// Opens a page in the user's browser through the shell service: only a valid
// http or https address is passed on; anything else is refused (false).
bool OpenPage(const QUrl& url);
bool IsOpenablePage(const QUrl& url);

// Splits a filter in the framework's "|" form into Qt name filters.
QStringList FilterToNameFilters(const QString& filter);

// The built-in text shown when no language bundle can be loaded.
inline constexpr const char* kFailedToLoadResource = "Failed to load the resource dll.";

}  // namespace framework
