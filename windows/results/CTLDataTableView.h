#pragma once
// The TL window's table: one row per band, the Base TL, or Base, the current
// case and current minus Base, each "%.1f". Copy puts the document's text on
// the clipboard.

#include "windows/base/CTRELVATableView.h"

class CTLDataGraphDoc;

class CTLDataTableView : public CTRELVATableView {
    Q_OBJECT
public:
    void SetupGrid() override;
    void FillGrid() override;
    void WriteText(archive::Archive& ar) override { WriteDocumentText(ar); }

private:
    CTLDataGraphDoc* Doc() const;
};
