/*
 * Checks each finished in-place edit of a weight cell and reports left clicks on the list.
 */
#include "dialogs/CWeightListCtrl.h"

#include "model/CommonUtil.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"

#include <QMouseEvent>

CWeightListCtrl::CWeightListCtrl(QWidget* parent) : CEditListCtrl(parent) {}

void CWeightListCtrl::OnEndLabelEdit(const EndLabelEdit& info) {
    if (!info.text) return;
    double value = 0.0;
    // The whole text must parse as a number of 0 or more; the cell then keeps the typed text, not
    // a reformatted number, and Edited(row) follows.
    if (ParseStrictDouble(info.text->toStdString(), value) && value >= 0.0) {
        SetItemText(info.row, info.column, *info.text);
        emit Edited(info.row);
        return;
    }
    // An emptied box is no error: the cell just keeps its old text.
    if (info.text->isEmpty()) return;
    framework::MessageBoxId(IDS_INVALID_WEIGHT, framework::MB_OK | framework::MB_ICONEXCLAMATION);
}

void CWeightListCtrl::mousePressEvent(QMouseEvent* event) {
    CEditListCtrl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // A click beside the rows leaves no row selected, as report lists do.
    if (rowAt(event->position().toPoint().y()) < 0) clearSelection();
    emit Clicked();
}
