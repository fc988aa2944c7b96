#include "platform/framework/FormView.h"

#include "platform/framework/Application.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Guard.h"
#include "platform/framework/MainFrame.h"

#include <QAbstractButton>

namespace framework {

FormView::FormView(int templateId, QWidget* parent) : View(parent), templateId_(templateId) {}

bool FormView::CreateForm() {
    if (!LoadDialogTemplate(templateId_, *this)) return false;
    BindButtons();
    formBuilt_ = true;
    return true;
}

void FormView::BindButtons() {
    const auto buttons = findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        const int id = ControlId(button);
        if (id < 0) continue;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            Guarded([&] {
                // The form's own handlers are refused as the route refuses them.
                Application* app = Application::Instance();
                if (app && app->GetMainWnd() && app->GetMainWnd()->RefusesCommand(id)) return;
                if (OnCmdMsg(id, nullptr)) return;
                // The form's own frame (its document, itself) comes next: a
                // button acts on what its form shows, whichever window the
                // main frame counts as active.
                if (ChildFrame* frame = GetParentFrame(); frame && frame->OnCmdMsg(id, nullptr)) return;
                if (app) app->RouteCommand(id);
            });
        });
    }
}

void FormView::SetDlgItemText(int id, const QString& text) { SetControlText(GetDlgItem(id), text); }

QString FormView::GetDlgItemText(int id) const { return ControlText(GetDlgItem(id)); }

void FormView::OnInitialUpdate() {
    if (!formBuilt_) CreateForm();
    View::OnInitialUpdate();
}

void FormView::OnLanguageChanged() {
    if (CreateForm()) OnFormRebuilt();
}

}  // namespace framework
