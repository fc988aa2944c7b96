// Small drawing helpers shared by the hand-drawn controls: rectangles with exclusive right and
// bottom edges (as the controls' geometry is specified) and the one-pixel edge lines.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace widgets {

// A rectangle whose right and bottom edges lie just outside it.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;

    static Box Of(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }
    QRect ToRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
    Box Shrunk(int by) const { return {left + by, top + by, right - by, bottom - by}; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// One-pixel lines along the top and left edges in `topLeft`, along bottom - 1 and right - 1 in
// `bottomRight`.
void DrawEdgeLines(QPainter& painter, const Box& box, const QColor& topLeft,
                   const QColor& bottomRight);

// A dotted focus frame along the inside of `rect`.
void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour);

// The colour a Windows COLORREF (0x00BBGGRR) stands for, and back.
QColor FromColorRef(unsigned int colorRef);
unsigned int ToColorRef(const QColor& colour);

}  // namespace widgets
