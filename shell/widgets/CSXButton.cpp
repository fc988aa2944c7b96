#include "shell/widgets/CSXButton.h"

#include "shell/widgets/Drawing.h"
#include "platform/framework/ResourceBundle.h"

#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

QIcon IconOfBundle(int id) {
    const framework::ResourceBundle* bundle = framework::CurrentBundle();
    return bundle && bundle->HasIcon(id) ? bundle->Icon(id) : QIcon();
}

}  // namespace

CSXButton::CSXButton(QWidget* parent) : QPushButton(parent) {}

CSXButton::CSXButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

bool CSXButton::SetIcon(int id, int width, int height) {
    return SetIcon(IconOfBundle(id), width, height);
}

bool CSXButton::SetIcon(const QIcon& icon, int width, int height) {
    if (icon.isNull() || width <= 0 || height <= 0) return false;
    icon_ = icon;
    imageSize_ = QSize(width, height);
    update();
    return true;
}

int CSXButton::SetImageSpacing(int pixels) {
    const int previous = spacing_;
    autoLayout_ = true;
    spacing_ = pixels;
    update();
    return previous;
}

void CSXButton::CenterImage(QPoint& point, int width, int height) const {
    if (point.x() == -1) point.setX(std::max(0, this->width() - width) / 2);
    if (point.y() == -1) point.setY(std::max(0, this->height() - height) / 2);
}

void CSXButton::SetDropDown(bool dropDown, const QColor& colour) {
    dropDown_ = dropDown;
    dropDownColour_ = colour;
    update();
}

void CSXButton::SetFramed(bool framed) {
    framed_ = framed;
    update();
}

void CSXButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    const int shift = pressed ? 1 : 0;
    widgets::Box box = widgets::Box::Of(rect());

    if (framed_) {
        widgets::DrawEdgeLines(painter, box, Qt::black, Qt::black);
        box = box.Shrunk(1);
    }
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = box.ToRect();
    option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    option.state &= ~QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);

    if (dropDown_) {
        // A right-angled triangle in the top-left corner, one pixel inside: rows of 7 down to 0.
        painter.setPen(QPen(dropDownColour_, 0));
        for (int row = 0; row < 8; ++row) {
            const int length = 7 - row;
            if (length > 0)
                painter.drawLine(box.left + 1, box.top + 1 + row, box.left + length, box.top + 1 + row);
        }
    }

    const QString caption = text();
    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    if (!icon_.isNull()) {
        QPoint at = imagePos_;
        if (autoLayout_) {
            if (!caption.isEmpty()) {
                // The margin counts from the rectangle left inside the black frame.
                at = QPoint(box.left + margin_, std::max(0, height() - imageSize_.height()) / 2);
            } else {
                at = QPoint(-1, -1);
                CenterImage(at, imageSize_.width(), imageSize_.height());
            }
        }
        at += QPoint(shift, shift);
        painter.drawPixmap(at, icon_.pixmap(imageSize_, devicePixelRatioF(), mode));
    }

    if (!caption.isEmpty()) {
        const QFontMetrics metrics = fontMetrics();
        const QSize extent(metrics.horizontalAdvance(caption), metrics.height());
        QPoint at = textPos_;
        bool centredY = false;
        if (autoLayout_ && !icon_.isNull()) {
            const int used = margin_ + imageSize_.width() + spacing_;
            at.setX(used + std::max(0, width() - used - extent.width()) / 2);
            centredY = true;
        } else if (autoLayout_) {
            at = QPoint(std::max(0, width() - extent.width()) / 2, 0);
            centredY = true;
        }
        if (centredY) at.setY(std::max(0, height() - extent.height()) / 2 - 1);
        at += QPoint(shift, shift);
        painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.drawText(QRect(at, extent), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
    }

    if (enabled && hasFocus()) {
        const int side = std::min(width(), height());
        const int inset = (side & ~3) < 13 ? side / 4 : 3;
        widgets::DrawFocusFrame(painter, rect().adjusted(inset, inset, -inset, -inset),
                                palette().color(QPalette::ButtonText));
    }
}
