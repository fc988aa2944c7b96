#include "shell/widgets/CDlgProgress.h"

#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/widgets/MainWindowOwner.h"
#include "shell/widgets/ShowPainted.h"
#include "shell/widgets/TextCut.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace {

// Status line k (0-based, as SetText1..3) and the control it is shown in.
constexpr int kLineControls[3] = {IDC_PROGRESS_TEXT_ITEM, IDC_PROGRESS_TEXT_STEP,
                                  IDC_PROGRESS_TEXT_PHASE};

CDlgProgress::Clock& ClockSlot() {
    static CDlgProgress::Clock clock;
    return clock;
}

std::int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pace of less work than this says nothing of what is left: the title
// tells the remaining time only from then on.
constexpr std::int64_t kFirstEstimateMs = 1000;

}  // namespace

CDlgProgress* CDlgProgress::instance_ = nullptr;

void CDlgProgress::SetClock(Clock clock) { ClockSlot() = std::move(clock); }

std::int64_t CDlgProgress::Now() {
    const Clock& clock = ClockSlot();
    return clock ? clock() : SteadyMilliseconds();
}

CDlgProgress* CDlgProgress::OpenProgress(QWidget* parent) {
    if (instance_) return instance_;
    auto* window = new CDlgProgress(parent);
    instance_ = window;
    if (!window->Create()) {
        // Without the template the window is laid out by code, so that a long operation still
        // shows its progress and can be cancelled.
        window->BuildFallbackLayout();
        window->OnInitDialog();
    }
    // Opened without an owner, it belongs to the main window all the same: Cancel stays in
    // front of the window the user goes on working in.
    widgets::OwnByMainWindow(*window);
    // The window system puts a new window on the screen in its own time, and the operation's
    // first step (starting the modeller, opening its files) may keep the thread busy for
    // seconds: the window is shown with its lines before it starts.
    widgets::ShowPainted(*window);
    return window;
}

CDlgProgress* CDlgProgress::GetProgress() { return instance_; }

void CDlgProgress::CloseProgress() {
    CDlgProgress* window = instance_;
    if (!window) return;
    instance_ = nullptr;
    delete window;
}

CDlgProgress::CDlgProgress(QWidget* parent) : framework::Dialog(IDD_PROGRESS, parent) {
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CDlgProgress::~CDlgProgress() {
    // Destroyed with its parent or by the framework: no window is open any more.
    if (instance_ == this) instance_ = nullptr;
}

void CDlgProgress::BuildFallbackLayout() {
    auto* layout = new QVBoxLayout(this);
    for (int control : {IDC_PROGRESS_TEXT_PHASE, IDC_PROGRESS_TEXT_STEP, IDC_PROGRESS_TEXT_ITEM}) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(control));
        label->setMinimumWidth(360);
        layout->addWidget(label);
    }
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QString::number(IDC_PROGRESS_BAR));
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    if (windowTitle().isEmpty()) setWindowTitle(QCoreApplication::applicationName());
}

bool CDlgProgress::OnInitDialog() {
    bar_ = Item<QProgressBar>(IDC_PROGRESS_BAR);
    for (int k = 0; k < 3; ++k) {
        lines_[k] = Item<QLabel>(kLineControls[k]);
        // A status line is a fixed field of the window, as wide as the layout gives it: a long
        // detail line is clipped at its right end rather than stretching the window.
        if (lines_[k]) {
            QSizePolicy policy = lines_[k]->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Ignored);
            lines_[k]->setSizePolicy(policy);
        }
    }
    if (bar_) {
        bar_->setRange(0, 100);
        bar_->setValue(0);
        lastPos_.store(0);
    }
    caption_ = windowTitle();
    TransferTexts();
    return true;
}

void CDlgProgress::showEvent(QShowEvent* event) {
    framework::Dialog::showEvent(event);
    // Centred over its owner, or over the main window (the screen without either).
    QWidget* over = parentWidget() ? parentWidget()->window() : framework::MessageParent();
    QRect area = over ? over->frameGeometry() : QRect();
    if (area.isEmpty() && screen()) area = screen()->availableGeometry();
    if (!area.isEmpty()) move(area.center() - rect().center());
}

void CDlgProgress::SetRange(int lower, int upper, int step) {
    if (!bar_) return;
    bar_->setRange(lower, upper);
    step_ = step;
    bar_->setValue(lower);
    lastPos_.store(lower);
    start_ = Now();
    // A new range is a new pace: the estimate of the one before says nothing of it.
    if (windowTitle() != framework::LoadString(IDS_CANCELLING)) setWindowTitle(caption_);
}

void CDlgProgress::SetTextLine(int line, const QString& text, bool update) {
    texts_[line] = line == 0 ? text : widgets::FirstCharacters(text, kCutLength);
    if (update) TransferTexts();
}

void CDlgProgress::TransferTexts() {
    const bool onScreen = windowHandle() && windowHandle()->isExposed();
    for (int k = 0; k < 3; ++k) {
        if (!lines_[k] || lines_[k]->text() == texts_[k]) continue;
        lines_[k]->setText(texts_[k]);
        // The step that follows may keep the thread from pumping for a while: the line is
        // shown now, not at the next cancel check.
        if (onScreen) lines_[k]->repaint();
    }
}

