#include "platform/framework/Dialog.h"

#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHash>
#include <QUiLoader>
#include <QVBoxLayout>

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

}  // namespace

void RegisterTemplateWidget(const QString& className, std::function<QWidget*(QWidget*)> factory) {
    Factories().insert(className, std::move(factory));
}

QWidget* TemplateContent(const QWidget& host) {
    return host.findChild<QWidget*>(QLatin1String(kContentName), Qt::FindDirectChildrenOnly);
}

bool LoadDialogTemplate(int templateId, QWidget& host) {
    const ResourceBundle* bundle = CurrentBundle();
    if (!bundle) return false;
    QByteArray ui = bundle->DialogTemplate(templateId);
    if (ui.isEmpty()) return false;
    QBuffer buffer(&ui);
    buffer.open(QIODevice::ReadOnly);
    TemplateLoader loader;
    QWidget* content = loader.load(&buffer, &host);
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
