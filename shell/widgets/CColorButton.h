// Push button drawn by hand with its own text and face colours, 3D edges and an optionally
// multi-line caption: the look of the workflow buttons of the main frame, the project window
// and the step dialogs.
#pragma once

#include <QColor>
#include <QPushButton>

class QPainter;

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    // Horizontal and vertical placement of the caption, as the button's style bits give it.
    enum class HAlign { None, Left, Center, Right };
    enum class VAlign { None, Top, Bottom, VCenter };

    explicit CColorButton(QWidget* parent = nullptr);
    explicit CColorButton(const QString& text, QWidget* parent = nullptr);

    // Text and face colour; the disabled face colour stays.
    void SetColor(const QColor& text, const QColor& face);
    // All seven colours from the system palette.
    void ResetColors();

    void SetMultiLine(bool multiLine);
    bool IsMultiLine() const { return multiLine_; }
    void SetAlignment(HAlign h, VAlign v);

    QColor TextColor() const { return text_; }
    QColor FaceColor() const { return face_; }
    QColor DisabledFaceColor() const { return disabledFace_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawCaption(QPainter& painter, const QRect& rect, const QString& text,
                     const QColor& colour) const;

    QColor text_;
    QColor face_;
    QColor disabledFace_;
    QColor light_;
    QColor highlight_;
    QColor shadow_;
    QColor darkShadow_;
    bool multiLine_ = false;
    HAlign hAlign_ = HAlign::None;
    VAlign vAlign_ = VAlign::None;
};
