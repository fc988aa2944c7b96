#pragma once
// A dialog laid out by a dialog template of the bundle in force
// (dialogs/<id>.ui). Its controls are found by their numeric ids; push
// buttons named by a number send that number as a command to OnCommand
// (1 = OK, 2 = Cancel). Modal dialogs run through the modal-dialog service,
// so tests script them; modeless ones are created and shown by the caller.

#include "platform/framework/CmdTarget.h"
#include "platform/framework/Controls.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;

namespace framework {

// Builds the widgets of template <id> from the bundle in force into host
// (its layout and its children; the template's title becomes host's title).
// False when the bundle has no such template or it cannot be read.
bool LoadDialogTemplate(int templateId, QWidget& host);
// The widget host got from LoadDialogTemplate (null when none), also once
// ScrollTemplateContent has put it into a scroll area.
QWidget* TemplateContent(const QWidget& host);
// Puts the content host got from a template laid out by coordinates into a
// scroll area in its place: the content keeps at least its template's size
// (its controls stay where the template put them, none cut off) and scrolls
// the ways given where host is smaller; host no longer needs the template's
// size. A template loaded into host later goes into the same area. Null
// when host has no such content.
QScrollArea* ScrollTemplateContent(QWidget& host, Qt::Orientations orientations);
// Gives the widgets host got from template <id> the texts and places of that
// template in the bundle now in force (a language switch): labels, buttons,
// group boxes and tool tips by their names, and host's title. What the user
// chose or the program filled in (lists, edits, check marks) stays. False
// when host has no template content or the bundle has no such template.
bool RetranslateDialogTemplate(int templateId, QWidget& host);
// Widens every single-line label of a template laid out by coordinates that
// is narrower than its text, moving the controls to its right on the same
// row along, so that no label is cut in any language.
void FitTemplateLabels(QWidget& content);

// Widgets of our own classes used in templates (<widget class="CColorButton">):
// the template loader builds them with this factory.
void RegisterTemplateWidget(const QString& className, std::function<QWidget*(QWidget* parent)> factory);

class Dialog : public QDialog, public CmdTarget {
    Q_OBJECT
public:
    explicit Dialog(int templateId, QWidget* parent = nullptr);
    ~Dialog() override;

    int TemplateId() const { return templateId_; }

    // Modal: builds the template, OnInitDialog, runs it through the
    // modal-dialog service and returns the result (IDOK, IDCANCEL or the
    // value given to EndDialog); IDCANCEL without running when the template
    // cannot be built.
    int DoModal();
    // Modeless: builds the template and OnInitDialog; the caller shows it.
    // False when the template cannot be built.
    bool Create();
    bool IsCreated() const { return created_; }

    QWidget* GetDlgItem(int id) const { return FindControl(this, id); }
    template <class T>
    T* Item(int id) const { return FindControlAs<T>(this, id); }
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;

    void EndDialog(int result);

    // The size the dialog's template asks for (its content at the template's
    // size, labels fitted), which the dialog takes when the screen has room.
    QSize TemplateSize() const { return templateSize_; }

protected:
    // After the controls exist; false closes a modal dialog with IDCANCEL.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(1); }
    virtual void OnCancel() { EndDialog(2); }
    // A numbered button was pressed. The default runs OnOK for 1, OnCancel
    // for 2, and otherwise the command handlers registered on this dialog.
    virtual void OnCommand(int id);

    // A control of the template that takes what the dialog gains or loses
    // in size (a grid): it is as large as the content less `border` (its
    // place and its margins), never smaller than `minimum`. The dialog may
    // then get smaller than its template, down to what leaves the other
    // controls whole; below that the content scrolls.
    void SetStretchControl(int id, QSize border, QSize minimum);
    // The content changed its size (the dialog was resized, the screen gave
    // it less than the template, a language switch laid it out again): the
    // stretch control has its size; a dialog lays out here what else it
    // places itself.
    virtual void OnContentResized(const QSize& content) { (void)content; }
    // Lays the content out again at its size (after its controls were put
    // back to the template's places by a language switch).
    void LayOutContent();
    // RetranslateDialogTemplate on the dialog: the texts and places of its
    // template in the bundle now in force, the template's size taken anew,
    // the content laid out again at its size. False as there.
    bool RetranslateTemplate();

    // Escape and the window's close button route here (OnCancel by default).
    void reject() override;
    void accept() override;
    // A dialog is placed on the screen as it is shown (WindowPlacement.h),
    // after its own placement in showEvent.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Stretch {
        int id;
        QSize border;
        QSize minimum;
    };
    bool Build();
    void BindButtons();
    void UpdateContentMinimum();

    int templateId_;
    bool created_ = false;
    QSize templateSize_;
    std::optional<Stretch> stretch_;
};

}  // namespace framework
