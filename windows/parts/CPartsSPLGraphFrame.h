#pragma once
// The per-part SPL window's frame (template 106): table left (580 wide), bar
// graph right, bar 1441 with the band range (1108, 1109; every band of the
// project, whatever the document's range) and the averaging method (27034).
// Closing it gives the 3D model window its own colours back. The bar keeps
// the texts of the language it was made in.

#include "windows/base/CResultFrame.h"

class CPartsSPLGraphDoc;

class CPartsSPLGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CPartsSPLGraphFrame();
    ~CPartsSPLGraphFrame() override;

    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;
    void OnLanguageChanged() override;

    // A choice in either band list: the lists' range, in ascending order.
    void OnSelectBand();
    void OnAveMethod();

private:
    CPartsSPLGraphDoc* document_ = nullptr;
};
