#include "platform/framework/Controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace framework {

QWidget* FindControl(const QWidget* root, int id) {
    if (!root) return nullptr;
    return root->findChild<QWidget*>(QString::number(id));
}

int ControlId(const QObject* control) {
    if (!control) return -1;
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    return ok ? id : -1;
}

QString ControlText(const QWidget* control) {
    if (auto* w = qobject_cast<const QLabel*>(control)) return w->text();
    if (auto* w = qobject_cast<const QAbstractButton*>(control)) return w->text();
    if (auto* w = qobject_cast<const QLineEdit*>(control)) return w->text();
    if (auto* w = qobject_cast<const QPlainTextEdit*>(control)) return w->toPlainText();
    if (auto* w = qobject_cast<const QTextEdit*>(control)) return w->toPlainText();
    if (auto* w = qobject_cast<const QComboBox*>(control)) return w->currentText();
    if (auto* w = qobject_cast<const QGroupBox*>(control)) return w->title();
    return {};
}

bool SetControlText(QWidget* control, const QString& text) {
    if (auto* w = qobject_cast<QLabel*>(control)) w->setText(text);
    else if (auto* w = qobject_cast<QAbstractButton*>(control)) w->setText(text);
    else if (auto* w = qobject_cast<QLineEdit*>(control)) w->setText(text);
    else if (auto* w = qobject_cast<QPlainTextEdit*>(control)) w->setPlainText(text);
    else if (auto* w = qobject_cast<QTextEdit*>(control)) w->setPlainText(text);
    else if (auto* w = qobject_cast<QComboBox*>(control)) {
        if (w->isEditable()) w->setEditText(text);
        else w->setCurrentIndex(w->findText(text));
    } else if (auto* w = qobject_cast<QGroupBox*>(control)) w->setTitle(text);
    else return false;
    return true;
}

}  // namespace framework
