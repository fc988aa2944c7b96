#include "platform/framework/Dialog.h"

#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QUiLoader>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace framework {
namespace {

constexpr const char* kContentName = "__dialog_template__";

QHash<QString, std::function<QWidget*(QWidget*)>>& Factories() {
    static QHash<QString, std::function<QWidget*(QWidget*)>> factories;
    return factories;
}

class TemplateLoader : public QUiLoader {
public:
    // Templates are data: they build Qt's widgets and the classes registered
    // with RegisterTemplateWidget, never a designer plugin library found on
    // the plugin path.
    TemplateLoader() { clearPluginPaths(); }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        const auto it = Factories().constFind(className);
        if (it != Factories().constEnd()) {
            QWidget* w = (*it)(parent);
            if (w) w->setObjectName(name);
            return w;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

// Builds the widgets of template <id> from the bundle in force under parent;
// null when the bundle has no such template or it cannot be read.
QWidget* LoadTemplateContent(int templateId, QWidget* parent) {
    const ResourceBundle* bundle = CurrentBundle();
    if (!bundle) return nullptr;
    QByteArray ui = bundle->DialogTemplate(templateId);
    if (ui.isEmpty()) return nullptr;
    QBuffer buffer(&ui);
    buffer.open(QIODevice::ReadOnly);
    TemplateLoader loader;
    return loader.load(&buffer, parent);
}

// The width a single-line label needs to show its text whole.
int NeededWidth(const QLabel& label) {
    if (label.wordWrap() || label.text().isEmpty()) return 0;
    return label.sizeHint().width();
}

// The template's own texts and places of a control; values stay.
void TakeTemplateTexts(const QWidget& from, QWidget& to, bool takeGeometry) {
    if (takeGeometry) to.setGeometry(from.geometry());
    to.setToolTip(from.toolTip());
    if (auto* label = qobject_cast<QLabel*>(&to)) label->setText(static_cast<const QLabel&>(from).text());
    else if (auto* button = qobject_cast<QAbstractButton*>(&to))
        button->setText(static_cast<const QAbstractButton&>(from).text());
    else if (auto* box = qobject_cast<QGroupBox*>(&to)) box->setTitle(static_cast<const QGroupBox&>(from).title());
}

}  // namespace

void FitTemplateLabels(QWidget& content) {
    if (content.layout()) return;  // a layout sizes its labels itself
    const auto children = content.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        auto* label = qobject_cast<QLabel*>(child);
        const int missing = label ? NeededWidth(*label) - label->width() : 0;
        if (missing <= 0) continue;
        const QRect row = label->geometry();
        // The controls that begin right of the label on its row move along.
        for (QWidget* other : children)
            if (other != label && other->x() >= row.right() && other->y() <= row.bottom() &&
                other->geometry().bottom() >= row.top())
                other->move(other->x() + missing, other->y());
        label->resize(row.width() + missing, row.height());
        int right = 0;
        for (QWidget* other : children) right = std::max(right, other->geometry().right() + 1);
        if (right > content.width()) content.resize(right, content.height());
    }
}

bool RetranslateDialogTemplate(int templateId, QWidget& host) {
    QWidget* content = TemplateContent(host);
    if (!content) return false;
    std::unique_ptr<QWidget> fresh(LoadTemplateContent(templateId, nullptr));
    if (!fresh) return false;
    const bool byCoordinates = !content->layout();
    for (QWidget* from : fresh->findChildren<QWidget*>()) {
        if (from->objectName().isEmpty()) continue;
        QWidget* to = content->findChild<QWidget*>(from->objectName());
        if (to && to->metaObject() == from->metaObject()) TakeTemplateTexts(*from, *to, byCoordinates);
    }
    if (byCoordinates) {
        content->resize(fresh->size());
        FitTemplateLabels(*content);
    }
    if (!fresh->windowTitle().isEmpty()) host.setWindowTitle(fresh->windowTitle());
    return true;
}

void RegisterTemplateWidget(const QString& className, std::function<QWidget*(QWidget*)> factory) {
    Factories().insert(className, std::move(factory));
}

QWidget* TemplateContent(const QWidget& host) {
    return host.findChild<QWidget*>(QLatin1String(kContentName), Qt::FindDirectChildrenOnly);
}

bool LoadDialogTemplate(int templateId, QWidget& host) {
    QWidget* content = LoadTemplateContent(templateId, &host);
    if (!content) return false;

    delete TemplateContent(host);  // a template loaded before (language switch)
    content->setObjectName(QLatin1String(kContentName));
    content->setWindowFlags(Qt::Widget);
    auto* layout = qobject_cast<QVBoxLayout*>(host.layout());
    if (!layout) {
        delete host.layout();
        layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    FitTemplateLabels(*content);
    layout->addWidget(content);
    if (!content->windowTitle().isEmpty()) host.setWindowTitle(content->windowTitle());
    host.resize(host.sizeHint().expandedTo(content->size()));
    return true;
}

Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}

Dialog::~Dialog() = default;

bool Dialog::Build() {
    if (created_) return true;
    if (!LoadDialogTemplate(templateId_, *this)) return false;
    // A template laid out by coordinates cannot shrink: keep all of it visible.
    if (QWidget* content = TemplateContent(*this); content && !content->layout())
        content->setMinimumSize(content->size());
    BindButtons();
    created_ = true;
    return true;
}

void Dialog::BindButtons() {
    const auto buttons = findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        const int id = ControlId(button);
        if (id < 0) continue;
        connect(button, &QAbstractButton::clicked, this, [this, id] { Guarded([&] { OnCommand(id); }); });
    }
}

int Dialog::DoModal() {
    bool ok = false;
    Guarded([&] { ok = Build() && OnInitDialog(); });
    if (!ok) return IDCANCEL;
    int result = IDCANCEL;
    Guarded([&] { result = ModalDialogs().Run(*this); });
    return result;
}

bool Dialog::Create() {
    bool ok = false;
    Guarded([&] { ok = Build() && OnInitDialog(); });
    return ok;
}

void Dialog::SetDlgItemText(int id, const QString& text) { SetControlText(GetDlgItem(id), text); }

QString Dialog::GetDlgItemText(int id) const { return ControlText(GetDlgItem(id)); }

void Dialog::EndDialog(int result) { QDialog::done(result); }

void Dialog::OnCommand(int id) {
    if (id == IDOK) OnOK();
    else if (id == IDCANCEL) OnCancel();
    else OnCmdMsg(id, nullptr);
}

void Dialog::reject() {
    Guarded([&] { OnCancel(); });
}

void Dialog::accept() {
    Guarded([&] { OnOK(); });
}

}  // namespace framework
