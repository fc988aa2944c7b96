#include "shell/widgets/CVmDataTipCtrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Any key of the user-interface thread hides the first tip; the event goes on unchanged. One
// hook exists at a time; it belongs to the first tip and goes with it, so it never reaches a
// tip that no longer exists.
class CVmDataTipCtrl::KeyHook : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            if (CVmDataTipCtrl* tip = first; tip && tip->hideOnInput_ && tip->isVisible()) tip->Hide();
        }
        return false;
    }

    static inline KeyHook* installed = nullptr;
    static inline CVmDataTipCtrl* first = nullptr;
};

CVmDataTipCtrl::CVmDataTipCtrl() : font_(QApplication::font()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    if (!KeyHook::installed && qApp) {
        KeyHook::installed = new KeyHook;
        qApp->installEventFilter(KeyHook::installed);
    }
    if (!KeyHook::first) KeyHook::first = this;
    hover_ = QRect(anchor_ - QPoint(margin_, margin_), anchor_ + QPoint(margin_, margin_));
}

CVmDataTipCtrl::~CVmDataTipCtrl() {
    if (grabbing_) releaseMouse();
    if (KeyHook::first == this) {
        KeyHook::first = nullptr;
        if (KeyHook::installed) {
            if (qApp) qApp->removeEventFilter(KeyHook::installed);
            delete KeyHook::installed;
            KeyHook::installed = nullptr;
        }
    }
}

CVmDataTipCtrl* CVmDataTipCtrl::FirstTip() { return KeyHook::first; }

bool CVmDataTipCtrl::Create(QWidget* owner) {
    if (!owner) return false;
    owner_ = owner;
    setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setGeometry(0, 0, 10, 10);
    created_ = true;
    return true;
}

void CVmDataTipCtrl::SetAnchor(int x, int y) {
    if (!owner_ || !owner_->rect().contains(x, y)) return;
    anchor_ = owner_->mapToGlobal(QPoint(x, y));
    hover_ = QRect(anchor_ - QPoint(margin_, margin_), anchor_ + QPoint(margin_, margin_));
}

void CVmDataTipCtrl::SetText(const QString& text) {
    text_ = text;
    update();
}

void CVmDataTipCtrl::SetTip(int x, int y, const QString& text) {
    SetAnchor(x, y);
    SetText(text);
}

void CVmDataTipCtrl::SetOffset(int x, int y) { offset_ = QPoint(x, y); }

void CVmDataTipCtrl::SetCaptureMouse(bool capture) { capture_ = capture; }

void CVmDataTipCtrl::Show(bool show) {
    if (!created_) return;
    if (!show) {
        Hide();
        return;
    }
    const QFontMetrics metrics(font_);
    const QSize extent(metrics.horizontalAdvance(text_), metrics.height());
    QRect box(anchor_, extent);
    box.adjust(-2 * margin_, -margin_, 2 * margin_, margin_);
    box.translate(offset_);
    setGeometry(box);
    QWidget::show();
    raise();
    if (capture_ && !grabbing_) {
        grabMouse();
        grabbing_ = true;
    }
}

void CVmDataTipCtrl::Hide() {
    hide();
    if (grabbing_) {
        releaseMouse();
        grabbing_ = false;
    }
}

void CVmDataTipCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(font_);
    painter.setPen(palette().color(QPalette::ToolTipText));
    const QFontMetrics metrics(font_);
    const int textWidth = metrics.horizontalAdvance(text_);
    painter.drawText(width() / 2 - textWidth / 2, margin_ / 2 + metrics.ascent(), text_);
}

void CVmDataTipCtrl::mousePressEvent(QMouseEvent* event) {
    // The left, right and middle buttons hide the tip; further buttons (back, forward) do not.
    const bool hides = event->button() == Qt::LeftButton || event->button() == Qt::RightButton ||
                       event->button() == Qt::MiddleButton;
    if (hideOnInput_ && hides) Hide();
    event->accept();
}

void CVmDataTipCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (hideOnInput_ && !hover_.contains(event->globalPosition().toPoint())) Hide();
}
