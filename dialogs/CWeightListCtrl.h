// A report list of weights whose cells of one column are edited in place. A
// finished edit keeps the text exactly as typed when it is a number of 0 or
// more; an empty text leaves the cell as it was; anything else shows message
// 2141 and leaves the cell as it was.
#pragma once

#include "shell/widgets/CEditListCtrl.h"

class CWeightListCtrl : public CEditListCtrl {
    Q_OBJECT
public:
    explicit CWeightListCtrl(QWidget* parent = nullptr);

    void SetEditColumn(int column) { m_EditColumn = column; }
    bool IsEditColumn(int column) const override { return column == m_EditColumn; }
    void OnEndLabelEdit(const EndLabelEdit& info) override;

signals:
    // A click in the list, on a row or on its empty part (which selects nothing).
    void Clicked();
    // An edit of the row's cell was finished and its text kept.
    void Edited(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_EditColumn = -1;
};
