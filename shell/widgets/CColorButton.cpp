#include "shell/widgets/CColorButton.h"

#include "shell/widgets/Drawing.h"

#include <QApplication>
#include <QPainter>
#include <QStringList>

namespace {

// Edge styles of the button face: black frame (default or focused), raised, pressed.
constexpr int kEdgeBlack = 4;
constexpr int kEdgeRaised = 2;
constexpr int kEdgePressed = 1;

}  // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) { ResetColors(); }

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    ResetColors();
}

void CColorButton::SetColor(const QColor& text, const QColor& face) {
    text_ = text;
    face_ = face;
    update();
}

void CColorButton::ResetColors() {
    const QPalette pal = QApplication::palette(this);
    text_ = pal.color(QPalette::ButtonText);
    face_ = pal.color(QPalette::Button);
    disabledFace_ = pal.color(QPalette::Button);
    light_ = pal.color(QPalette::Midlight);
    highlight_ = pal.color(QPalette::Light);
    shadow_ = pal.color(QPalette::Dark);
    darkShadow_ = pal.color(QPalette::Shadow);
    update();
}

void CColorButton::SetMultiLine(bool multiLine) {
    multiLine_ = multiLine;
    update();
}

void CColorButton::SetAlignment(HAlign h, VAlign v) {
    hAlign_ = h;
    vAlign_ = v;
    update();
}

void CColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    widgets::Box box = widgets::Box::Of(rect());

    painter.fillRect(rect(), enabled ? face_ : disabledFace_);

    int edges = kEdgeRaised;
    if (pressed)
        edges = kEdgePressed;
    else if (hasFocus() || isDefault())
        edges = kEdgeBlack | kEdgeRaised;
    if (edges & kEdgeBlack) {
        widgets::DrawEdgeLines(painter, box, Qt::black, Qt::black);
        box = box.Shrunk(1);
    }
    if (edges & kEdgeRaised) {
        widgets::DrawEdgeLines(painter, box, highlight_, darkShadow_);
        box = box.Shrunk(1);
        widgets::DrawEdgeLines(painter, box, light_, shadow_);
    }
    if (edges & kEdgePressed) {
        widgets::DrawEdgeLines(painter, box, darkShadow_, darkShadow_);
        box = box.Shrunk(1);
        widgets::DrawEdgeLines(painter, box, shadow_, shadow_);
    }

    const QRect item = rect();
    const QRect raised = item.translated(-1, -1);
    if (!enabled) {
        // Embossed: a white caption with a grey one a pixel up and left over it.
        DrawCaption(painter, item, text(), Qt::white);
        DrawCaption(painter, raised, text(), QColor(128, 128, 128));
    } else if (pressed) {
        DrawCaption(painter, item, text(), text_);
    } else {
        // Drawn a pixel up and left so that pressing moves the caption down and right.
        DrawCaption(painter, raised, text(), text_);
    }

    if (hasFocus()) widgets::DrawFocusFrame(painter, item.adjusted(4, 4, -4, -4), text_);
}

void CColorButton::DrawCaption(QPainter& painter, const QRect& rect, const QString& text,
                               const QColor& colour) const {
    // A carriage return before a line feed stays part of its line, as it is drawn.
    const QStringList lines = multiLine_ ? text.split(QLatin1Char('\n')) : QStringList{text};
    const int count = static_cast<int>(lines.size());
    const int h = painter.fontMetrics().height();
    const widgets::Box box = widgets::Box::Of(rect);

    int y = 0;
    switch (vAlign_) {
    case VAlign::Top: y = box.top + 2; break;
    case VAlign::Bottom: y = box.bottom - h * count - 2; break;
    default: y = (box.bottom - h * count - box.top) / 2 - 1; break;
    }

    int flags = Qt::TextSingleLine;
    switch (hAlign_) {
    case HAlign::Left: flags |= Qt::AlignLeft | Qt::AlignTop; break;
    case HAlign::Right: flags |= Qt::AlignRight | Qt::AlignTop; break;
    case HAlign::Center: flags |= Qt::AlignHCenter | Qt::AlignTop; break;
    case HAlign::None: flags |= Qt::AlignCenter; break;
    }

    painter.save();
    painter.setPen(colour);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (int i = 0; i < count; ++i) {
        const QRect line(QPoint(box.left + 3, y + i * h), QPoint(box.right - 3 - 1, y + (i + 1) * h - 1));
        painter.drawText(line, flags, lines[i]);
    }
    painter.restore();
}
