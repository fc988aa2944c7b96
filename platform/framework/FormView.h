#pragma once
// A view laid out by a dialog template of the bundle in force. Its controls
// are found by id; numbered push buttons route their id as a command (the
// view first, then the usual route), unless the main frame refuses it now.
// On a language switch the form is built again from the new bundle's template.

#include "platform/framework/Controls.h"
#include "platform/framework/View.h"

namespace framework {

class FormView : public View {
    Q_OBJECT
public:
    explicit FormView(int templateId, QWidget* parent = nullptr);

    int TemplateId() const { return templateId_; }
    // Builds the form from the template (done by the first OnInitialUpdate);
    // false when the bundle has no such template.
    bool CreateForm();
    bool HasForm() const { return formBuilt_; }

    QWidget* GetDlgItem(int id) const { return FindControl(this, id); }
    template <class T>
    T* Item(int id) const { return FindControlAs<T>(this, id); }
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;

    void OnInitialUpdate() override;
    // Rebuilds the form from the new bundle and calls OnFormRebuilt.
    void OnLanguageChanged() override;

protected:
    // After the form was rebuilt by a language switch (default: OnInitialUpdate).
    virtual void OnFormRebuilt() { OnInitialUpdate(); }

private:
    void BindButtons();

    int templateId_;
    bool formBuilt_ = false;
};

}  // namespace framework
