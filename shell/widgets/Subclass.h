// Binding a hand-drawn control to a control of a dialog template: the template's plain control
// (a QPushButton, a QComboBox) is replaced in place by one of ours, which takes over its name
// (numeric id), geometry, place in the layout, texts and states. The template's control stays
// behind hidden and nameless, and a replaced button's clicks are sent on as the old button's
// `clicked`, so whatever the dialog connected to it (its numbered commands) still runs.
#pragma once

#include "platform/framework/Controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

namespace widgets {

// Replaces control `id` under `root` by a new T; returns the T (the control itself when it
// already is one), or null when there is no such control.
template <class T>
T* Subclass(QWidget* root, int id) {
    QWidget* old = framework::FindControl(root, id);
    if (!old) return nullptr;
    if (T* already = qobject_cast<T*>(old)) return already;

    QWidget* parent = old->parentWidget();
    auto* control = new T(parent);
    control->setObjectName(old->objectName());
    control->setGeometry(old->geometry());
    control->setSizePolicy(old->sizePolicy());
    control->setMinimumSize(old->minimumSize());
    control->setMaximumSize(old->maximumSize());
    control->setEnabled(old->isEnabled());
    control->setToolTip(old->toolTip());
    control->setFocusPolicy(old->focusPolicy());

    if (auto* from = qobject_cast<QAbstractButton*>(old)) {
        if (auto* to = qobject_cast<QAbstractButton*>(control)) {
            to->setText(from->text());
            to->setCheckable(from->isCheckable());
            QObject::connect(to, &QAbstractButton::clicked, from, &QAbstractButton::clicked);
        }
        auto* fromPush = qobject_cast<QPushButton*>(old);
        auto* toPush = qobject_cast<QPushButton*>(control);
        if (fromPush && toPush) {
            toPush->setDefault(fromPush->isDefault());
            toPush->setAutoDefault(fromPush->autoDefault());
        }
    }
    if (auto* from = qobject_cast<QComboBox*>(old)) {
        if (auto* to = qobject_cast<QComboBox*>(control)) {
            for (int i = 0; i < from->count(); ++i) to->addItem(from->itemText(i), from->itemData(i));
            to->setCurrentIndex(from->currentIndex());
        }
    }

    const bool wasHidden = old->isHidden();
    if (parent && parent->layout()) delete parent->layout()->replaceWidget(old, control);
    old->setObjectName(QString());
    old->hide();
    old->setEnabled(false);
    if (!wasHidden) control->show();
    return control;
}

}  // namespace widgets