void CDlgProgress::SetText1(const QString& text, bool update) { SetTextLine(0, text, update); }
void CDlgProgress::SetText2(const QString& text, bool update) { SetTextLine(1, text, update); }
void CDlgProgress::SetText3(const QString& text, bool update) { SetTextLine(2, text, update); }

void CDlgProgress::SetText1(const std::string& text, bool update) {
    SetText1(QString::fromStdString(text), update);
}
void CDlgProgress::SetText2(const std::string& text, bool update) {
    SetText2(QString::fromStdString(text), update);
}
void CDlgProgress::SetText3(const std::string& text, bool update) {
    SetText3(QString::fromStdString(text), update);
}

QString CDlgProgress::Text(int line) const {
    if (line < 1 || line > 3) return {};
    return lines_[line - 1] ? lines_[line - 1]->text() : QString();
}

int CDlgProgress::Position() const { return bar_ ? bar_->value() : 0; }

void CDlgProgress::StepIt() {
    if (!bar_) return;
    // The bar wraps to its lower bound past the upper one, as a progress control does.
    int next = bar_->value() + step_;
    if (next > bar_->maximum()) next = bar_->minimum() + (next - bar_->maximum());
    bar_->setValue(next);
    lastPos_.store(next);
    UpdateTitle();
}

int CDlgProgress::SetPos(int pos) {
    if (QThread::currentThread() != thread()) {
        // A band worker: the bar is the user-interface thread's; it takes the position when
        // it next lets events run. A window closed before then drops the call.
        const int previous = lastPos_.exchange(pos);
        QMetaObject::invokeMethod(
            this, [this, pos] { ShowPosition(pos); }, Qt::QueuedConnection);
        return previous;
    }
    const int previous = bar_ ? bar_->value() : lastPos_.load();
    lastPos_.store(ShowPosition(pos));
    return previous;
}

int CDlgProgress::ShowPosition(int pos) {
    if (!bar_) return pos;
    // A position outside the range goes to the nearer end, as a progress control keeps it;
    // the bar itself would ignore it and stand still.
    const int shown = std::clamp(pos, bar_->minimum(), bar_->maximum());
    bar_->setValue(shown);
    return shown;
}

bool CDlgProgress::IsCancelRequested() const { return cancel_.load() != 0; }

bool CDlgProgress::CheckCancel() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The window may have been closed by an event just handled; it is still this object
    // only when it is still the open one.
    if (instance_ != this) return false;
    UpdateTitle();
    // A cancel once reported is final for the operation: a step that let the answer of its
    // check go (a send of the model update that only skips its item) must not carry the
    // operation on, so every later check answers it again, without a second message.
    if (reported_ > 0) {
        cancel_.store(0);
        return true;
    }
    const bool cancelled = cancel_.load() != 0;
    cancel_.store(0);
    if (cancelled) {
        ++reported_;
        framework::MessageBoxId(IDS_CANCELLED, framework::MB_OK);
    }
    return cancelled;
}

void CDlgProgress::UpdateTitle() {
    if (!bar_) return;
    const std::int64_t lower = bar_->minimum();
    const std::int64_t upper = bar_->maximum();
    const std::int64_t pos = bar_->value();
    if (pos == lower) return;

    const std::int64_t elapsedMs = Now() - start_;
    if (elapsedMs < kFirstEstimateMs) return;
    const std::int64_t elapsed = elapsedMs / 1000;
    // The steps still to go at the pace so far, in milliseconds (multiplied before dividing),
    // shown in whole seconds rounded up: while a step is left the title never says that
    // nothing is.
    const std::int64_t remaining = ((upper - pos) * elapsedMs / (pos - lower) + 999) / 1000;
    const std::int64_t remainingHours = remaining / 3600;
    const std::int64_t remainingMinutes = (remaining - 3600 * remainingHours) / 60;

    if (windowTitle() == framework::LoadString(IDS_CANCELLING)) return;

    // Hours within the current day: whole days are not shown.
    const std::int64_t elapsedHours = elapsed / 3600 - 24 * (elapsed / 86400);
    const std::int64_t elapsedMinutes = elapsed / 60 - 60 * (elapsed / 3600);
    const QString format = framework::LoadString(IDS_PROGRESS_TITLE);
    if (format.isEmpty()) return;
    // The seconds count too: an operation of a few seconds would otherwise show a clock
    // standing at zero.
    setWindowTitle(framework::FormatMessage(
        format, {static_cast<long long>(remainingHours), static_cast<long long>(remainingMinutes),
                 static_cast<long long>(remaining % 60), static_cast<long long>(elapsedHours),
                 static_cast<long long>(elapsedMinutes), static_cast<long long>(elapsed % 60)}));
}

void CDlgProgress::OnCancel() {
    cancel_.store(1);
    setWindowTitle(framework::LoadString(IDS_CANCELLING));
    // The notification goes to the parent; a window opened without one tells nobody.
    if (parentWidget()) emit progressCancelled(this, IDD_PROGRESS);
}

void CDlgProgress::keyPressEvent(QKeyEvent* event) {
    // Escape does nothing here: a key pressed by chance must not throw away a long
    // calculation; the Cancel button and the close box ask to cancel.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    framework::Dialog::keyPressEvent(event);
}
