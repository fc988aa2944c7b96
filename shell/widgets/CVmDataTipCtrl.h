// Small popup that shows a value next to a point of its owner window (the value under the mouse
// while a graph point is dragged). It hides itself on any key, on a mouse-button press and when
// the mouse leaves the anchor point.
#pragma once

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CVmDataTipCtrl : public QWidget {
    Q_OBJECT
public:
    CVmDataTipCtrl();
    ~CVmDataTipCtrl() override;

    // Places the tip as a tool window of `owner`; the tip stays hidden until `Show`.
    bool Create(QWidget* owner);

    // A point of the owner's client area (owner coordinates) becomes the anchor; a point
    // outside changes nothing.
    void SetAnchor(int x, int y);
    void SetText(const QString& text);
    void SetTip(int x, int y, const QString& text);
    void SetOffset(int x, int y);
    void SetCaptureMouse(bool capture);

    // true: shows the tip beside the anchor (capturing the mouse when set to); false: hides it.
    void Show(bool show);
    void Hide();

    QPoint Anchor() const { return anchor_; }
    QRect HoverRect() const { return hover_; }
    QString Text() const { return text_; }
    // The tip that keys hide (the first one created while none was), or null.
    static CVmDataTipCtrl* FirstTip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class KeyHook;

    QPointer<QWidget> owner_;
    bool created_ = false;
    QPoint anchor_{0, 0};
    QPoint offset_{10, 5};
    QString text_;
    QFont font_;
    int margin_ = 2;
    QRect hover_;
    bool capture_ = true;
    bool hideOnInput_ = true;
    bool grabbing_ = false;
};
