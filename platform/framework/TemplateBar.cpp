#include "platform/framework/TemplateBar.h"

#include "platform/framework/Dialog.h"

#include <QScrollArea>
#include <QScrollBar>

namespace framework {

TemplateBar::TemplateBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool TemplateBar::Load(int templateId) {
    if (!LoadDialogTemplate(templateId, *this)) return false;
    if (!scroll_) scroll_ = ScrollTemplateContent(*this, Qt::Horizontal);
    FitHeight();
    return true;
}

bool TemplateBar::Retranslate(int templateId) {
    if (!RetranslateDialogTemplate(templateId, *this)) return false;
    FitHeight();
    return true;
}

bool TemplateBar::Scrolls() const {
    const QWidget* content = TemplateContent(*this);
    return content && width() < content->minimumWidth();
}

void TemplateBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitHeight();
}

void TemplateBar::FitHeight() {
    const QWidget* content = TemplateContent(*this);
    if (!content) return;
    const int bar = scroll_ && Scrolls() ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    const int height = (scroll_ ? content->minimumHeight() : content->height()) + bar;
    if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
}

}  // namespace framework
