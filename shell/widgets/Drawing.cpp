#include "shell/widgets/Drawing.h"

#include <QPainter>
#include <QPen>

namespace widgets {

void DrawEdgeLines(QPainter& painter, const Box& box, const QColor& topLeft,
                   const QColor& bottomRight) {
    if (box.Width() <= 0 || box.Height() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(topLeft, 0));
    painter.drawLine(box.left, box.top, box.right - 1, box.top);
    painter.drawLine(box.left, box.top, box.left, box.bottom - 1);
    painter.setPen(QPen(bottomRight, 0));
    painter.drawLine(box.left, box.bottom - 1, box.right - 1, box.bottom - 1);
    painter.drawLine(box.right - 1, box.top, box.right - 1, box.bottom - 1);
    painter.restore();
}

void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 0, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

QColor FromColorRef(unsigned int colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

unsigned int ToColorRef(const QColor& colour) {
    return static_cast<unsigned int>(colour.red()) | (static_cast<unsigned int>(colour.green()) << 8) |
           (static_cast<unsigned int>(colour.blue()) << 16);
}

}  // namespace widgets
