#include "platform/framework/Dialog.h"

#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/framework/WindowPlacement.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QUiLoader>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace framework {
namespace {

constexpr const char* kContentName = "__dialog_template__";
constexpr const char* kScrollName = "__dialog_template_scroll__";

// The scroll area around a template's content: it asks for the whole
// template (Qt's area would ask for some 36 x 24 lines at most, and for
// nothing where the content has no layout), and can shrink to its bars.
class TemplateScrollArea : public QScrollArea {
public:
    explicit TemplateScrollArea(QWidget* parent) : QScrollArea(parent) {}
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->minimumSize().expandedTo(widget()->sizeHint()) + QSize(frame, frame);
    }
};

QScrollArea* TemplateScroll(const QWidget& host) {
    return host.findChild<QScrollArea*>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly);
}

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
        // A scrolled content takes the new template's size as its least; the
        // area leaves its size alone meanwhile.
        QScrollArea* scroll = TemplateScroll(host);
        if (scroll) {
            scroll->setWidgetResizable(false);
            content->setMinimumSize(0, 0);
        }
        content->resize(fresh->size());
        FitTemplateLabels(*content);
        if (scroll) {
            content->setMinimumSize(content->size());
            scroll->setWidgetResizable(true);
        }
    }
    if (!fresh->windowTitle().isEmpty()) host.setWindowTitle(fresh->windowTitle());
    return true;
}

void RegisterTemplateWidget(const QString& className, std::function<QWidget*(QWidget*)> factory) {
    Factories().insert(className, std::move(factory));
}

QWidget* TemplateContent(const QWidget& host) {
    if (auto* content = host.findChild<QWidget*>(QLatin1String(kContentName), Qt::FindDirectChildrenOnly))
        return content;
    QScrollArea* scroll = TemplateScroll(host);
    QWidget* scrolled = scroll ? scroll->widget() : nullptr;
    return scrolled && scrolled->objectName() == QLatin1String(kContentName) ? scrolled : nullptr;
}

QScrollArea* ScrollTemplateContent(QWidget& host, Qt::Orientations orientations) {
    if (QScrollArea* scroll = TemplateScroll(host)) return scroll;
    QWidget* content = TemplateContent(host);
    auto* layout = qobject_cast<QVBoxLayout*>(host.layout());
    if (!content || content->layout() || !layout) return nullptr;
    const QSize size = content->size();
    auto* scroll = new TemplateScrollArea(&host);
    scroll->setObjectName(QLatin1String(kScrollName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The template's own controls take the keyboard, never the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(orientations & Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(orientations & Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    delete layout->replaceWidget(content, scroll);  // the item that held the content
    content->setMinimumSize(size);
    scroll->setWidget(content);
    return scroll;
}

bool LoadDialogTemplate(int templateId, QWidget& host) {
    QWidget* earlier = TemplateContent(host);  // a template loaded before (language switch)
    QWidget* content = LoadTemplateContent(templateId, &host);
    if (!content) return false;

    content->setObjectName(QLatin1String(kContentName));
    content->setWindowFlags(Qt::Widget);
    FitTemplateLabels(*content);
    if (QScrollArea* scroll = TemplateScroll(host)) {
        // Into the area the content loaded before (language switch) scrolled in, in its place.
        const QSize size = content->size();
        if (!content->layout()) content->setMinimumSize(size);
        scroll->setWidget(content);
    } else {
        delete earlier;
        auto* layout = qobject_cast<QVBoxLayout*>(host.layout());
        if (!layout) {
            delete host.layout();
            layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(content);
    }
    if (!content->windowTitle().isEmpty()) host.setWindowTitle(content->windowTitle());
    host.resize(host.sizeHint().expandedTo(content->size()));
    return true;
}

Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}

Dialog::~Dialog() = default;

bool Dialog::Build() {
    if (created_) return true;
    if (!LoadDialogTemplate(templateId_, *this)) return false;
    // A template laid out by coordinates cannot shrink: where the screen
    // gives the dialog less than the template, its content scrolls, so that
    // every control can be reached.
    if (QWidget* content = TemplateContent(*this); content && !content->layout()) {
        templateSize_ = content->size();
        ScrollTemplateContent(*this, Qt::Horizontal | Qt::Vertical);
        content->installEventFilter(this);
        resize(templateSize_);
    } else {
        templateSize_ = size();
    }
    BindButtons();
    created_ = true;
    return true;
}

void Dialog::SetStretchControl(int id, QSize border, QSize minimum) {
    stretch_ = Stretch{id, border, minimum};
    UpdateContentMinimum();
    LayOutContent();
}

void Dialog::UpdateContentMinimum() {
    QWidget* content = TemplateContent(*this);
    if (!content || content->layout() || !TemplateScroll(*this)) return;
    QSize least = templateSize_;
    QWidget* stretched = stretch_ ? GetDlgItem(stretch_->id) : nullptr;
    if (stretched) {
        // Every other control whole, with the margin the template leaves
        // right of and below its controls.
        QRect all, others;
        for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect at = child == stretched ? QRect(child->pos(), templateSize_ - stretch_->border) : child->geometry();
            all |= at;
            if (child != stretched) others |= at;
        }
        const QSize margin = (templateSize_ - QSize(all.right() + 1, all.bottom() + 1)).expandedTo(QSize(0, 0));
        least = (stretch_->minimum + stretch_->border)
                    .expandedTo(QSize(others.right() + 1, others.bottom() + 1) + margin)
                    .boundedTo(templateSize_);
    }
    content->setMinimumSize(least);
}

void Dialog::LayOutContent() {
    QWidget* content = TemplateContent(*this);
    if (!content) return;
    if (stretch_)
        if (QWidget* stretched = GetDlgItem(stretch_->id))
            stretched->resize((content->size() - stretch_->border).expandedTo(stretch_->minimum));
    OnContentResized(content->size());
}

bool Dialog::RetranslateTemplate() {
    if (!RetranslateDialogTemplate(templateId_, *this)) return false;
    if (QWidget* content = TemplateContent(*this); content && !content->layout() && TemplateScroll(*this)) {
        templateSize_ = content->minimumSize();
        UpdateContentMinimum();
    }
    LayOutContent();
    return true;
}

bool Dialog::event(QEvent* event) {
    const bool done = QDialog::event(event);
    if (event->type() == QEvent::Show && isWindow()) PlaceOnScreen(*this);
    return done;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == TemplateContent(*this)) LayOutContent();
    return QDialog::eventFilter(watched, event);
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
