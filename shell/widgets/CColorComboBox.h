// Combo box whose items each carry a colour: an unselected item shows its text in the colour,
// a selected one on the colour in its complement. Colour 0 (black) draws like a plain item.
#pragma once

#include <QColor>
#include <QComboBox>

class CColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CColorComboBox(QWidget* parent = nullptr);

    // Adds an item (colour black until set) and returns its index.
    int AddColorString(const QString& text);
    // Sets the item's colour and redraws at once.
    void SetItemColor(int index, const QColor& colour);
    QColor ItemColor(int index) const;

    // The item height: the height of a check mark, as the system measures it.
    int ItemHeight() const;

    // Draws one item the way the list and the selection field show it.
    static void DrawItem(QPainter& painter, const QRect& rect, const QString& text,
                         const QColor& colour, bool selected, bool enabled, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
};
