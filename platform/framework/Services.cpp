#include "platform/framework/Services.h"

#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace framework {
namespace {

// The buttons of a message type, with the answer each gives.
struct MessageButton {
    QMessageBox::StandardButton button;
    int result;
};

std::vector<MessageButton> MessageButtons(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_ABORTRETRYIGNORE:
            return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        default: return {{QMessageBox::Ok, IDOK}};
    }
}

MessageButtonTexts*& InnermostButtonTexts() {
    static MessageButtonTexts* innermost = nullptr;
    return innermost;
}

// The button's words, where the box's caller gave its own for its answer.
void SayOnButton(QAbstractButton* button, int answer, const std::map<int, QString>& texts) {
    const auto it = texts.find(answer);
    if (button && it != texts.end() && !it->second.isEmpty()) button->setText(it->second);
}

QMessageBox::Icon MessageIcon(unsigned type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONSTOP: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONEXCLAMATION: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// A message box that no plain key with a letter, digit or sign answers: Qt's
// box clicks the button whose underlined letter is typed, also without Alt,
// and a box can come unbidden (at the end of a calculation, at Exit) while
// the user types, so that a word typed into the window behind it answers it
// ("o" overwriting another program's save). Alt with the letter, Return (the
// default button), Escape and a click answer it as before.
class MessageBoxWindow : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
        if (plain && !event->text().isEmpty() && event->text().front().isPrint()) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

QString AppTitle() {
    QString title;
    return LoadString(AFX_IDS_APP_TITLE, title) ? title : QStringLiteral("TRELVA");
}

// A message whose text scrolls between its icon and its buttons.
std::unique_ptr<QDialog> ScrollingMessage(const QString& text, unsigned type, QWidget* parent, const QRect& screen) {
    auto window = std::make_unique<QDialog>(parent);
    QDialog* dialog = window.get();
    dialog->setWindowTitle(AppTitle());
    auto* layout = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    if (MessageIcon(type) != QMessageBox::NoIcon) {
        auto* icon = new QLabel(dialog);
        const QStyle::StandardPixmap pixmap = MessageIcon(type) == QMessageBox::Critical   ? QStyle::SP_MessageBoxCritical
                                               : MessageIcon(type) == QMessageBox::Warning  ? QStyle::SP_MessageBoxWarning
                                               : MessageIcon(type) == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
                                                                                            : QStyle::SP_MessageBoxInformation;
        const int extent = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
        icon->setPixmap(dialog->style()->standardIcon(pixmap, nullptr, dialog).pixmap(extent, extent));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
    }
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setMargin(4);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    row->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    const std::vector<MessageButton> answers = MessageButtons(type);
    const std::map<int, QString> texts = MessageButtonTexts::Current();
    for (const MessageButton& b : answers) {
        QPushButton* button = buttons->addButton(static_cast<QDialogButtonBox::StandardButton>(b.button));
        SayOnButton(button, b.result, texts);
        const bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2 && answers.size() > 1;
        button->setDefault(b.button == (second ? answers[1].button : answers[0].button));
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, b] { dialog->done(b.button); });
    }
    layout->addWidget(buttons);
    dialog->resize(std::min(760, screen.width() * 9 / 10), screen.height() * 4 / 5);
    dialog->move(screen.center() - dialog->rect().center());
    return window;
}

}  // namespace

std::unique_ptr<QDialog> MakeMessageWindow(const QString& text, unsigned type, QWidget* parent, const QRect& available) {
    QRect screen = available;
    if (screen.isEmpty()) {
        const QScreen* shown = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        screen = shown ? shown->availableGeometry() : QRect(0, 0, 800, 600);
    }
    // The height the text takes in a message box (some 500 pixels wide),
    // with room for the title, the margins and the buttons.
    const QFontMetrics metrics(QApplication::font());
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, 480, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, text).height();
    if (textHeight + 160 > screen.height()) return ScrollingMessage(text, type, parent, screen);
    auto box = std::make_unique<MessageBoxWindow>(parent);
    box->setWindowTitle(AppTitle());
    box->setText(text);
    box->setIcon(MessageIcon(type));
    const std::vector<MessageButton> buttons = MessageButtons(type);
    QMessageBox::StandardButtons set;
    for (const auto& b : buttons) set |= b.button;
    box->setStandardButtons(set);
    const std::map<int, QString> texts = MessageButtonTexts::Current();
    for (const auto& b : buttons) SayOnButton(box->button(b.button), b.result, texts);
    if ((type & MB_DEFMASK) == MB_DEFBUTTON2 && buttons.size() > 1) box->setDefaultButton(buttons[1].button);
    return box;
}

MessageButtonTexts::MessageButtonTexts(std::map<int, QString> texts)
    : texts_(std::move(texts)), outer_(InnermostButtonTexts()) {
    InnermostButtonTexts() = this;
}

MessageButtonTexts::~MessageButtonTexts() { InnermostButtonTexts() = outer_; }

