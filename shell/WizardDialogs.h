#pragma once
// The step dialogs the workflow bar and the project window open next to
// their button: a base that places itself at a corner of an anchor window and
// colours step buttons by the workflow's stage, the choice between the two
// per-part result windows, and the weighting steps.

#include "platform/framework/Dialog.h"

#include <QColor>
#include <QPointer>

class CColorButton;
class CProcess;

class CVmDlgWizard : public framework::Dialog {
    Q_OBJECT
public:
    CVmDlgWizard(int templateId, QWidget* parent);

    // The window the dialog is placed at, and the corner of it (0 top-left,
    // 1 top-right, 2 bottom-left, 3 bottom-right).
    void SetAnchor(QWidget* anchor, int corner);
    void SetAlignment(int alignment) { alignment_ = alignment; }

    CColorButton* StepButton(int index) const;

protected:
    bool OnInitDialog() override;
    // Binds step buttons to controls first, first + 1, ...
    void BindStepButtons(int firstId, int count);
    void Place();

private:
    QPointer<QWidget> anchor_;
    int corner_ = 2;
    int alignment_ = 0;
    int firstStep_ = 0;
    int stepCount_ = 0;
};

// The per-part result to open: TL/absorption (2) or TL/damping (1).
class CDlgWizSelAcStType : public CVmDlgWizard {
    Q_OBJECT
public:
    explicit CDlgWizSelAcStType(QWidget* parent = nullptr);
    int GetResult() const { return result_; }

protected:
    bool OnInitDialog() override;

private:
    int result_ = 2;
};

// The four weight dialogs of a process.
class CDlgWizPartsWeight : public CVmDlgWizard {
    Q_OBJECT
public:
    explicit CDlgWizPartsWeight(QWidget* parent = nullptr);
    void SetWeightProcess(CProcess* process) { process_ = process; }

protected:
    bool OnInitDialog() override;

private:
    void Open(int which);
    CProcess* process_ = nullptr;
};
