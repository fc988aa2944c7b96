// Paints and edits grid cells: header and disabled cells keep their own colours, check-box cells
// show a centred box that a click or the space bar toggles, and number cells get an editor that
// accepts only what can still become a number and stores only a complete, finite one. Return and
// Escape always close the editor; what the cell cannot take leaves its old value.
#pragma once

#include <QStyledItemDelegate>
#include <QValidator>

namespace grid {

class GridModel;

// Accepts a C-locale number; a beginning of one ("-", "1e", "") is intermediate.
class NumberValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(GridModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // When false, number cells take any text (the table reads non-numbers as it likes).
    void SetRefuseNonNumbers(bool refuse) { refuseNonNumbers_ = refuse; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QRect CheckRect(const QStyleOptionViewItem& option) const;

    GridModel* model_;
    bool refuseNonNumbers_ = true;
};

} // namespace grid