std::map<int, QString> MessageButtonTexts::Current() {
    const MessageButtonTexts* innermost = InnermostButtonTexts();
    return innermost ? innermost->texts_ : std::map<int, QString>{};
}

int MessageAnswer(int result, unsigned type) {
    for (const auto& b : MessageButtons(type))
        if (b.button == result) return b.result;
    // Closed without a button: the cancel answer where there is one.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

namespace {

// Runs a box or dialog that belongs to another window. That window may go
// while it runs (a tool dialog closed from elsewhere): Qt then deletes the
// box with it, `window` lets go of it rather than deleting it a second time,
// and the box counts as closed without a button.
int RunOwned(std::unique_ptr<QDialog>& window) {
    const QPointer<QDialog> alive = window.get();
    const int result = window->exec();
    if (!alive) {
        (void)window.release();
        return QDialog::Rejected;
    }
    return result;
}

class QtMessageService : public MessageService {
public:
    int Show(const QString& text, unsigned type, QWidget* parent) override {
        std::unique_ptr<QDialog> window = MakeMessageWindow(text, type, parent);
        return MessageAnswer(RunOwned(window), type);
    }
};

class QtFileDialogService : public FileDialogService {
public:
    QStringList Run(const FileDialogRequest& r, QWidget* parent) override {
        auto* dialog = new QFileDialog(parent, r.title, r.directory);
        std::unique_ptr<QDialog> window(dialog);
        dialog->setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog->setFileMode(r.open ? (r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                                   : QFileDialog::AnyFile);
        dialog->setNameFilters(FilterToNameFilters(r.filter));
        if (!r.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty()) dialog->selectFile(r.fileName);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
        if (RunOwned(window) != QDialog::Accepted || !window) return {};
        return dialog->selectedFiles();
    }
};

class QtModalDialogService : public ModalDialogService {
public:
    int Run(QDialog& dialog) override { return dialog.exec(); }
};

class QtShellService : public ShellService {
public:
    bool OpenUrl(const QUrl& url) override { return IsOpenablePage(url) && QDesktopServices::openUrl(url); }
};

template <class T, class Default>
std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> service = std::make_unique<Default>();
    return service;
}

template <class T, class Default>
std::unique_ptr<T> Install(std::unique_ptr<T> service) {
    auto& slot = Slot<T, Default>();
    if (!service) service = std::make_unique<Default>();
    std::swap(slot, service);
    return service;
}

AttendanceGate*& GateSlot() {
    static AttendanceGate* gate = nullptr;
    return gate;
}

}  // namespace

bool UserCanSeeWindows() {
    if (!dynamic_cast<QtMessageService*>(Slot<MessageService, QtMessageService>().get())) return true;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// The gate, when nobody attends the program now; null otherwise.
AttendanceGate* Unattended() {
    AttendanceGate* gate = GateSlot();
    return gate && gate->NobodyAttends() ? gate : nullptr;
}

// The services as callers reach them: the installed ones, unless nobody
// could answer them.
class GatedMessages : public MessageService {
public:
    int Show(const QString& text, unsigned type, QWidget* parent) override {
        if (AttendanceGate* gate = Unattended()) {
            gate->NotShown(text);
            return UnattendedAnswer(type);
        }
        NestedLoop held;
        return Slot<MessageService, QtMessageService>()->Show(text, type, parent);
    }
};

class GatedFileDialogs : public FileDialogService {
public:
    QStringList Run(const FileDialogRequest& request, QWidget* parent) override {
        if (AttendanceGate* gate = Unattended()) {
            gate->NotShown(QStringLiteral("File dialog \"%1\" (%2)").arg(request.title, request.fileName));
            return {};
        }
        NestedLoop held;
        return Slot<FileDialogService, QtFileDialogService>()->Run(request, parent);
    }
};

class GatedModalDialogs : public ModalDialogService {
public:
    int Run(QDialog& dialog) override {
        if (AttendanceGate* gate = Unattended()) {
            gate->NotShown(QStringLiteral("Dialog \"%1\"").arg(dialog.windowTitle()));
            return IDCANCEL;
        }
        NestedLoop held;
        return Slot<ModalDialogService, QtModalDialogService>()->Run(dialog);
    }
};

QPointer<QWidget>& ParentSlot() {
    static QPointer<QWidget> parent;
    return parent;
}

// A window the user can work in: shown, and not a menu, tooltip or the like.
bool IsWorkWindow(const QWidget* window) {
    if (!window || !window->isWindow() || !window->isVisible()) return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// The program's windows in the order the user activated them, the last
// activated last. Under a window manager activation is asynchronous: between
// a box that closed and the window it returns to the program has no active
// window, and the window active last is the one the user works in.
class ActivationHistory : public QObject {
public:
    // Follows the application object in force (a test program may make more
    // than one, one after the other). Never deleted: it outlives them all.
    static ActivationHistory& Instance() {
        static auto* history = new ActivationHistory;
        QCoreApplication* app = QCoreApplication::instance();
        if (app && history->followed_ != app) {
            app->installEventFilter(history);
            history->followed_ = app;
        }
        return *history;
    }
    QWidget* LastShown() const {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (IsWorkWindow(*it)) return *it;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow()) {
                std::erase_if(windows_, [window](const QPointer<QWidget>& w) { return !w || w == window; });
                windows_.emplace_back(window);
            }
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> windows_;
    QPointer<QCoreApplication> followed_;
};

// Texts shown when a message is needed before any bundle is loaded (the
// registry is read before the bundle it names) or when the bundle lacks it.
QString BuiltInText(int id) {
    switch (id) {
        case IDS_REGISTRY_OPEN_FAILED: return QStringLiteral("The registry key cannot be opened.");
        case IDP_OLE_INIT_FAILED: return QStringLiteral("The automation layer cannot be initialized.");
        case IDS_CANCELLED: return QStringLiteral("The operation was cancelled.");
        case IDS_OPERATION_FAILED: return QStringLiteral("The operation failed.");
        case IDS_OPERATION_COMPLETED: return QStringLiteral("The operation completed successfully.");
        case AFX_IDS_APP_TITLE: return QStringLiteral("TRELVA");
        default: return QStringLiteral("TRELVA message %1").arg(id);
    }
}

int nestedLoops = 0;

std::function<void(bool)>& NestedLoopObserver() {
    static std::function<void(bool)> observer;
    return observer;
}

}  // namespace

NestedLoop::NestedLoop() {
    QWidget* focus = QApplication::focusWidget();
    // The program is not the active one (the window manager is between two
    // windows): the focus of the window the user works in.
    if (!focus)
        if (QWidget* window = MessageParent()) focus = window->focusWidget();
    returnFocus_ = focus;
    if (nestedLoops++ == 0 && NestedLoopObserver()) NestedLoopObserver()(true);
}

NestedLoop::~NestedLoop() {
    // Back where the user was, if it can still take the focus; a widget of a
    // window that is not active becomes the one its window gives the focus
    // to when it is activated again.
    QWidget* focus = returnFocus_.data();
    if (focus && focus->isVisible() && focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus &&
        focus->window()->focusWidget() != focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (--nestedLoops == 0 && NestedLoopObserver()) NestedLoopObserver()(false);
}

bool NestedLoop::IsRunning() { return nestedLoops > 0; }

void NestedLoop::SetObserver(std::function<void(bool)> observer) { NestedLoopObserver() = std::move(observer); }

MessageService& Messages() {
    static GatedMessages gated;
    return gated;
}
FileDialogService& FileDialogs() {
    static GatedFileDialogs gated;
    return gated;
}
ModalDialogService& ModalDialogs() {
    static GatedModalDialogs gated;
    return gated;
}

void SetAttendanceGate(AttendanceGate* gate) { GateSlot() = gate; }

int UnattendedAnswer(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
    }
}
ShellService& Shell() { return *Slot<ShellService, QtShellService>(); }

std::unique_ptr<MessageService> InstallMessageService(std::unique_ptr<MessageService> s) {
    return Install<MessageService, QtMessageService>(std::move(s));
}
std::unique_ptr<FileDialogService> InstallFileDialogService(std::unique_ptr<FileDialogService> s) {
    return Install<FileDialogService, QtFileDialogService>(std::move(s));
}
std::unique_ptr<ModalDialogService> InstallModalDialogService(std::unique_ptr<ModalDialogService> s) {
    return Install<ModalDialogService, QtModalDialogService>(std::move(s));
}
std::unique_ptr<ShellService> InstallShellService(std::unique_ptr<ShellService> s) {
    return Install<ShellService, QtShellService>(std::move(s));
}

void SetMessageParent(QWidget* parent) {
    ParentSlot() = parent;
    ActivationHistory::Instance();  // from now on the windows' activation is followed
}

QWidget* MessageParent() {
    if (QWidget* active = QApplication::activeWindow(); IsWorkWindow(active)) return active;
    if (QWidget* last = ActivationHistory::Instance().LastShown()) return last;
    return ParentSlot().data();
}

int MessageBox(const QString& text, unsigned type) { return Messages().Show(text, type, MessageParent()); }

QString FormatMessage(const QString& format, std::initializer_list<resources::FormatArg> args) {
    const std::string out = resources::FormatText(format.toStdString(), std::span(args.begin(), args.size()));
    return QString::fromStdString(out);
}

QString MessageText(int stringId, std::initializer_list<resources::FormatArg> args) {
    QString format;
    if (!LoadString(stringId, format)) return BuiltInText(stringId);
    return FormatMessage(format, args);
}

int MessageBoxId(int stringId, unsigned type, std::initializer_list<resources::FormatArg> args) {
    return MessageBox(MessageText(stringId, args), type);
}

bool IsOpenablePage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool OpenPage(const QUrl& url) { return IsOpenablePage(url) && Shell().OpenUrl(url); }

QStringList FilterToNameFilters(const QString& filter) {
    // "Name (*.a;*.b)|*.a;*.b|All (*.*)|*.*||": pairs of a name and patterns.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[i];
        name.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out;
}

}  // namespace framework
