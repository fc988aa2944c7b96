// Push button drawn by hand with an icon beside its caption and an optional drop-down marker:
// the file, add, edit, delete and save buttons of the dialogs and the project window.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QPushButton>
#include <QSize>

class CSXButton : public QPushButton {
    Q_OBJECT
public:
    explicit CSXButton(QWidget* parent = nullptr);
    explicit CSXButton(const QString& text, QWidget* parent = nullptr);

    // Loads icon resource `id` of the language bundle at width x height. False (and the
    // previous image kept) when the bundle has no such icon.
    bool SetIcon(int id, int width, int height);
    // Same with an icon at hand.
    bool SetIcon(const QIcon& icon, int width, int height);

    // Switches the automatic layout on and returns the previous spacing.
    int SetImageSpacing(int pixels);
    // A coordinate of -1 becomes the one that centres an object of `size` in the button.
    void CenterImage(QPoint& point, int width, int height) const;

    void SetDropDown(bool dropDown, const QColor& colour = Qt::black);
    void SetFramed(bool framed);

    bool HasImage() const { return !icon_.isNull(); }
    QSize ImageSize() const { return imageSize_; }
    bool HasDropDown() const { return dropDown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool autoLayout_ = true;
    QPoint imagePos_{-1, -1};
    QPoint textPos_{-1, -1};
    int margin_ = 4;
    int spacing_ = 8;
    QIcon icon_;
    QSize imageSize_;
    bool dropDown_ = false;
    QColor dropDownColour_ = Qt::black;
    bool framed_ = false;
};
