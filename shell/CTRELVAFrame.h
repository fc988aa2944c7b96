#pragma once
// The project window's frame: a child frame without close, minimise or
// maximise box. On a language switch its form view rebuilds itself from the
// new bundle's template and runs its initial update again.

#include "platform/framework/ChildFrame.h"

class CTRELVAFrame : public framework::ChildFrame {
    Q_OBJECT
public:
    CTRELVAFrame();
    bool HasCloseBox() const override { return false; }
    // The project form in a scroll area: in a window smaller than the form (a small or scaled
    // screen) it scrolls, so that every button stays reachable; in a larger one it grows.
    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
