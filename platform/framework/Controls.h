#pragma once
// Controls of a dialog template are named by their numeric id (the object
// name "1118" is control 1118). These helpers find them under a widget.

#include <QString>
#include <QWidget>

namespace framework {

// The control named <id> under root (root itself excluded), or null.
QWidget* FindControl(const QWidget* root, int id);

template <class T>
T* FindControlAs(const QWidget* root, int id) {
    return qobject_cast<T*>(FindControl(root, id));
}

// The numeric id of a control, or -1 when its name is not a number.
int ControlId(const QObject* control);

// The text of a control: label, button, line edit, text edit, combo box
// (current text), group box title; empty when it has none.
QString ControlText(const QWidget* control);
// Sets the text of a control of one of the kinds above; false otherwise.
bool SetControlText(QWidget* control, const QString& text);

}  // namespace framework
