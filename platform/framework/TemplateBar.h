#pragma once
// A dialog bar laid out by a dialog template (a window's selection bar): the
// template's controls at their places, as high as the template. Where the bar
// is narrower than the template (a small or scaled screen) the controls
// scroll sideways and the bar grows by the scroll bar, so that every control
// can be reached.

#include <QWidget>

class QScrollArea;

namespace framework {

class TemplateBar : public QWidget {
    Q_OBJECT
public:
    explicit TemplateBar(QWidget* parent = nullptr);

    // Builds template <id> of the bundle in force into the bar (again after a
    // language switch: the controls of the earlier one go). False when the
    // bundle has no such template.
    bool Load(int templateId);
    // The template's texts and places in the bundle now in force
    // (RetranslateDialogTemplate); what the user chose stays.
    bool Retranslate(int templateId);
    // Whether the controls scroll (the bar is narrower than its template).
    bool Scrolls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitHeight();

    QScrollArea* scroll_ = nullptr;
};

}  // namespace framework
